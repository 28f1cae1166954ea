// Creating, finding and forgetting assets, type factories and temporary file names.
#include "framework/Exception.h"
#include "framework/asset/GenericAssetFactory.h"
#include "framework/asset/NullAssetFactory.h"
#include "platform/asset/AssetCache.h"
#include "tests/unit/asset/AssetTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>

namespace
{
// A factory whose assets cannot be made.
class FailingFactory : public IAssetTypeFactory
{
public:
    QString Type() const override { return "Broken"; }
    QStringList FileExtensions() const override { return QStringList(); }
    // The null pointer stands for a factory that is registered but fails, so CreateNewAsset has to
    // notice the missing asset itself and report it.
    AssetPtr CreateEmptyAsset(AssetAPI*, const QString&) override { return AssetPtr(); }
};

// Records the asset system's and one asset's signals in emission order.
class SignalOrder : public QObject
{
public:
    // Signals sent before construction are not recorded, so a test creates the recorder after its
    // setup and just before the call it examines. With a null asset only the asset system's own
    // signals are recorded. Passing this as the context ends the connections when the recorder is
    // destroyed, so the lambdas cannot write to a dead list.
    SignalOrder(AssetAPI* api, const AssetPtr& asset)
    {
        connect(api, &AssetAPI::AssetCreated, this, [this](AssetPtr a) { events << "AssetCreated " + a->Name(); });
        connect(api, &AssetAPI::AssetAboutToBeRemoved, this, [this](AssetPtr) { events << "AssetAboutToBeRemoved"; });
        connect(api, &AssetAPI::DiskSourceAboutToBeRemoved, this, [this](AssetPtr) { events << "DiskSourceAboutToBeRemoved"; });
        if (asset)
        {
            connect(asset.get(), &IAsset::PropertyStatusChanged, this, [this](IAsset*) { events << "PropertyStatusChanged"; });
            connect(asset.get(), &IAsset::Unloaded, this, [this](IAsset*) { events << "Unloaded"; });
        }
    }
    QStringList events;
};
} // namespace

TEST_F(AssetSystemTest, CreateNewAssetTrimsRegistersAndAnnouncesOnce)
{
    SignalOrder order(Api(), AssetPtr());
    // Blanks surround both the type and the name: the type must still find its factory, and the
    // name must be registered without them.
    AssetPtr asset = Api()->CreateNewAsset(" Test ", "  generated://a.mesh  ");
    ASSERT_TRUE(asset);
    EXPECT_EQ(asset->Name(), "generated://a.mesh");
    EXPECT_EQ(asset->Type(), "Test");
    EXPECT_FALSE(asset->IsLoaded());
    // Comparing the whole list also rules out a second AssetCreated and any other recorded signal.
    EXPECT_EQ(order.events, QStringList{"AssetCreated generated://a.mesh"});
    EXPECT_EQ(Api()->Assets().count("generated://a.mesh"), 1u);
    EXPECT_EQ(Api()->GetAsset("generated://a.mesh"), asset);
    EXPECT_TRUE(Log().Lines().isEmpty());
}

TEST_F(AssetSystemTest, CreateNewAssetFindsTheFactoryIgnoringCaseAndLinksStorage)
{
    provider->withStorage = true;
    AssetPtr asset = Api()->CreateNewAsset("test", "test://a.test");
    ASSERT_TRUE(asset);
    EXPECT_EQ(asset->Type(), "Test");
    EXPECT_EQ(asset->GetAssetProvider(), provider);
    EXPECT_EQ(asset->GetAssetStorage(), provider->storage);

    // This reference has no scheme that names a provider. The storage passed in is the one the
    // asset must be linked to, together with the provider it belongs to.
    AssetPtr inStorage = Api()->CreateNewAsset("Test", "elsewhere.test", provider->storage);
    ASSERT_TRUE(inStorage);
    EXPECT_EQ(inStorage->GetAssetStorage(), provider->storage);
    EXPECT_EQ(inStorage->GetAssetProvider(), provider);
}

// Each refusal has its own way of reporting: a blank name is an error, an unknown type only a
// debug line, a type with a null factory is refused silently, and a factory that returns nothing
// is an error. The log is cleared between the steps because each check compares all of its lines.
TEST_F(AssetSystemTest, CreateNewAssetRefusals)
{
    Api()->RegisterAssetTypeFactory(boost::make_shared<NullAssetFactory>("Ignored"));
    Api()->RegisterAssetTypeFactory(boost::make_shared<FailingFactory>());

    EXPECT_FALSE(Api()->CreateNewAsset("Test", "   "));
    EXPECT_EQ(Log().Lines(), QStringList{"Error: AssetAPI:CreateNewAsset: Trying to create an asset with name=\"\"!"});
    Log().Clear();

    EXPECT_FALSE(Api()->CreateNewAsset("Unknown", "a.x"));
    EXPECT_EQ(Log().Lines(), QStringList{"Debug: AssetAPI:CreateNewAsset: Cannot create asset of type \"Unknown\", name: "
                                         "\"a.x\". No type factory registered for the type!"});
    Log().Clear();

    EXPECT_FALSE(Api()->CreateNewAsset("Ignored", "a.x"));
    EXPECT_TRUE(Log().Lines().isEmpty());

    EXPECT_FALSE(Api()->CreateNewAsset("Broken", "a.x"));
    EXPECT_EQ(Log().Lines(), QStringList{"Error: AssetAPI:CreateNewAsset: IAssetTypeFactory::CreateEmptyAsset(type "
                                         "\"Broken\", name: \"a.x\") failed to create asset!"});
    EXPECT_TRUE(Api()->Assets().empty());
}

TEST_F(AssetSystemTest, ASecondAssetUnderTheSameNameReplacesTheFirst)
{
    AssetPtr first = Api()->CreateNewAsset("Test", "local://a.png");
    // The two names differ only in case, so they denote one entry: the size stays 1 and a lookup
    // gives the second object. The first object lives on only through the pointer held here.
    AssetPtr second = Api()->CreateNewAsset("Test", "LOCAL://A.PNG");
    ASSERT_TRUE(first && second);
    EXPECT_EQ(Api()->Assets().size(), 1u);
    EXPECT_EQ(Api()->GetAsset("local://a.png"), second);
}

TEST_F(AssetSystemTest, GetAssetIgnoresCaseAndResolves)
{
    AddLocalStorage("default");
    AssetPtr asset = Api()->CreateNewAsset("Test", "local://a.png");
    EXPECT_EQ(Api()->GetAsset("LOCAL://A.PNG"), asset);
    EXPECT_EQ(Api()->GetAsset("a.png"), asset);
    EXPECT_EQ(Api()->GetAsset("default:a.png"), asset);
    EXPECT_FALSE(Api()->GetAsset("b.png"));
    EXPECT_FALSE(Api()->GetAsset(""));
}

TEST_F(AssetSystemTest, RegisteringASecondFactoryOfATypeKeepsTheFirst)
{
    AssetTypeFactoryPtr original = Api()->GetAssetTypeFactory("TEST");
    ASSERT_TRUE(original);
    // Had this factory replaced the first, creating "Test" assets would be refused without a
    // message, so the earlier registration must win and the attempt must leave a warning.
    Api()->RegisterAssetTypeFactory(boost::make_shared<NullAssetFactory>("Test"));
    EXPECT_EQ(Api()->GetAssetTypeFactory("test"), original);
    EXPECT_EQ(Log().Lines(), QStringList{"Warning: AssetAPI::RegisterAssetTypeFactory: A factory for asset type \"Test\" "
                                         "is registered already; the new one is not used."});
    EXPECT_FALSE(Api()->GetAssetTypeFactory("Nothing"));
    EXPECT_TRUE(Api()->GetAssetTypeFactory("binary"));
}

TEST_F(AssetSystemTest, ForgetWithDiskSourceRemovalEmitsInOrderAndDeletesOnlyTheCachedCopy)
{
    const QString userFile = WriteFile("a.test", "content");
    AssetPtr asset = Api()->CreateNewAsset("Test", "local://a.test");
    ASSERT_TRUE(asset);
    // The disk source is a file outside the cache, while a cached copy exists under the same
    // reference. This tells the two apart: removal may delete the second but not the first.
    asset->SetDiskSource(userFile);
    const QString cachedCopy = Api()->GetAssetCache()->CacheFilePath("local://a.test");
    QFile cached(cachedCopy);
    ASSERT_TRUE(cached.open(QIODevice::WriteOnly));
    cached.close();

    SignalOrder order(Api(), asset);
    Api()->ForgetAsset(asset, true);
    // Listeners hear of the removal before anything changes, and Unloaded comes last.
    // PropertyStatusChanged appears here, where the disk source is cleared, but not when the asset
    // is forgotten with the disk source kept.
    EXPECT_EQ(order.events, (QStringList{"AssetAboutToBeRemoved", "DiskSourceAboutToBeRemoved", "PropertyStatusChanged",
                                         "Unloaded"}));
    EXPECT_EQ(asset->DiskSource(), "");
    EXPECT_FALSE(QFileInfo::exists(cachedCopy));
    EXPECT_TRUE(QFileInfo::exists(userFile));
    EXPECT_FALSE(Api()->GetAsset("local://a.test"));
    EXPECT_TRUE(Log().Lines().isEmpty());
}

TEST_F(AssetSystemTest, ForgetWithoutDiskSourceRemovalKeepsTheDiskSourceAndStopsWatchingIt)
{
    AddLocalStorage("default");
    WriteFile("a.test", "content");
    AssetTransferPtr transfer = Api()->RequestAsset("a.test");
    // The request has to finish first: the asset is then registered under its resolved name,
    // loaded, and its disk source is being watched.
    Settle();
    AssetPtr asset = Api()->GetAsset("local://a.test");
    ASSERT_TRUE(asset && asset->IsLoaded());
    const QString diskSource = asset->DiskSource();
    ASSERT_FALSE(diskSource.isEmpty());

    QFileSystemWatcher* watcher = Api()->DiskSourceWatcher();
    ASSERT_TRUE(watcher);
    EXPECT_TRUE(watcher->files().contains(diskSource));
    SignalOrder order(Api(), asset);
    // The overload taking a reference ignores case too. With false the disk source stays set and
    // its file stays in place, so only two signals are expected.
    Api()->ForgetAsset("LOCAL://A.TEST", false);
    EXPECT_EQ(order.events, (QStringList{"AssetAboutToBeRemoved", "Unloaded"}));
    EXPECT_EQ(asset->DiskSource(), diskSource);
    EXPECT_FALSE(asset->IsLoaded());
    EXPECT_TRUE(QFileInfo::exists(diskSource));
    // If the path stayed in the watcher, changes to the file would still be reported for an asset
    // that is no longer registered.
    EXPECT_FALSE(watcher->files().contains(diskSource));
    EXPECT_FALSE(Api()->GetAsset("local://a.test"));
}

TEST_F(AssetSystemTest, ForgettingAnUnregisteredAssetUnloadsItAndLogsAfterwards)
{
    AssetPtr asset = Api()->CreateNewAsset("Test", "generated://a.mesh");
    boost::static_pointer_cast<TestAsset>(asset)->Fill("x");
    // The first call takes the asset out of the asset system; the pointer held here keeps the
    // object alive for the second call, which is the one under test.
    Api()->ForgetAsset(asset, false);
    Log().Clear();

    SignalOrder order(Api(), asset);
    // The asset is filled again so that the second call finds loaded data to unload.
    boost::static_pointer_cast<TestAsset>(asset)->Fill("again");
    // The check runs while Unloaded is being sent, so it proves that the error line is written
    // after the unload and not before it.
    QObject::connect(asset.get(), &IAsset::Unloaded, [this](IAsset*) { EXPECT_TRUE(Log().Lines().isEmpty()); });
    Api()->ForgetAsset(asset, false);
    EXPECT_EQ(order.events, (QStringList{"AssetAboutToBeRemoved", "Unloaded"}));
    EXPECT_FALSE(asset->IsLoaded());
    EXPECT_EQ(Log().Lines(), QStringList{"Error: AssetAPI::ForgetAsset called on asset \"generated://a.mesh\", which "
                                         "does not exist in AssetAPI!"});
}

TEST_F(AssetSystemTest, ForgettingAReplacedObjectKeepsTheAssetThatReplacedIt)
{
    AssetPtr stale = Api()->CreateNewAsset("Test", "generated://a.mesh");
    AssetPtr current = Api()->CreateNewAsset("Test", "generated://a.mesh");
    // Both objects carry the same name. Removing by name alone would drop the current asset, so
    // the registered object has to be compared with the one passed in; the stale one is reported
    // as not existing.
    Api()->ForgetAsset(stale, false);
    EXPECT_EQ(Api()->GetAsset("generated://a.mesh"), current);
    EXPECT_EQ(Log().LinesStartingWith("Error: ").size(), 1);
}

TEST_F(AssetSystemTest, ForgettingAnUnknownReferenceDoesNothing)
{
    SignalOrder order(Api(), AssetPtr());
    // An unknown reference and a null pointer are both ignored without signal or message, unlike
    // an unregistered asset object, which is unloaded and logged as an error.
    Api()->ForgetAsset("local://nothing.png", true);
    Api()->ForgetAsset(AssetPtr(), true);
    EXPECT_TRUE(order.events.isEmpty());
    EXPECT_TRUE(Log().Lines().isEmpty());
}

TEST_F(AssetSystemTest, TemporaryNamesAreConsecutiveSanitisedAndInsideTheCache)
{
    const QString cacheDirectory = Api()->GetAssetCache()->CacheDirectory();
    const QString first = Api()->GenerateTemporaryNonexistingAssetFilename(" a:b ");
    const QString second = Api()->GenerateTemporaryNonexistingAssetFilename("a:b");
    ASSERT_TRUE(first.startsWith(cacheDirectory + "temporary_"));
    EXPECT_TRUE(first.endsWith("_a$1b"));
    EXPECT_TRUE(second.endsWith("_a$1b"));
    // The 10 is the length of "temporary_". What remains is, for example, "7_a$1b", and the part
    // before the first underscore is the counter, 7. Later names are checked relative to it, so
    // the test does not depend on where the counter starts.
    const uint n = first.mid(cacheDirectory.length() + 10).section('_', 0, 0).toUInt();
    EXPECT_EQ(second, cacheDirectory + "temporary_" + QString::number(n + 1) + "_a$1b");

    // An existing file is skipped; the counter goes on and is never reused.
    const QString next = cacheDirectory + "temporary_" + QString::number(n + 2) + "_a$1b";
    QFile blocker(next);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_EQ(Api()->GenerateTemporaryNonexistingAssetFilename("a:b"),
              cacheDirectory + "temporary_" + QString::number(n + 3) + "_a$1b");
    QFile::remove(next);

    // A name that already holds a "$" cannot lead out of the cache directory.
    const QString escaping = Api()->GenerateTemporaryNonexistingAssetFilename("../../x$/y");
    EXPECT_EQ(QFileInfo(escaping).absolutePath() + "/", cacheDirectory);
    // Each slash becomes "$2" while the "$" already present stays as it is, so "x$/y" turns into
    // "x$$2y".
    EXPECT_TRUE(escaping.endsWith("_..$2..$2x$$2y"));
}

TEST_F(AssetSystemTest, TemporaryNamesNeedAnExistingDirectory)
{
    QTemporaryDir gone;
    const QString path = gone.path() + "/cache";
    Api()->SetAssetCache(std::make_unique<AssetCache>(path));
    // Constructing the cache creates its directory, so it has to be removed afterwards to reach
    // the failure.
    QDir(path).removeRecursively();
    // This check demands that the call throws; the try block below only looks at the text and
    // would pass if nothing were thrown.
    EXPECT_THROW(Api()->GenerateTemporaryNonexistingAssetFilename("a"), Exception);
    try
    {
        Api()->GenerateTemporaryNonexistingAssetFilename("a");
    }
    catch (const Exception& e)
    {
        EXPECT_STREQ(e.what(), "GenerateTemporaryNonexistingAssetFilename failed!");
    }
}

TEST_F(AssetSystemTest, CacheFilesLiveDirectlyInTheCacheDirectory)
{
    QTemporaryDir root;
    AssetCache cache(root.path() + "/nested/cache");
    EXPECT_TRUE(QFileInfo(root.path() + "/nested/cache").isDir());
    EXPECT_EQ(cache.CacheDirectory(), QDir(root.path()).absolutePath() + "/nested/cache/");
    EXPECT_EQ(cache.CacheFilePath("local://a/b.png"), cache.CacheDirectory() + "local$1$2$2a$2b.png");
    // Here a "$" in the reference is doubled, so "../x$" becomes "..$2x$$"; a temporary file name
    // keeps a single "$" instead.
    EXPECT_EQ(cache.CacheFilePath("../x$"), cache.CacheDirectory() + "..$2x$$");

    // Deleting a name whose cache file is absent touches nothing, also outside the cache.
    const QString outside = root.path() + "/nested/x$";
    // This is the file that the raw text "../x$" would reach from nested/cache. It must survive,
    // because deletion goes through the converted name inside the cache.
    QFile file(outside);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    cache.DeleteAsset("../x$");
    EXPECT_TRUE(QFileInfo::exists(outside));
}
