// How RequestAsset serves a request and where it leaves each transfer. Nothing completes here:
// no test in this file runs the per-frame update unless it says so.
#include "framework/asset/AssetBundleMonitor.h"
#include "framework/asset/IAssetUploadTransfer.h"
#include "framework/asset/NullAssetFactory.h"
#include "framework/asset/VirtualAssetTransfer.h"
#include "framework/diagnostics/Profiler.h"
#include "framework/diagnostics/ProfilerNode.h"
#include "tests/unit/asset/AssetTestSupport.h"

#include <boost/make_shared.hpp>

namespace
{
bool IsVirtual(const AssetTransferPtr& transfer)
{
    // The cast works on the plain pointer and gives null for a null transfer, so false can also
    // mean that there is no transfer. Tests expecting a provider's transfer check the pointer as
    // well.
    return dynamic_cast<VirtualAssetTransfer*>(transfer.get()) != nullptr;
}

// A registered asset of type "Test" that is loaded.
AssetPtr LoadedTestAsset(AssetAPI* api, const QString& name)
{
    AssetPtr asset = api->CreateNewAsset("Test", name);
    boost::static_pointer_cast<TestAsset>(asset)->Fill("content");
    return asset;
}
} // namespace

TEST_F(AssetSystemTest, EmptyOrBlankReferencesGiveNoTransferAndNoMessage)
{
    EXPECT_FALSE(Api()->RequestAsset(""));
    EXPECT_FALSE(Api()->RequestAsset("  \t "));
    EXPECT_FALSE(Api()->RequestAsset(AssetReference("", "Test")));
    // An empty reference is an ordinary case for callers, so it must not even leave a warning.
    EXPECT_TRUE(Log().Lines().isEmpty());
    EXPECT_FALSE(Api()->HasPendingTransfers());
}

TEST_F(AssetSystemTest, RequestsForAReferenceInTransferShareTheTransfer)
{
    AssetTransferPtr first = Api()->RequestAsset("test://a.test");
    ASSERT_TRUE(first);
    EXPECT_FALSE(IsVirtual(first));
    EXPECT_EQ(first->SourceUrl(), "test://a.test");
    EXPECT_EQ(first->AssetType(), "Test");
    EXPECT_EQ(first->provider.lock(), provider);
    EXPECT_EQ(Api()->CurrentTransfers().count("test://a.test"), 1u);

    // The transfer in progress is found regardless of case, and the provider's list below keeps
    // its one entry with the spelling of the first request.
    EXPECT_EQ(Api()->RequestAsset("TEST://A.TEST"), first);
    EXPECT_EQ(Api()->RequestAsset("test://a.test", "Test"), first);
    EXPECT_EQ(provider->started, QStringList{"test://a.test"});
    EXPECT_TRUE(Log().Lines().isEmpty());

    // A differing type does not start a second download. The caller gets the running transfer,
    // which keeps the type it was first requested by, and the conflict is merely logged.
    EXPECT_EQ(Api()->RequestAsset("test://a.test", "Binary"), first);
    EXPECT_EQ(Log().Lines(), QStringList{"Warning: AssetAPI::RequestAsset: Asset \"test://a.test\" first requested by type "
                                         "Test, but now requested by type Binary."});
    EXPECT_EQ(first->AssetType(), "Test");
}

TEST_F(AssetSystemTest, ALoadedAssetIsServedByANewVirtualTransferEachTime)
{
    // Gives the test provider a storage, so that the loop below can check that a virtual transfer
    // carries it.
    provider->withStorage = true;
    AssetPtr asset = LoadedTestAsset(Api(), "test://a.test");
    AssetTransferPtr first = Api()->RequestAsset("test://a.test");
    AssetTransferPtr second = Api()->RequestAsset(AssetReference("test://a.test"));
    ASSERT_TRUE(first && second);
    // Unlike requests for an asset in transfer, these do not share: each call queues a transfer of
    // its own in ReadyTransfers, in the order of the calls, and the provider is not asked.
    EXPECT_NE(first, second);
    for (const AssetTransferPtr& transfer : {first, second})
    {
        EXPECT_TRUE(IsVirtual(transfer));
        EXPECT_EQ(transfer->Asset(), asset);
        EXPECT_EQ(transfer->SourceUrl(), "test://a.test");
        EXPECT_EQ(transfer->AssetType(), "Test");
        EXPECT_EQ(transfer->provider.lock(), provider);
        EXPECT_EQ(transfer->storage.lock(), provider->storage);
    }
    EXPECT_EQ(Api()->ReadyTransfers(), (AssetTransferVector{first, second}));
    EXPECT_TRUE(Api()->CurrentTransfers().empty());
    EXPECT_TRUE(provider->started.isEmpty());

    // A request by another type still gets the asset, with its own type.
    AssetTransferPtr byOtherType = Api()->RequestAsset("test://a.test", "Binary");
    EXPECT_EQ(byOtherType->AssetType(), "Test");
    EXPECT_EQ(Log().Lines(), QStringList{"Warning: AssetAPI::RequestAsset: Tried to request asset \"test://a.test\" by type "
                                         "\"Binary\". Asset by that name exists, but it is of type \"Test\"!"});
}

TEST_F(AssetSystemTest, AForcedRequestAsksTheProviderAgainForTheExistingObject)
{
    AssetPtr asset = LoadedTestAsset(Api(), "test://a.test");
    // The last argument skips the shortcut for loaded assets. The empty type leaves the choice to
    // the API.
    AssetTransferPtr forced = Api()->RequestAsset("test://a.test", "", true);
    ASSERT_TRUE(forced);
    EXPECT_FALSE(IsVirtual(forced));
    // The transfer starts out with the registered object, so the new data goes into it and
    // pointers held elsewhere keep referring to the current asset.
    EXPECT_EQ(forced->Asset(), asset);
    EXPECT_EQ(provider->started, QStringList{"test://a.test"});
    EXPECT_TRUE(Api()->ReadyTransfers().empty());

    // An unloaded registered asset is fetched into the same object as well.
    AssetPtr unloaded = Api()->CreateNewAsset("Test", "test://b.test");
    // No force is needed here: the asset is registered but not loaded, so the shortcut for loaded
    // assets does not apply.
    AssetTransferPtr fetch = Api()->RequestAsset("test://b.test");
    EXPECT_EQ(fetch->Asset(), unloaded);
}

TEST_F(AssetSystemTest, TypesOfANullAssetFactoryAreNotRequested)
{
    Api()->RegisterAssetTypeFactory(boost::make_shared<NullAssetFactory>("Sound", QStringList{".ogg"}));
    EXPECT_FALSE(Api()->RequestAsset("test://a.ogg"));
    // The given type wins over the suffix, which would say "Test", and is compared regardless of
    // case. Both refusals are silent, since switching off a type is not an error.
    EXPECT_FALSE(Api()->RequestAsset("test://a.test", "sound"));
    EXPECT_TRUE(Log().Lines().isEmpty());
    EXPECT_TRUE(provider->started.isEmpty());

    // A type with no factory at all does not stop the request.
    EXPECT_TRUE(Api()->RequestAsset("test://a.unknown", "Unknown"));
}

TEST_F(AssetSystemTest, RequestsNoProviderServesOrThatTheProviderRefusesGiveNoTransfer)
{
    // No factory for .png is registered in this fixture, so the message names the fallback type
    // "Binary".
    EXPECT_FALSE(Api()->RequestAsset("ftp://host/a.png"));
    EXPECT_EQ(Log().Lines(), QStringList{"Error: AssetAPI::RequestAsset: Failed to find a provider for asset "
                                         "\"ftp://host/a.png\", type: \"Binary\""});
    Log().Clear();

    // Now a provider is found but returns no transfer. That gives a different message, and nothing
    // may remain in CurrentTransfers, or later requests would share a transfer that never runs.
    provider->refuse = true;
    EXPECT_FALSE(Api()->RequestAsset("test://a.test"));
    EXPECT_EQ(Log().Lines(), QStringList{"Error: AssetAPI::RequestAsset: Failed to request asset \"test://a.test\", type: "
                                         "\"Test\""});
    EXPECT_TRUE(Api()->CurrentTransfers().empty());
}

TEST_F(AssetSystemTest, ASubAssetRequestFetchesItsBundleOnceThroughAMonitor)
{
    AssetTransferPtr a = Api()->RequestAsset("test://pack.bundle#a.test");
    ASSERT_TRUE(a);
    EXPECT_TRUE(IsVirtual(a));
    EXPECT_EQ(a->SourceUrl(), "test://pack.bundle#a.test");
    EXPECT_EQ(a->AssetType(), "Test");
    EXPECT_EQ(a->provider.lock(), provider);
    // The provider is asked for the bundle alone. The caller's transfer is a virtual one that the
    // bundle's monitor completes later.
    EXPECT_EQ(provider->started, QStringList{"test://pack.bundle"});

    ASSERT_EQ(Api()->CurrentTransfers().count("test://pack.bundle"), 1u);
    AssetTransferPtr bundleTransfer = Api()->CurrentTransfers().at("test://pack.bundle");
    EXPECT_EQ(bundleTransfer->AssetType(), "TestBundle");
    // The monitor is stored under the bundle's reference without the sub-asset part, which is how
    // further requests for the same bundle find it.
    ASSERT_EQ(Api()->BundleMonitors().count("test://pack.bundle"), 1u);
    AssetBundleMonitorPtr monitor = Api()->BundleMonitors().at("test://pack.bundle");
    EXPECT_EQ(monitor->BundleTransfer(), bundleTransfer);

    EXPECT_EQ(Api()->RequestAsset("test://pack.bundle#a.test"), a);
    // The comma form is normalised to '#', so both spellings reach the same bundle and monitor.
    AssetTransferPtr b = Api()->RequestAsset("test://pack.bundle, b.test");
    ASSERT_TRUE(b);
    EXPECT_NE(a, b);
    EXPECT_EQ(b->SourceUrl(), "test://pack.bundle#b.test");
    EXPECT_EQ(monitor->SubTransfers(), (AssetTransferVector{a, b}));
    EXPECT_EQ(monitor->FindSubTransfer("test://pack.bundle#b.test"), b);
    // Sub-asset references are compared with their case, unlike the references of ordinary
    // transfers.
    EXPECT_FALSE(monitor->FindSubTransfer("test://pack.bundle#B.test"));
    EXPECT_EQ(provider->started.size(), 1);
    EXPECT_TRUE(Log().Lines().isEmpty());
}

TEST_F(AssetSystemTest, ASubAssetRequestedWhileItsBundleIsFetchedDirectlyGetsItsOwnTransfer)
{
    AssetTransferPtr bundleTransfer = Api()->RequestAsset("test://pack.bundle");
    ASSERT_TRUE(bundleTransfer);
    AssetTransferPtr sub = Api()->RequestAsset("test://pack.bundle#a.test");
    ASSERT_TRUE(sub);
    EXPECT_NE(sub, bundleTransfer);
    EXPECT_EQ(sub->SourceUrl(), "test://pack.bundle#a.test");
    ASSERT_EQ(Api()->BundleMonitors().count("test://pack.bundle"), 1u);
    // The monitor attaches to the download already running instead of starting another, and the
    // direct caller keeps a transfer separate from that of the sub-asset.
    EXPECT_EQ(Api()->BundleMonitors().at("test://pack.bundle")->BundleTransfer(), bundleTransfer);
}

TEST_F(AssetSystemTest, SubAssetsOfALoadedBundleAreQueuedAsReadyTransfers)
{
    // The test bundle holds one name=content pair per line. Two are present but only a.test is
    // requested before Settle, so b.test is still unloaded afterwards.
    provider->files["test://pack.bundle"] = "a.test=alpha\nb.test=beta\n";
    Api()->RequestAsset("test://pack.bundle#a.test");
    Settle();
    ASSERT_EQ(Api()->AssetBundles().count("test://pack.bundle"), 1u);

    AssetTransferPtr b = Api()->RequestAsset("test://pack.bundle#b.test");
    ASSERT_TRUE(b);
    EXPECT_TRUE(IsVirtual(b));
    EXPECT_EQ(b->SourceUrl(), "test://pack.bundle#b.test");
    // While it is queued the transfer is shared, in contrast to the new transfer made for each
    // request of a loaded asset.
    EXPECT_EQ(Api()->RequestAsset("test://pack.bundle#b.test"), b);
    ASSERT_EQ(Api()->ReadySubAssetTransfers().size(), 1u);
    // An entry pairs the bundle's reference with the transfer, so the update knows which loaded
    // bundle to take the sub-asset from.
    EXPECT_EQ(Api()->ReadySubAssetTransfers()[0].first, "test://pack.bundle");
    EXPECT_EQ(Api()->ReadySubAssetTransfers()[0].second, b);
    EXPECT_EQ(provider->started.size(), 1);

    // A loaded sub-asset is served like any loaded asset, under its own reference.
    AssetTransferPtr a = Api()->RequestAsset("test://pack.bundle#a.test");
    // Just a is in this queue: b still waits in ReadySubAssetTransfers, because its asset has yet
    // to be made from the bundle.
    EXPECT_EQ(Api()->ReadyTransfers(), AssetTransferVector{a});
    EXPECT_EQ(a->SourceUrl(), "test://pack.bundle#a.test");
    EXPECT_EQ(a->Asset(), Api()->GetAsset("test://pack.bundle#a.test"));
}

TEST_F(AssetSystemTest, AFailedBundleFailsEachSubAssetTransfer)
{
    AssetTransferPtr a = Api()->RequestAsset("test://pack.bundle#a.test");
    AssetTransferPtr b = Api()->RequestAsset("test://pack.bundle#b.test");
    // This reference is used after Watch has been called again for b, so Watch must keep earlier
    // outcomes in place.
    TransferOutcome& outcomeA = Watch(a);
    TransferOutcome& outcomeB = Watch(b);
    AssetTransferPtr bundleTransfer = Api()->CurrentTransfers().at("test://pack.bundle");

    // Emitted by hand, so the failure reaches the monitor without an update. It passes to each
    // sub-asset transfer at once, with a reason naming that sub-asset and not the "gone" given
    // here.
    bundleTransfer->EmitFailed("gone");
    EXPECT_EQ(outcomeA.failed, 1);
    EXPECT_EQ(outcomeA.failedTransfer, a.get());
    EXPECT_EQ(outcomeA.reason,
              "Failed to load parent asset bundle \"test://pack.bundle\" for sub asset \"test://pack.bundle#a.test\".");
    EXPECT_EQ(outcomeB.failed, 1);
    EXPECT_EQ(Log().Lines(),
              (QStringList{"Error: AssetBundleMonitor: Failed to load parent asset bundle \"test://pack.bundle\" for sub "
                           "asset \"test://pack.bundle#a.test\".",
                           "Error: AssetBundleMonitor: Failed to load parent asset bundle \"test://pack.bundle\" for sub "
                           "asset \"test://pack.bundle#b.test\"."}));
    // The monitor itself stays until the update is done with the bundle.
    EXPECT_EQ(Api()->BundleMonitors().count("test://pack.bundle"), 1u);
}

TEST_F(AssetSystemTest, ADownloadWaitsWhileTheSameAssetIsUploaded)
{
    // Added before the request, because the API looks for an upload of the same asset when the
    // download is asked for.
    Api()->AddUploadTransfer(boost::make_shared<IAssetUploadTransfer>("test://a.test"));
    AssetTransferPtr parked = Api()->RequestAsset("test://a.test");
    ASSERT_TRUE(parked);
    EXPECT_FALSE(IsVirtual(parked));
    // No provider has been asked yet, so the parked transfer has no source. The reference and type
    // are kept beside it in the PendingDownload until the upload ends.
    EXPECT_EQ(parked->SourceUrl(), "");
    EXPECT_EQ(Log().Lines(), QStringList{"Debug: The download of asset \"test://a.test\" needs to wait, since the same "
                                         "asset is being uploaded at the moment."});
    EXPECT_TRUE(Api()->CurrentTransfers().empty());
    EXPECT_TRUE(provider->started.isEmpty());

    AssetTransferPtr again = Api()->RequestAsset("test://a.test", "Test");
    // Waiting requests are not shared. The second transfer takes the place of the first in the
    // single record kept for this reference.
    EXPECT_NE(again, parked);
    ASSERT_EQ(Api()->DownloadsWaitingForUpload().size(), 1u);
    const PendingDownload& pending = Api()->DownloadsWaitingForUpload().at("test://a.test");
    EXPECT_EQ(pending.transfer, again);
    EXPECT_EQ(pending.assetRef, "test://a.test");
    EXPECT_EQ(pending.assetType, "Test");
    // A parked download counts as pending although CurrentTransfers is empty, so code waiting for
    // all work to finish does not stop too early.
    EXPECT_TRUE(Api()->HasPendingTransfers());
}

TEST_F(AssetSystemTest, AbortAsksTheProviderAndWarnsWhenItIsGone)
{
    AssetTransferPtr transfer = Api()->RequestAsset("test://a.test");
    TransferOutcome& outcome = Watch(transfer);
    // Aborting ends the transfer as a failure inside the call: the outcome is already there, once,
    // and the reference is free for a new request.
    EXPECT_TRUE(transfer->Abort());
    EXPECT_EQ(provider->aborted, 1);
    EXPECT_EQ(outcome.failed, 1);
    EXPECT_EQ(outcome.reason, "Transfer of asset \"test://a.test\" was aborted.");
    EXPECT_TRUE(Api()->CurrentTransfers().empty());
    // Not in progress any more.
    EXPECT_FALSE(transfer->Abort());

    // A transfer made by itself has no provider to ask, so Abort warns and returns false. The
    // single log line also shows that the second Abort above was refused without a message.
    IAssetTransfer orphan;
    EXPECT_FALSE(orphan.Abort());
    EXPECT_EQ(Log().Lines(), QStringList{"Warning: IAssetTransfer::Abort() Provider is null, cannot call "
                                         "IAssetProvider::AbortTransfer()."});
}

TEST_F(AssetSystemTest, NoRequestCompletesInsideTheCall)
{
    LoadedTestAsset(Api(), "test://loaded.test");
    provider->files["test://new.test"] = "new";
    provider->files["test://pack.bundle"] = "a.test=alpha\n";
    std::vector<TransferOutcome*> outcomes;
    // One reference for each way of serving: a loaded asset, a provider's download and a bundle's
    // sub-asset. The addresses are kept over later Watch calls, so the outcomes must not move.
    for (const char* ref : {"test://loaded.test", "test://new.test", "test://pack.bundle#a.test"})
        outcomes.push_back(&Watch(Api()->RequestAsset(ref)));
    // A caller can connect its slots only after RequestAsset returns, so an end inside the call
    // would be lost. All three must still be open here and succeed once after Settle.
    for (TransferOutcome* outcome : outcomes)
        EXPECT_EQ(outcome->succeeded + outcome->failed, 0);
    Settle();
    for (TransferOutcome* outcome : outcomes)
        EXPECT_EQ(outcome->succeeded, 1);
}

TEST_F(AssetSystemTest, RequestsAreMeasuredByTheirProfilerBlocks)
{
    Api()->RequestAsset("test://a.test");
    // Called directly and not from within a request, so its block hangs below the thread's root
    // beside that of RequestAsset.
    Api()->CreateNewAsset("Test", "generated://a.mesh");
    ProfilerNodeTree* threadRoot = framework->GetProfiler()->ThreadRoot();
    ASSERT_TRUE(threadRoot);
    // Blocks nest as the calls do: the provider and factory lookups made inside the request are
    // children of its node. Renaming a block or moving a lookup out of the call breaks these
    // checks.
    ProfilerNodeTree* request = threadRoot->GetChild("AssetAPI_RequestAsset");
    ASSERT_TRUE(request);
    EXPECT_TRUE(request->GetChild("AssetAPI_GetProviderForAssetRef"));
    EXPECT_TRUE(request->GetChild("AssetAPI_GetAssetTypeFactory"));
    ProfilerNodeTree* create = threadRoot->GetChild("AssetAPI_CreateNewAsset");
    ASSERT_TRUE(create);
    EXPECT_TRUE(create->GetChild("AssetAPI_GetAssetTypeFactory"));
    EXPECT_TRUE(create->GetChild("AssetAPI_GetStorageForAssetRef"));
    EXPECT_TRUE(create->GetChild("AssetAPI_CreateNewAsset_emit_AssetCreated"));
    EXPECT_EQ(dynamic_cast<ProfilerNode*>(request)->callsTotal, 1u);
}
