// The listener's states, driven by the per-frame update and, for generated assets, by a real
// event loop.
#include "framework/asset/AssetRefListener.h"
#include "framework/asset/IAssetUploadTransfer.h"
#include "tests/unit/asset/AssetTestSupport.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

namespace
{
// Counts what a listener announces.
struct ListenerRecord
{
    // The lambdas capture this and name no context object, so Qt keeps the connections when the
    // record dies. Declare the record after its listener, don't copy it, and let the listener emit
    // nothing once the record is gone.
    explicit ListenerRecord(AssetRefListener& listener)
    {
        QObject::connect(&listener, &AssetRefListener::Loaded, [this](AssetPtr asset) { loaded << asset; });
        QObject::connect(&listener, &AssetRefListener::TransferFailed, [this](IAssetTransfer* transfer, QString reason) {
            failedTransfer = transfer;
            failures << reason;
        });
    }
    QList<AssetPtr> loaded;
    QStringList failures;
    // Compared as an address and not followed, so a test must hold the transfer itself for the
    // comparison to mean something.
    IAssetTransfer* failedTransfer = nullptr;
};

// Runs the event loop until the listener announces a load, at most timeoutMs.
void WaitForLoaded(AssetRefListener& listener, int timeoutMs)
{
    // Returns on the announcement or on the timeout without telling which, so the caller checks
    // its record afterwards. A Loaded emitted before this call is missed and the wait then lasts
    // the full timeout.
    QEventLoop loop;
    QObject::connect(&listener, &AssetRefListener::Loaded, &loop, &QEventLoop::quit);
    // The loop is the timer's context object, so a timer still running when the load came first
    // does nothing after the loop is destroyed.
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
}

// Registers the asset and fills it without announcing a load: the tests that count Loaded see
// nothing from Fill alone, which is why Reload emits separately.
AssetPtr LoadedTestAsset(AssetAPI* api, const QString& name, const std::string& content = "content")
{
    AssetPtr asset = api->CreateNewAsset("Test", name);
    boost::static_pointer_cast<TestAsset>(asset)->Fill(content);
    return asset;
}

void Reload(const AssetPtr& asset, const std::string& content)
{
    // The content goes in before the signal, so a slot reading the asset on Loaded sees the new
    // text.
    boost::static_pointer_cast<TestAsset>(asset)->Fill(content);
    asset->EmitLoaded();
}
} // namespace

TEST_F(AssetSystemTest, ListenerAnnouncesALoadedAssetAfterTheUpdateAndEachReload)
{
    AssetPtr asset = LoadedTestAsset(Api(), "test://a.test");
    AssetRefListener listener;
    ListenerRecord record(listener);
    // The blanks around the reference check trimming as well. The asset is already loaded, yet its
    // announcement waits for Update.
    listener.HandleAssetRefChange(Api(), " test://a.test ", "Test");
    EXPECT_TRUE(record.loaded.isEmpty());
    Api()->Update(0.0);
    EXPECT_EQ(record.loaded, QList<AssetPtr>{asset});
    EXPECT_EQ(listener.Asset(), asset);
    Reload(asset, "new");
    Reload(asset, "newer");
    // One announcement from the update plus one for each of the two reloads: 1 + 2 = 3.
    EXPECT_EQ(record.loaded.size(), 3);
}

TEST_F(AssetSystemTest, ListenerIgnoresTheOutcomeOfAnEarlierRequest)
{
    // Content exists for b alone. The transfer of a therefore fails in Settle, which gives the
    // listener a real outside failure to ignore besides the ones emitted by hand.
    provider->files["test://b.test"] = "b";
    AssetRefListener listener;
    ListenerRecord record(listener);
    listener.HandleAssetRefChange(Api(), "test://a.test");
    // Holding the transfer keeps it alive after the listener has turned to b, so its signals can
    // still be emitted below.
    AssetTransferPtr old = Api()->CurrentTransfers().at("test://a.test");
    listener.HandleAssetRefChange(Api(), "test://b.test");

    AssetPtr stray = LoadedTestAsset(Api(), "test://stray.test");
    // Both outcomes are forced on the old transfer, a success carrying an unrelated asset and a
    // failure. A connection left over from the first request would put one of them in the record.
    emit old->Succeeded(stray);
    old->EmitFailed("late");
    EXPECT_TRUE(record.loaded.isEmpty());
    EXPECT_TRUE(record.failures.isEmpty());

    // The old request still ends (it fails: no data), unseen; the new one is announced.
    Settle();
    EXPECT_TRUE(record.failures.isEmpty());
    ASSERT_EQ(record.loaded.size(), 1);
    EXPECT_EQ(record.loaded[0]->Name(), "test://b.test");
    // Reloads of assets no longer followed are not forwarded.
    Reload(stray, "again");
    EXPECT_EQ(record.loaded.size(), 1);
}

TEST_F(AssetSystemTest, ListenerAnnouncesALoadedGeneratedAssetFromTheEventLoop)
{
    AssetPtr asset = LoadedTestAsset(Api(), "generated://a.mesh");
    AssetRefListener listener;
    ListenerRecord record(listener);
    QElapsedTimer clock;
    clock.start();
    // The scheme is written with a capital here and in lower case in the asset's name, so finding
    // a loaded generated asset does not depend on the case of the scheme.
    listener.HandleAssetRefChange(Api(), "Generated://a.mesh");
    EXPECT_TRUE(record.loaded.isEmpty());
    // No transfer is made for a generated asset, so Update would have nothing to finish and the
    // announcement has to come from the event loop.
    EXPECT_FALSE(Api()->HasPendingTransfers());
    WaitForLoaded(listener, 2000);
    // The clock started before the request, so at least one millisecond shows that the
    // announcement was delayed. The 2000 ms above merely bound a run in which no announcement
    // comes.
    EXPECT_GE(clock.elapsed(), 1);
    EXPECT_EQ(record.loaded, QList<AssetPtr>{asset});
    EXPECT_TRUE(Log().Lines().isEmpty());
}

TEST_F(AssetSystemTest, ListenerWaitsForAGeneratedAssetCreatedUnderExactlyItsName)
{
    AssetRefListener listener;
    ListenerRecord record(listener);
    listener.HandleAssetRefChange(Api(), "generated://a.mesh");
    // Nothing can be downloaded for a generated reference, so the listener waits for an asset of
    // that name to be created instead of holding a transfer.
    EXPECT_TRUE(Api()->CurrentTransfers().empty());

    // Differs from the awaited name in the case of one letter. Creating and even loading it must
    // not end the wait, or the real asset below would go unnoticed.
    AssetPtr otherCase = Api()->CreateNewAsset("Test", "generated://A.mesh");
    Reload(otherCase, "x");
    EXPECT_TRUE(record.loaded.isEmpty());

    // Registered but empty: nothing yet, until the asset's own Loaded.
    AssetPtr asset = Api()->CreateNewAsset("Test", "generated://a.mesh");
    EXPECT_TRUE(record.loaded.isEmpty());
    Reload(asset, "mesh");
    EXPECT_EQ(record.loaded, QList<AssetPtr>{asset});
    EXPECT_TRUE(Log().Lines().isEmpty());

    // The wait is over: another asset under the name is not picked up.
    AssetPtr replacement = Api()->CreateNewAsset("Test", "generated://a.mesh");
    Reload(replacement, "other");
    EXPECT_EQ(record.loaded.size(), 1);
}

TEST_F(AssetSystemTest, ListenerPicksUpAnAssetCreatedAfterAFailedTransfer)
{
    AssetRefListener listener;
    ListenerRecord record(listener);
    listener.HandleAssetRefChange(Api(), "test://a.test");
    // Taken before Settle, because a finished transfer leaves the map. The shared pointer also
    // keeps the address valid for the comparison with failedTransfer.
    AssetTransferPtr transfer = Api()->CurrentTransfers().at("test://a.test");
    Settle();
    ASSERT_EQ(record.failures, QStringList{"Cannot read asset \"test://a.test\": its provider delivered no data."});
    EXPECT_EQ(record.failedTransfer, transfer.get());
    // Drops what the failure logged, so the next check sees the line written on creation and
    // nothing else.
    Log().Clear();

    // The failed request leaves the listener watching for the name. The new asset is still empty,
    // so creation gives a log line and the announcement follows with the asset's own Loaded.
    AssetPtr asset = Api()->CreateNewAsset("Test", "test://a.test");
    EXPECT_EQ(Log().Lines(), QStringList{"AssetRefListener: Asset \"test://a.test\" was created, applying after it loads."});
    EXPECT_TRUE(record.loaded.isEmpty());
    Reload(asset, "made");
    EXPECT_EQ(record.loaded, QList<AssetPtr>{asset});
}

TEST_F(AssetSystemTest, ListenerKeepsItsAssetForBlankReferencesAndUnservedRequests)
{
    AssetPtr asset = LoadedTestAsset(Api(), "test://a.test");
    AssetRefListener listener;
    ListenerRecord record(listener);
    listener.HandleAssetRefChange(Api(), "test://a.test");
    Settle();
    ASSERT_EQ(record.loaded.size(), 1);

    // Neither call may drop the current asset: a blank reference asks for nothing, and no provider
    // serves the ftp one, which ends in a warning and not in TransferFailed.
    listener.HandleAssetRefChange(Api(), "   ");
    listener.HandleAssetRefChange(Api(), "ftp://nowhere/x.png");
    EXPECT_TRUE(Log().Contains("Warning: AssetRefListener::HandleAssetRefChange: Asset request for asset "
                               "\"ftp://nowhere/x.png\" failed."));
    EXPECT_EQ(listener.Asset(), asset);
    // Shows that the connection to the old asset survived too: one load from Settle and one from
    // this reload make 2.
    Reload(asset, "again");
    EXPECT_EQ(record.loaded.size(), 2);
    EXPECT_TRUE(record.failures.isEmpty());
}

TEST_F(AssetSystemTest, ListenerHearsTheEndOfADownloadParkedBehindAnUpload)
{
    // The listener holds its transfer weakly; a later request replaces the parked record.
    struct Case
    {
        const char* name;
        // Asks for the same reference again while the first download is parked. The new transfer
        // takes over the parked record, and the listener must still hear how its own request ends.
        bool laterRequest;
        // Applied after the requests are parked, so the refusal happens when the waiting download
        // is started and not when it is asked for.
        bool providerRefuses;
    };
    const Case cases[] = {
        {"alone, delivered", false, false},
        {"alone, refused", false, true},
        {"replaced, delivered", true, false},
        {"replaced, refused", true, true},
    };
    int number = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const QString ref = QString("test://parked%1.test").arg(++number);
        provider->files[ref] = "uploaded";
        provider->refuse = false;
        AssetUploadTransferPtr upload = boost::make_shared<IAssetUploadTransfer>(ref);
        // The upload must be known before the listener asks, or the request would go straight to
        // the provider.
        Api()->AddUploadTransfer(upload);
        AssetRefListener listener;
        ListenerRecord record(listener);
        listener.HandleAssetRefChange(Api(), ref, "Test");
        AssetTransferPtr later = c.laterRequest ? Api()->RequestAsset(ref, "Test") : AssetTransferPtr();
        // Watched in all cases, with a null pointer when there is no later request. The outcome is
        // read below only when there is one.
        TransferOutcome& laterOutcome = Watch(later);

        // Set before the upload ends, since that is what releases the waiting download to the
        // provider.
        provider->refuse = c.providerRefuses;
        Api()->EndUploadTransfer(upload);
        Settle();
        // The sum demands exactly one end, so neither silence nor a double announcement passes.
        // The next check tells which end it was: delivered gives 1 + 0, refused 0 + 1.
        EXPECT_EQ(record.loaded.size() + record.failures.size(), 1);
        EXPECT_EQ(record.loaded.size(), c.providerRefuses ? 0 : 1);
        if (!c.providerRefuses)
        {
            EXPECT_EQ(boost::static_pointer_cast<TestAsset>(record.loaded.value(0))->Text(), "uploaded");
        }
        if (c.laterRequest)
        {
            EXPECT_EQ(laterOutcome.succeeded + laterOutcome.failed, 1);
        }
        EXPECT_FALSE(Api()->HasPendingTransfers());
    }
}
