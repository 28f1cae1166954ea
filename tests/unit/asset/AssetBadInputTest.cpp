// Odd references through every entry point: never a crash, and every transfer handed out ends.
#include "framework/asset/AssetRefListener.h"
#include "tests/unit/asset/AssetTestSupport.h"

// Most results are ignored, since it is enough that the calls return; only the transfers are
// followed to their end.
TEST_F(AssetSystemTest, OddReferencesGetAnOutcomeAndNeverACrash)
{
    AddLocalStorage("default");
    // Gives the two "pack.bundle" references with an empty tail a real file to point at.
    WriteFile("pack.bundle", "a.test=alpha\n");
    const QStringList references = {
        "://", ":", "#", ",", "\"", "\"\"", "local://", "file://", "local://#", "#a", "a#", "pack.bundle#",
        "pack.bundle,", "www.", "C:", "C:/", "/", "//", "..", "../..", "\\\\server\\share\\a.test", "\n", "a\nb.test",
        QString(QChar(0)), "local://" + QString(5000, '/'), QString(3000, ' ') + "#" + QString(3000, '"'),
        "test://a.test#\"\"", "generated://", "Generated://#",
    };
    std::vector<TransferOutcome*> outcomes;
    // Kept outside the loop so that the listeners are still alive while Settle runs.
    std::vector<std::unique_ptr<AssetRefListener>> listeners;
    for (const QString& ref : references)
    {
        AssetAPI::ParseAssetRef(ref);
        Api()->ResolveAssetRef("", ref);
        // The odd text is tried both as the reference and, in the next call, as the context.
        Api()->ResolveAssetRef("local://dir/model.dae#sub/x.mesh", ref);
        Api()->ResolveAssetRef(ref, "a.png");
        Api()->GetResourceTypeFromAssetRef(ref);
        Api()->GetProviderForAssetRef(ref);
        Api()->GetStorageForAssetRef(ref);
        Api()->GetAsset(ref);
        // A refused request gives a null transfer, which has no outcome to watch.
        if (AssetTransferPtr transfer = Api()->RequestAsset(ref))
            outcomes.push_back(&Watch(transfer));
        listeners.push_back(std::make_unique<AssetRefListener>());
        listeners.back()->HandleAssetRefChange(Api(), ref);
    }
    Settle();
    // "www." names a web host, whose download would wait for the network: it is stopped instead.
    const AssetTransferMap downloads = Api()->CurrentTransfers();
    // The loop runs over a copy of the map, so transfers ended by Abort cannot disturb it.
    for (const auto& download : downloads)
        EXPECT_TRUE(download.second->Abort()) << download.first.toStdString();
    EXPECT_FALSE(Api()->HasPendingTransfers());
    // A sum of 1 rules out both a transfer that never ended (0) and one that reported twice (2).
    for (TransferOutcome* outcome : outcomes)
        EXPECT_EQ(outcome->succeeded + outcome->failed, 1);
    for (const QString& ref : references)
        Api()->ForgetAsset(ref, true);
}
