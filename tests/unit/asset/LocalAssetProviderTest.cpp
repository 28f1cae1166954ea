// The local-file provider and its storages.
#include "platform/asset/LocalAssetProvider.h"
#include "platform/asset/LocalAssetStorage.h"
#include "tests/unit/asset/AssetTestSupport.h"

#include <QDir>
#include <QFile>

namespace
{
boost::shared_ptr<LocalAssetProvider> Local(AssetAPI* api)
{
    return api->GetAssetProvider<LocalAssetProvider>();
}
} // namespace

TEST_F(AssetSystemTest, LocalProviderHandlesLocalUrlsAndAbsolutePathsOnly)
{
    auto local = Local(Api());
    ASSERT_TRUE(local);
    for (const char* ref : {"local://a.png", "FILE:///tmp/a.png", "/tmp/a.png", "C:\\a.png"})
        EXPECT_TRUE(local->CanHandleAssetRef(ref, "")) << ref;
    for (const char* ref : {"http://host/a.png", "a.png", "store:a.png", "generated://a.mesh", ""})
        EXPECT_FALSE(local->CanHandleAssetRef(ref, "")) << ref;
}

TEST_F(AssetSystemTest, LocalStoragesAreNamedDirectories)
{
    QList<AssetStoragePtr> added;
    QObject::connect(Api(), &AssetAPI::AssetStorageAdded, [&](AssetStoragePtr storage) { added << storage; });
    auto local = Local(Api());
    AssetStoragePtr storage = AddLocalStorage("Models", "models");
    ASSERT_TRUE(storage);
    EXPECT_EQ(storage->Name(), "Models");
    EXPECT_EQ(storage->FullRefForName("a/b.dae"), "local://a/b.dae");
    EXPECT_EQ(storage->provider.lock(), local);
    EXPECT_TRUE(storage->Trusted());
    EXPECT_EQ(added, QList<AssetStoragePtr>{storage});
    EXPECT_EQ(local->Storages(), AssetStorageVector{storage});
    EXPECT_EQ(Api()->GetDefaultAssetStorage(), storage);

    EXPECT_FALSE(local->AddStorageDirectory(directory.filePath("absent"), "Absent"));
    EXPECT_FALSE(local->AddStorageDirectory(directory.path(), "  "));
    EXPECT_FALSE(local->AddStorageDirectory(directory.path(), "models"));
    EXPECT_EQ(Log().LinesStartingWith("Error: LocalAssetProvider::AddStorageDirectory: ").size(), 3);
    EXPECT_EQ(added.size(), 1);
}

TEST_F(AssetSystemTest, LocalTransfersNameTheirFileAndReadNothingYet)
{
    AddLocalStorage("empty", "empty");
    const AssetStoragePtr models = AddLocalStorage("models", "models");
    const QString path = WriteFile("models/a.dae", "x");
    auto local = Local(Api());

    // The storage that has the file serves it; a missing file is expected in the first storage.
    AssetTransferPtr transfer = local->StartTransfer("local://a.dae", "Binary");
    ASSERT_TRUE(transfer);
    EXPECT_EQ(transfer->DiskSource(), path);
    EXPECT_EQ(transfer->storage.lock(), models);
    EXPECT_TRUE(transfer->rawAssetData.empty());
    EXPECT_EQ(transfer->SourceUrl(), "local://a.dae");
    EXPECT_EQ(local->FindStorageForRef("local://a.dae"), models);

    AssetTransferPtr missing = local->StartTransfer("local://sub/none.dae", "Binary");
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->DiskSource(), QDir(directory.filePath("empty")).absoluteFilePath("sub/none.dae"));
    EXPECT_FALSE(local->FindStorageForRef("local://sub/none.dae"));
}

TEST_F(AssetSystemTest, LocalReferencesCannotLeaveTheStorageDirectories)
{
    AddLocalStorage("inner", "inner");
    WriteFile("outside.test", "secret");
    auto local = Local(Api());
    EXPECT_FALSE(local->StartTransfer("local://../outside.test", "Test"));
    EXPECT_EQ(Log().Lines(), QStringList{"Warning: LocalAssetProvider: Cannot serve asset \"local://../outside.test\": it "
                                         "names no file inside a storage directory."});

    // Resolution can step above a context's directory; the provider still refuses the result.
    Log().Clear();
    EXPECT_EQ(Api()->ResolveAssetRef("local://model.dae", "../outside.test"), "local://../outside.test");
    EXPECT_FALSE(Api()->RequestAsset("../outside.test"));
    EXPECT_EQ(Log().LinesStartingWith("Error: AssetAPI::RequestAsset: Failed to request asset").size(), 1);

    auto storage = boost::dynamic_pointer_cast<LocalAssetStorage>(Api()->GetAssetStorageByName("inner"));
    ASSERT_TRUE(storage);
    EXPECT_EQ(storage->FilePathForName("a/../b.png"), storage->Directory() + "/b.png");
    EXPECT_EQ(storage->FilePathForName("a/../../b.png"), "");
    EXPECT_EQ(storage->FilePathForName("/etc/passwd"), "");
    EXPECT_EQ(storage->FilePathForName(""), "");
    EXPECT_FALSE(storage->Contains(storage->Directory()));
    EXPECT_FALSE(storage->Contains(storage->Directory() + "x/a.png"));
}

TEST_F(AssetSystemTest, LocalReferencesCannotFollowALinkOutOfTheStorage)
{
    // The storage is reached through linked -> models; inside it, out -> elsewhere and alias -> models/sub.
    WriteFile("models/sub/inner.test", "inner");
    WriteFile("elsewhere/secret.test", "secret");
    ASSERT_TRUE(QFile::link(directory.filePath("models"), directory.filePath("linked")));
    ASSERT_TRUE(QFile::link(directory.filePath("elsewhere"), directory.filePath("models/out")));
    ASSERT_TRUE(QFile::link(directory.filePath("models/sub"), directory.filePath("models/alias")));
    const AssetStoragePtr storage = AddLocalStorage("linked", "linked");
    ASSERT_TRUE(storage);
    auto local = Local(Api());
    const QString linked = QDir(directory.filePath("linked")).absolutePath();
    const struct
    {
        const char* ref;
        QString served; // the file the transfer reads, or empty when refused
    } cases[] = {
        {"local://sub/inner.test", linked + "/sub/inner.test"},
        {"local://alias/inner.test", linked + "/alias/inner.test"},
        {"local://out/secret.test", ""},
        {"local://out/missing.test", ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.ref);
        Log().Clear();
        AssetTransferPtr transfer = local->StartTransfer(c.ref, "Test");
        EXPECT_EQ(transfer ? transfer->DiskSource() : QString(), c.served);
        EXPECT_EQ(Log().LinesStartingWith("Warning: LocalAssetProvider: Cannot serve asset").size(), c.served.isEmpty() ? 1 : 0);
    }
    // A path names its file directly, but one through the link out belongs to no storage.
    EXPECT_EQ(local->FindStorageForRef(linked + "/sub/inner.test"), storage);
    EXPECT_FALSE(local->FindStorageForRef(linked + "/out/secret.test"));
}

TEST_F(AssetSystemTest, LocalReferencesNeedAStorage)
{
    EXPECT_FALSE(Local(Api())->StartTransfer("local://a.dae", "Binary"));
    EXPECT_EQ(Log().LinesStartingWith("Warning: LocalAssetProvider: Cannot serve asset \"local://a.dae\"").size(), 1);
}
