// The per-frame update: what it makes of each kind of queued transfer.
#include "framework/asset/IAssetUploadTransfer.h"
#include "platform/render/BinaryAsset.h"
#include "tests/unit/asset/AssetTestSupport.h"

#include <QDir>
#include <QFile>
#include <boost/make_shared.hpp>
#include <unistd.h>

// Queues transfers of different kinds and checks how the per-frame update ends them: with a loaded
// asset, or with a failure whose reason names the cause. Each test makes its requests with
// RequestAsset, hands the transfer to Watch before any frame that could end it, then runs frames
// and reads the recorded outcome. Nothing is delivered by the request itself, so a test can still
// change files, uploads or the provider between request and frame. Settle runs several frames;
// tests that care about a single step call ProcessOneFrame or Update instead.
TEST_F(AssetSystemTest, ALocalFileArrivesAsABinaryAssetThroughTheUpdate)
{
    const AssetStoragePtr storage = AddLocalStorage("default");
    // The explicit length keeps the zero byte and the x behind it: 10 characters of markup, the
    // zero and the x make 12. Without it the text would end at the zero, and a loader that stops
    // there would go unnoticed.
    const QString path = WriteFile("models/avatar.dae", QByteArray("<COLLADA/>\0x", 12));

    AssetTransferPtr transfer = Api()->RequestAsset(" models/avatar.dae ", "Binary");
    ASSERT_TRUE(transfer);
    EXPECT_EQ(transfer->SourceUrl(), "local://models/avatar.dae");
    EXPECT_EQ(transfer->DiskSource(), path);
    // Before the first frame the transfer only knows where the file lies; reading it is the
    // update's work.
    EXPECT_TRUE(transfer->RawData().isEmpty());

    QStringList events;
    QString diskSourceAtLoad;
    // Starts with text so that the check for emptiness further down can only pass if the Succeeded
    // handler really ran and overwrote it.
    QByteArray bytesAtDownload, bytesAtSuccess("not asked");
    QObject::connect(transfer.get(), &IAssetTransfer::Downloaded, [&](IAssetTransfer* downloaded) {
        events << "Downloaded";
        bytesAtDownload = downloaded->RawData();
    });
    QObject::connect(transfer.get(), &IAssetTransfer::Succeeded, [&](AssetPtr) {
        events << "Succeeded";
        bytesAtSuccess = transfer->RawData();
    });
    // The asset does not exist before the update creates it, so its Loaded signal can only be
    // caught by connecting from within AssetCreated.
    QObject::connect(Api(), &AssetAPI::AssetCreated, [&](AssetPtr asset) {
        QObject::connect(asset.get(), &IAsset::Loaded, [&](AssetPtr loaded) {
            events << "Loaded";
            diskSourceAtLoad = loaded->DiskSource();
        });
    });
    TransferOutcome& outcome = Watch(transfer);
    // A single frame has to read the file, load the asset and report success.
    framework->ProcessOneFrame(0.016);

    EXPECT_EQ(events, (QStringList{"Downloaded", "Loaded", "Succeeded"}));
    // The file's bytes are held once: the transfer lets them go once the asset holds them.
    EXPECT_EQ(bytesAtDownload, QByteArray("<COLLADA/>\0x", 12));
    EXPECT_TRUE(bytesAtSuccess.isEmpty());
    // Capacity, not size: a buffer that was merely cleared would be empty too, yet still hold its
    // memory.
    EXPECT_EQ(transfer->rawAssetData.capacity(), 0u);
    // The disk source has to be set before the asset loads, because Loaded handlers read it.
    EXPECT_EQ(diskSourceAtLoad, path);
    ASSERT_EQ(outcome.succeeded, 1);
    auto binary = boost::dynamic_pointer_cast<BinaryAsset>(outcome.asset);
    ASSERT_TRUE(binary);
    EXPECT_EQ(binary->Name(), "local://models/avatar.dae");
    EXPECT_EQ(binary->Type(), "Binary");
    EXPECT_EQ(binary->Data(), (std::vector<u8>{'<', 'C', 'O', 'L', 'L', 'A', 'D', 'A', '/', '>', 0, 'x'}));
    EXPECT_EQ(binary->DiskSource(), path);
    EXPECT_EQ(binary->DiskSourceType(), IAsset::Original);
    EXPECT_EQ(binary->GetAssetStorage(), storage);
    EXPECT_TRUE(binary->IsTrusted());
    EXPECT_EQ(Api()->GetAsset("local://models/avatar.dae"), binary);
    EXPECT_FALSE(Api()->HasPendingTransfers());
    EXPECT_TRUE(Log().LinesStartingWith("Error: ").isEmpty());
}

// No storage is added here, so both files are found by their full path alone. The requests give no
// type either; it follows from the .test suffix.
TEST_F(AssetSystemTest, AbsolutePathsAndFileUrlsAreReadAsTheyAre)
{
    const QString path = WriteFile("elsewhere/a.test", "alpha");
    TransferOutcome& byPath = Watch(Api()->RequestAsset(path));
    TransferOutcome& byUrl = Watch(Api()->RequestAsset("file://" + WriteFile("elsewhere/b.test", "beta")));
    Settle();
    ASSERT_EQ(byPath.succeeded, 1);
    EXPECT_EQ(boost::static_pointer_cast<TestAsset>(byPath.asset)->Text(), "alpha");
    EXPECT_EQ(byPath.asset->DiskSource(), path);
    // The file belongs to no storage, so the asset names none.
    EXPECT_FALSE(byPath.asset->GetAssetStorage());
    ASSERT_EQ(byUrl.succeeded, 1);
    EXPECT_EQ(boost::static_pointer_cast<TestAsset>(byUrl.asset)->Text(), "beta");
}

TEST_F(AssetSystemTest, AMissingFileFailsTheTransferNamingTheFile)
{
    AddLocalStorage("default");
    AssetTransferPtr transfer = Api()->RequestAsset("missing.dae");
    TransferOutcome& outcome = Watch(transfer);
    Settle();
    // The same text is expected twice: as the transfer's reason and, behind a prefix, as the log
    // line.
    const QString expected = "Cannot read asset \"local://missing.dae\": file \"" +
                             QDir(directory.path()).absoluteFilePath("missing.dae") + "\" does not exist.";
    EXPECT_EQ(outcome.failed, 1);
    EXPECT_EQ(outcome.failedTransfer, transfer.get());
    EXPECT_EQ(outcome.reason, expected);
    // Compares the whole log, so a second message about the same failure would break the test.
    EXPECT_EQ(Log().Lines(), QStringList{"Error: AssetAPI::Update: " + expected});
    EXPECT_FALSE(Api()->GetAsset("local://missing.dae"));
    EXPECT_FALSE(Api()->HasPendingTransfers());

    // Not a regular file.
    QDir(directory.path()).mkdir("folder.dae");
    // The path exists this time, so the check for existence passes and a different reason is due.
    TransferOutcome& folder = Watch(Api()->RequestAsset("folder.dae"));
    Settle();
    EXPECT_TRUE(folder.reason.endsWith("folder.dae\" is not a regular file."));
}

TEST_F(AssetSystemTest, AnUnreadableFileFailsTheTransfer)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "file permissions do not stop the super-user";
    AddLocalStorage("default");
    const QString path = WriteFile("locked.dae", "x");
    // An empty permission set takes away reading even from the owner.
    QFile::setPermissions(path, QFileDevice::Permissions());
    TransferOutcome& outcome = Watch(Api()->RequestAsset("locked.dae"));
    Settle();
    // Given back before the checks, so the file does not stay locked whatever they find.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_EQ(outcome.failed, 1);
    // Only the start is compared, since the words after the colon describe the system's error and
    // may differ between systems.
    EXPECT_TRUE(outcome.reason.startsWith("Cannot read asset \"local://locked.dae\": file \"" + path +
                                          "\" cannot be opened: "));
}

// The two files fail at different steps. The first gets an asset object that then refuses its 8
// bytes; the second has a suffix with a known type but no factory, so no object is made and its
// data never matters.
TEST_F(AssetSystemTest, DataTheTypeRefusesOrATypeWithoutFactoryFailsTheTransfer)
{
    AddLocalStorage("default");
    WriteFile("bad.test", "corrupt!");
    WriteFile("page.qml", "Item {}");
    TransferOutcome& bad = Watch(Api()->RequestAsset("bad.test"));
    TransferOutcome& page = Watch(Api()->RequestAsset("page.qml"));
    Settle();
    EXPECT_EQ(bad.failed, 1);
    EXPECT_EQ(bad.reason, "Cannot load asset \"local://bad.test\" of type \"Test\" from 8 bytes.");
    // An asset that refused its data must not stay registered, or a later request could find it.
    EXPECT_FALSE(Api()->GetAsset("local://bad.test"));
    EXPECT_EQ(page.failed, 1);
    EXPECT_EQ(page.reason, "Cannot create asset \"local://page.qml\" of type \"QML\".");
    EXPECT_TRUE(Log().Contains("Debug: AssetAPI:CreateNewAsset: Cannot create asset of type \"QML\", name: "
                               "\"local://page.qml\". No type factory registered for the type!"));
}

TEST_F(AssetSystemTest, ReadyTransfersOfLoadedAssetsSucceedInTheUpdate)
{
    // Creating and filling the asset by hand makes it loaded without any transfer, so the requests
    // below go straight to the ready transfers.
    AssetPtr asset = Api()->CreateNewAsset("Test", "test://a.test");
    boost::static_pointer_cast<TestAsset>(asset)->Fill("x");
    TransferOutcome& first = Watch(Api()->RequestAsset("test://a.test"));
    TransferOutcome& second = Watch(Api()->RequestAsset("test://a.test"));

    // A request made while the update delivers waits for the next frame.
    AssetTransferPtr later;
    // Front is the transfer of the first request. Its handler adds to the ready transfers while
    // the update is going through them.
    QObject::connect(Api()->ReadyTransfers().front().get(), &IAssetTransfer::Succeeded,
                     [&](AssetPtr) { later = Api()->RequestAsset("test://a.test"); });
    // Update is called directly because Settle would run further frames and deliver the later
    // request as well.
    Api()->Update(0.0);
    EXPECT_EQ(first.succeeded, 1);
    EXPECT_EQ(first.asset, asset);
    EXPECT_EQ(second.succeeded, 1);
    ASSERT_TRUE(later);
    EXPECT_EQ(Api()->ReadyTransfers(), AssetTransferVector{later});

    // Unloaded in between: the transfer fails instead.
    TransferOutcome& late = Watch(later);
    // The request was accepted while the asset was loaded; the update has to look again at
    // delivery.
    asset->Unload();
    Api()->Update(0.0);
    EXPECT_EQ(late.failed, 1);
    EXPECT_EQ(late.reason, "Asset \"test://a.test\" was unloaded before its transfer completed.");
}

TEST_F(AssetSystemTest, AForcedTransferReloadsTheSameObject)
{
    provider->files["test://a.test"] = "first";
    TransferOutcome& fetched = Watch(Api()->RequestAsset("test://a.test"));
    Settle();
    ASSERT_EQ(fetched.succeeded, 1);
    AssetPtr asset = fetched.asset;
    int loads = 0;
    // Connected after the first load, so the count covers the reload alone.
    QObject::connect(asset.get(), &IAsset::Loaded, [&](AssetPtr) { ++loads; });

    provider->files["test://a.test"] = "second";
    // The last argument forces the transfer; without it the loaded asset would answer the request
    // and the text would stay "first".
    TransferOutcome& forced = Watch(Api()->RequestAsset("test://a.test", "", true));
    Settle();
    EXPECT_EQ(forced.succeeded, 1);
    // Code that already holds the asset sees the new text, because the object is reused and not
    // replaced.
    EXPECT_EQ(forced.asset, asset);
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(boost::static_pointer_cast<TestAsset>(asset)->Text(), "second");
    EXPECT_EQ(Api()->Assets().size(), 1u);
}

TEST_F(AssetSystemTest, SubAssetsArriveFromTheirBundle)
{
    AddLocalStorage("default");
    WriteFile("pack.bundle", "a.test=alpha\nb.test=beta\n");
    // Three requests wait for one bundle before it is read, using both ways to write a sub-asset.
    // The third names an entry the bundle lacks and must fail without harming the others.
    TransferOutcome& a = Watch(Api()->RequestAsset("pack.bundle#a.test"));
    TransferOutcome& b = Watch(Api()->RequestAsset("pack.bundle, b.test"));
    TransferOutcome& missing = Watch(Api()->RequestAsset("pack.bundle#c.test"));
    Settle();

    ASSERT_EQ(a.succeeded, 1);
    EXPECT_EQ(a.asset->Name(), "local://pack.bundle#a.test");
    EXPECT_EQ(a.asset->Type(), "Test");
    EXPECT_EQ(a.asset->DiskSourceType(), IAsset::Bundle);
    EXPECT_EQ(boost::static_pointer_cast<TestAsset>(a.asset)->Text(), "alpha");
    ASSERT_EQ(b.succeeded, 1);
    EXPECT_EQ(boost::static_pointer_cast<TestAsset>(b.asset)->Text(), "beta");
    EXPECT_EQ(missing.failed, 1);
    EXPECT_EQ(missing.reason, "Asset bundle \"local://pack.bundle\" holds no sub asset \"c.test\".");
    // The bundle is kept among the bundles, not among the assets, hence the null from GetAsset
    // below.
    EXPECT_EQ(Api()->AssetBundles().count("local://pack.bundle"), 1u);
    EXPECT_TRUE(Api()->BundleMonitors().empty());
    EXPECT_FALSE(Api()->GetAsset("local://pack.bundle"));

    // Later sub-assets of the loaded bundle come without another read.
    QFile::remove(directory.filePath("pack.bundle"));
    // Forgetting the sub-asset makes the request go back to the bundle; otherwise the asset itself
    // could answer it.
    Api()->ForgetAsset("local://pack.bundle#b.test", false);
    TransferOutcome& again = Watch(Api()->RequestAsset("pack.bundle#b.test"));
    Settle();
    ASSERT_EQ(again.succeeded, 1);
    EXPECT_EQ(boost::static_pointer_cast<TestAsset>(again.asset)->Text(), "beta");
}

// The first parent is a file of no bundle type; the second has the right suffix, but its 15 bytes
// hold no name=content line, so the bundle refuses them.
TEST_F(AssetSystemTest, SubAssetsOfAFileThatIsNoBundleOrOfABrokenBundleFail)
{
    AddLocalStorage("default");
    WriteFile("pack.zip", "zip bytes");
    WriteFile("empty.bundle", "no entries here");
    TransferOutcome& inZip = Watch(Api()->RequestAsset("pack.zip#a.test"));
    TransferOutcome& inBroken = Watch(Api()->RequestAsset("empty.bundle#a.test"));
    Settle();
    EXPECT_EQ(inZip.failed, 1);
    EXPECT_EQ(inZip.reason,
              "Asset \"local://pack.zip\" is not an asset bundle, so it holds no sub asset \"local://pack.zip#a.test\".");
    EXPECT_EQ(inBroken.failed, 1);
    EXPECT_EQ(inBroken.reason, "Failed to load parent asset bundle \"local://empty.bundle\" for sub asset "
                               "\"local://empty.bundle#a.test\".");
    // The transfer's reason only says that the parent failed; the cause is found in the log.
    EXPECT_TRUE(Log().Contains("Error: AssetAPI::Update: Cannot load asset bundle \"local://empty.bundle\" of type "
                               "\"TestBundle\" from 15 bytes."));
    EXPECT_TRUE(Api()->BundleMonitors().empty());
    EXPECT_FALSE(Api()->HasPendingTransfers());
}

TEST_F(AssetSystemTest, AParkedDownloadStartsOnceItsUploadHasEnded)
{
    provider->files["test://a.test"] = "uploaded";
    AssetUploadTransferPtr upload = boost::make_shared<IAssetUploadTransfer>("test://a.test");
    // The upload must be registered before the request: it is what makes the request for the same
    // reference wait.
    Api()->AddUploadTransfer(upload);
    AssetTransferPtr parked = Api()->RequestAsset("test://a.test");
    TransferOutcome& outcome = Watch(parked);

    Settle();
    // Frames alone do not start the download: the provider has not even been asked.
    EXPECT_TRUE(provider->started.isEmpty());
    EXPECT_EQ(outcome.succeeded + outcome.failed, 0);

    Api()->EndUploadTransfer(upload);
    Settle();
    EXPECT_EQ(provider->started, QStringList{"test://a.test"});
    ASSERT_EQ(outcome.succeeded, 1);
    // The caller still holds the transfer from before the upload ended, so that object has to
    // receive the asset.
    EXPECT_EQ(parked->Asset(), outcome.asset);
    EXPECT_EQ(parked->SourceUrl(), "test://a.test");
    EXPECT_EQ(boost::static_pointer_cast<TestAsset>(outcome.asset)->Text(), "uploaded");
    EXPECT_FALSE(Api()->HasPendingTransfers());
}

TEST_F(AssetSystemTest, AParkedDownloadThatCannotStartFails)
{
    AssetUploadTransferPtr upload = boost::make_shared<IAssetUploadTransfer>("test://a.test");
    Api()->AddUploadTransfer(upload);
    TransferOutcome& outcome = Watch(Api()->RequestAsset("test://a.test"));
    // Set only after the request was accepted: the provider is first asked when the upload has
    // ended, and its null must then fail the waiting transfer.
    provider->refuse = true;
    Api()->EndUploadTransfer(upload);
    Settle();
    EXPECT_EQ(outcome.failed, 1);
    EXPECT_EQ(outcome.reason, "Cannot download asset \"test://a.test\" after its upload.");
    EXPECT_FALSE(Api()->HasPendingTransfers());
}
