// Reference parsing, resolution, provider and storage choice, type derivation, sanitising.
#include "framework/asset/AssetRefParsing.h"
#include "framework/asset/GenericAssetFactory.h"
#include "platform/asset/HttpAssetProvider.h"
#include "platform/asset/LocalAssetProvider.h"
#include "platform/render/BinaryAsset.h"
#include "tests/unit/asset/AssetTestSupport.h"

#include <boost/regex.hpp>
#include <random>

namespace
{
// One reference and what ParseAssetRef must give for it. After the kind, the fields follow the
// order of the function's output parameters, so a new column has to be added at the same place in
// the struct, the rows and the call.
struct ParseCase
{
    const char* ref;
    AssetAPI::RefKind kind;
    const char* protocol;
    const char* namedStorage;
    // What a relative reference can be appended to: scheme or storage name plus the directory,
    // without the file name. " my store :dir/a.png" gives "my store:dir/", with the blanks around
    // the storage name removed.
    const char* basePath;
    // Keeps the separator and blanks as written: "pack.zip, tex.png" stays that way here, while
    // the full reference spells it "pack.zip#tex.png".
    const char* pathWithSubAsset;
    const char* path;
    const char* directory;
    // Empty when the last segment has no dot, for the whole path then counts as a directory. In
    // "dir.v2/file" the dot belongs to an earlier segment, so the directory is "dir.v2/file/" and
    // there is no file name.
    const char* filename;
    const char* subAssetName;
    const char* fullRef;
    const char* fullRefNoSubAsset;
};

const ParseCase parseCases[] = {
    // ref, kind, protocol, namedStorage, basePath, pathWithSubAsset, path, directory, filename, subAssetName, fullRef, fullRefNoSubAsset
    {"Local://Dir/Tex.PNG", AssetAPI::LocalUrl, "Local", "", "Local://Dir/", "Dir/Tex.PNG", "Dir/Tex.PNG", "Dir/", "Tex.PNG", "",
     "local://Dir/Tex.PNG", "Local://Dir/Tex.PNG"},
    {"local://avatar.dae", AssetAPI::LocalUrl, "local", "", "local://", "avatar.dae", "avatar.dae", "", "avatar.dae", "",
     "local://avatar.dae", "local://avatar.dae"},
    {"file:///home/u/x.dae", AssetAPI::LocalUrl, "file", "", "file:///home/u/", "/home/u/x.dae", "/home/u/x.dae", "/home/u/",
     "x.dae", "", "file:///home/u/x.dae", "file:///home/u/x.dae"},
    {"C:\\Data\\a.mesh", AssetAPI::LocalPath, "", "", "C:/Data/", "C:/Data/a.mesh", "C:/Data/a.mesh", "C:/Data/", "a.mesh", "",
     "C:/Data/a.mesh", "C:/Data/a.mesh"},
    {"/abs/dir/file.txt", AssetAPI::LocalPath, "", "", "/abs/dir/", "/abs/dir/file.txt", "/abs/dir/file.txt", "/abs/dir/",
     "file.txt", "", "/abs/dir/file.txt", "/abs/dir/file.txt"},
    {"www.example.com/models/a.dae", AssetAPI::ExternalUrl, "http", "", "http://www.example.com/models/",
     "www.example.com/models/a.dae", "www.example.com/models/a.dae", "www.example.com/models/", "a.dae", "",
     "http://www.example.com/models/a.dae", "http://www.example.com/models/a.dae"},
    {"HTTP://Server/x.png#sub/y.mesh", AssetAPI::ExternalUrl, "HTTP", "", "HTTP://Server/", "Server/x.png#sub/y.mesh",
     "Server/x.png", "Server/", "x.png", "sub/y.mesh", "http://Server/x.png#sub/y.mesh", "HTTP://Server/x.png"},
    {"store:dir/a.png", AssetAPI::NamedStorage, "", "store", "store:dir/", "dir/a.png", "dir/a.png", "dir/", "a.png", "",
     "store:dir/a.png", "store:dir/a.png"},
    {" my store :dir/a.png", AssetAPI::NamedStorage, "", "my store", "my store:dir/", "dir/a.png", "dir/a.png", "dir/", "a.png",
     "", "my store:dir/a.png", "my store:dir/a.png"},
    {"pack.zip#tex.png", AssetAPI::RelativePath, "", "", "", "pack.zip#tex.png", "pack.zip", "", "pack.zip", "tex.png",
     "pack.zip#tex.png", "pack.zip"},
    {"pack.zip, tex.png", AssetAPI::RelativePath, "", "", "", "pack.zip, tex.png", "pack.zip", "", "pack.zip", "tex.png",
     "pack.zip#tex.png", "pack.zip"},
    {"pack.zip # \"my tex.png\" ", AssetAPI::RelativePath, "", "", "", "pack.zip # \"my tex.png\"", "pack.zip", "", "pack.zip",
     "my tex.png", "pack.zip#\"my tex.png\"", "pack.zip"},
    {"models/avatar", AssetAPI::RelativePath, "", "", "models/avatar/", "models/avatar", "models/avatar", "models/avatar/", "",
     "", "models/avatar", "models/avatar/"},
    {"dir.v2/file", AssetAPI::RelativePath, "", "", "dir.v2/file/", "dir.v2/file", "dir.v2/file", "dir.v2/file/", "", "",
     "dir.v2/file", "dir.v2/file/"},
    {"a.b/c.d", AssetAPI::RelativePath, "", "", "a.b/", "a.b/c.d", "a.b/c.d", "a.b/", "c.d", "", "a.b/c.d", "a.b/c.d"},
    {"", AssetAPI::RelativePath, "", "", "", "", "", "", "", "", "", ""},
    {"   ", AssetAPI::RelativePath, "", "", "", "", "", "", "", "", "", ""},
};

// ParseAssetRef is static and needs no asset system, so these tests run without the
// AssetSystemTest fixture.
class ParseAssetRefTable : public ::testing::TestWithParam<ParseCase>
{
};
} // namespace

TEST_P(ParseAssetRefTable, GivesEveryPart)
{
    const ParseCase& c = GetParam();
    QString protocol, namedStorage, basePath, pathWithSubAsset, path, directory, filename, subAssetName, fullRef,
        fullRefNoSubAsset;
    const AssetAPI::RefKind kind = AssetAPI::ParseAssetRef(c.ref, &protocol, &namedStorage, &basePath, &pathWithSubAsset,
                                                           &path, &directory, &filename, &subAssetName, &fullRef,
                                                           &fullRefNoSubAsset);
    EXPECT_EQ(kind, c.kind);
    EXPECT_EQ(protocol, c.protocol);
    EXPECT_EQ(namedStorage, c.namedStorage);
    EXPECT_EQ(basePath, c.basePath);
    EXPECT_EQ(pathWithSubAsset, c.pathWithSubAsset);
    EXPECT_EQ(path, c.path);
    EXPECT_EQ(directory, c.directory);
    EXPECT_EQ(filename, c.filename);
    EXPECT_EQ(subAssetName, c.subAssetName);
    EXPECT_EQ(fullRef, c.fullRef);
    EXPECT_EQ(fullRefNoSubAsset, c.fullRefNoSubAsset);
}

INSTANTIATE_TEST_SUITE_P(AssetRefs, ParseAssetRefTable, ::testing::ValuesIn(parseCases));

TEST(ParseAssetRef, ClearsOutputsAndAcceptsNullOnes)
{
    QString filename = "stale";
    QString subAssetName = "stale";
    // Both strings start with old text, so an implementation that writes a part only when it finds
    // one would fail here. Outputs passed as null, or left out altogether, are skipped.
    EXPECT_EQ(AssetAPI::ParseAssetRef("models/avatar", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &filename,
                                      &subAssetName),
              AssetAPI::RelativePath);
    EXPECT_EQ(filename, "");
    EXPECT_EQ(subAssetName, "");
    EXPECT_EQ(AssetAPI::ParseAssetRef("store:a.png"), AssetAPI::NamedStorage);
}

// The sub-asset separator is found by a scan that must agree with the pattern it stands for.
TEST(ParseAssetRef, SubAssetSplitAgreesWithItsPattern)
{
    // The first group is lazy, so the split falls on the first "#" or ",", and blanks next to it
    // belong to neither part. An optional quote is dropped at each end of the sub-asset name: x a
    // , "b y gives "x a" and "b y".
    const boost::wregex pattern(L"(.*?)\\s*[#,]\\s*\"?\\s*(.*?)\\s*\"?\\s*");
    const wchar_t alphabet[] = {L'a', L' ', L'\t', L'#', L',', L'"', L'.', L'/'};
    // The fixed seed yields the same texts in each run, so a failure can be repeated.
    std::mt19937 random(12345);
    for (int round = 0; round < 20000; ++round)
    {
        // The letters at both ends keep the text from starting or ending in a blank, so trimming
        // the whole reference plays no part in the comparison. With 0 to 8 random characters
        // between them a text has 2 to 10. The alphabet has no colon, so no text turns into a URL
        // or a named storage.
        std::wstring text = L"x";
        const int length = static_cast<int>(random() % 9);
        for (int i = 0; i < length; ++i)
            text += alphabet[random() % (sizeof(alphabet) / sizeof(alphabet[0]))];
        text += L'y';
        QString path, subAssetName;
        AssetAPI::ParseAssetRef(QString::fromStdWString(text), nullptr, nullptr, nullptr, nullptr, &path, nullptr, nullptr,
                                &subAssetName);
        boost::wsmatch match;
        // The match fails when the text holds neither "#" nor ",". The whole text must then be the
        // path and the sub-asset name empty.
        if (boost::regex_match(text, match, pattern))
        {
            EXPECT_EQ(path, QString::fromStdWString(match[1].str())) << QString::fromStdWString(text).toStdString();
            EXPECT_EQ(subAssetName, QString::fromStdWString(match[2].str()).trimmed())
                << QString::fromStdWString(text).toStdString();
        }
        else
        {
            EXPECT_EQ(path, QString::fromStdWString(text).trimmed());
            EXPECT_EQ(subAssetName, "");
        }
    }
}

TEST(ParseAssetRef, LongBlankRunsAroundTheSeparatorParseQuickly)
{
    // Matching the pattern by backtracking would scan the rest of a run again from each of its
    // blanks, about 200000 * 200000 / 2 = 20 billion steps for one run. No time is measured; a
    // parser that slow shows itself by not finishing in reasonable time.
    const QString blanks(200000, ' ');
    QString path, subAssetName;
    AssetAPI::ParseAssetRef("pack.zip" + blanks + "#" + blanks + "\"my" + blanks + "tex.png\"" + blanks + "!", nullptr,
                            nullptr, nullptr, nullptr, &path, nullptr, nullptr, &subAssetName);
    EXPECT_EQ(path, "pack.zip");
    // The opening quote is dropped, but the second one stays in the name because the "!" after it
    // means that it does not close the text.
    EXPECT_EQ(subAssetName, "my" + blanks + "tex.png\"" + blanks + "!");
}

TEST(EnsureTrailingSlash, TrimsAndAddsOnlyWhereMissing)
{
    // Empty and blank input stay empty. A lone "/" would turn "no directory" into the root of the
    // file system.
    EXPECT_EQ(EnsureTrailingSlash(""), "");
    EXPECT_EQ(EnsureTrailingSlash("   "), "");
    EXPECT_EQ(EnsureTrailingSlash(" dir "), "dir/");
    EXPECT_EQ(EnsureTrailingSlash("dir/"), "dir/");
    // A closing backslash counts as a slash already and is not converted.
    EXPECT_EQ(EnsureTrailingSlash("dir\\"), "dir\\");
}

TEST(SanitizeAssetRef, ReplacesForbiddenCharactersUnlessAlreadySanitised)
{
    EXPECT_EQ(SanitizeAssetRef(QString("local://a/b?c")), "local$1$2$2a$2b$5c");
    // The digit gives the character's position in this list, with 0 for the tenth, so the order
    // matters to names made earlier: ":" is $1, "/" is $2 and "|" is $0.
    EXPECT_EQ(SanitizeAssetRef(QString(":/\\*?\"'<>|")), "$1$2$3$4$5$6$7$8$9$0");
    // A single "$" makes the whole text count as sanitised, so the slash stays. This makes a
    // second pass over a converted name harmless, but the result is not necessarily a plain file
    // name; AssetRefToFileName is the variant that replaces regardless.
    EXPECT_EQ(SanitizeAssetRef(QString("x$1y/z")), "x$1y/z");
    EXPECT_EQ(SanitizeAssetRef(std::string("generated://a b.mesh")), "generated$1$2$2a b.mesh");
    EXPECT_EQ(SanitizeAssetRef(std::string("x$1y/z")), "x$1y/z");
}

TEST(AssetRefToFileName, ReplacesEvenInTextHoldingADollar)
{
    EXPECT_EQ(AssetRefToFileName("x$1y/z"), "x$1y$2z");
    // Each slash is replaced although the text holds a "$", so the result is one file name and
    // cannot climb out of a directory.
    EXPECT_EQ(AssetRefToFileName("../../etc/passwd$"), "..$2..$2etc$2passwd$");
    EXPECT_EQ(AssetRefToFileName("local://a/b?c"), SanitizeAssetRef(QString("local://a/b?c")));
}

namespace
{
struct ResolveCase
{
    const char* context;
    const char* ref;
    const char* resolved;
};

// With a default local storage "default" and a second local storage "store".
const ResolveCase resolveCases[] = {
    {"", "", ""},
    {"local://x.dae", "   ", ""},
    {"local://models/avatar.dae", "../textures/skin.png", "local://textures/skin.png"},
    {"local://a/b.dae#c/d.mesh", "e.png", "local://a/b.dae#c/e.png"},
    {"local://a/b.dae#d.mesh", "e.png", "local://a/b.dae#e.png"},
    {"http://host/dir/m.dae", "./tex//a.png", "http://host/dir/tex/a.png"},
    // A URL's ".." stops at its root, never climbing into the host (or its login and port).
    {"http://host/m.dae", "../../etc/passwd", "http://host/etc/passwd"},
    {"http://user:pw@host:81/a/m.dae", "../../../t.png", "http://user:pw@host:81/t.png"},
    {"https://host/a/b/m.dae?v=1", "../t.png", "https://host/a/t.png"},
    {"http://host/a/m.dae", "b/../../../c/./t.png", "http://host/c/t.png"},
    {"www.host.org/m.dae", "a.png", "http://www.host.org/a.png"},
    {"store:dir/m.dae", "a.png", "store:dir/a.png"},
    {"/home/u/m.dae", "../t.png", "/home/t.png"},
    {"", "skin.png", "local://skin.png"},
    {" local://ignored.dae ", "HTTP://Host/A.png", "http://Host/A.png"},
    {"", "C:\\x\\y.png", "C:/x/y.png"},
    {"", "store:dir/a.png", "local://dir/a.png"},
    {"", "STORE:dir/a.png", "local://dir/a.png"},
    {"", "nostore:dir/a.png", "nostore:dir/a.png"},
};

// The fixture is already a gtest test class, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class ResolveAssetRefTable : public AssetSystemTest, public ::testing::WithParamInterface<ResolveCase>
{
};
} // namespace

TEST_P(ResolveAssetRefTable, CompletesReferences)
{
    // The order matters: with no default set explicitly, the storage added first is the default
    // one.
    AddLocalStorage("default");
    AddLocalStorage("store", "store");
    const ResolveCase& c = GetParam();
    EXPECT_EQ(Api()->ResolveAssetRef(c.context, c.ref), c.resolved);
    EXPECT_TRUE(Log().LinesStartingWith("Error: ").isEmpty());
}

INSTANTIATE_TEST_SUITE_P(AssetRefs, ResolveAssetRefTable, ::testing::ValuesIn(resolveCases));

TEST_F(AssetSystemTest, ResolveAgainstARelativeContextLogsAndKeepsTheReference)
{
    // A relative context gives no absolute place to start from, so the reference comes back
    // unchanged. The message names the context without its file name, as "models/".
    EXPECT_EQ(Api()->ResolveAssetRef("models/avatar.dae", "skin.png"), "skin.png");
    EXPECT_EQ(Log().Lines(), QStringList{"Error: Asset ref context \"models/\" is a relative path and cannot be used as a "
                                         "context for lookup for ref \"skin.png\"!"});
}

TEST_F(AssetSystemTest, ResolveKeepsANameThatDenotesAnAssetAndRelativeRefsWithoutStorage)
{
    EXPECT_EQ(Api()->ResolveAssetRef("", "skin.png"), "skin.png");
    ASSERT_TRUE(Api()->CreateNewAsset("Test", "Local://Dir/Tex.PNG"));
    // The registered asset is found ignoring case, and the reference is returned just as the
    // caller wrote it; otherwise its scheme would have come back in lower case.
    EXPECT_EQ(Api()->ResolveAssetRef("", "LOCAL://DIR/TEX.PNG"), "LOCAL://DIR/TEX.PNG");
}

TEST_F(AssetSystemTest, ProviderChoiceFollowsTheKindOfReference)
{
    const AssetProviderPtr local = Api()->GetAssetProvider<LocalAssetProvider>();
    ASSERT_TRUE(local);
    // No storage yet: a relative reference goes to whichever provider claims it.
    EXPECT_FALSE(Api()->GetProviderForAssetRef("a.png"));
    // With this flag the test provider claims any reference. It is reset afterwards so that the
    // following checks show the choice made by kind alone.
    provider->handlesEverything = true;
    EXPECT_EQ(Api()->GetProviderForAssetRef("a.png"), provider);
    provider->handlesEverything = false;

    AddLocalStorage("store");
    EXPECT_EQ(Api()->GetProviderForAssetRef("a.png"), local);
    EXPECT_EQ(Api()->GetProviderForAssetRef(" local://a.png ", "Test"), local);
    EXPECT_EQ(Api()->GetProviderForAssetRef("/tmp/a.png"), local);
    EXPECT_EQ(Api()->GetProviderForAssetRef("file:///tmp/a.png"), local);
    EXPECT_EQ(Api()->GetProviderForAssetRef("test://a.png"), provider);
    EXPECT_EQ(Api()->GetProviderForAssetRef("Store:a.png"), local);
    EXPECT_EQ(Api()->GetProviderForAssetRef("http://host/a.png"), Api()->GetAssetProvider<HttpAssetProvider>());
    EXPECT_FALSE(Api()->GetProviderForAssetRef("ftp://host/a.png"));
    // No other provider is tried for a named storage that does not exist.
    provider->handlesEverything = true;
    // The flag is set again on purpose: even a provider that claims everything must not be asked,
    // so the result is null.
    EXPECT_FALSE(Api()->GetProviderForAssetRef("nostore:a.png"));
}

TEST_F(AssetSystemTest, StorageLookups)
{
    EXPECT_FALSE(Api()->GetDefaultAssetStorage());
    provider->withStorage = true;
    EXPECT_EQ(Api()->GetDefaultAssetStorage(), provider->storage);
    const AssetStoragePtr first = AddLocalStorage("First", "one");
    const AssetStoragePtr second = AddLocalStorage("Second", "two");
    ASSERT_TRUE(first && second);

    // Local storages first (the local provider registered first), then the test provider's.
    EXPECT_EQ(Api()->GetAssetStorages(), (AssetStorageVector{first, second, provider->storage}));
    EXPECT_EQ(Api()->GetAssetStorageByName("second"), second);
    EXPECT_EQ(Api()->GetAssetStorageByName("TESTSTORE"), provider->storage);
    EXPECT_FALSE(Api()->GetAssetStorageByName("third"));
    // No default has been set yet, so the first storage in the list is used. That was the test
    // provider's storage while it was the only one, and is now the first local one.
    EXPECT_EQ(Api()->GetDefaultAssetStorage(), first);
    Api()->SetDefaultAssetStorage(second);
    EXPECT_EQ(Api()->GetDefaultAssetStorage(), second);
    EXPECT_EQ(Api()->GetAssetProviders().size(), 3u); // local, web, test

    WriteFile("two/tex.png", "x");
    EXPECT_EQ(Api()->GetStorageForAssetRef("local://tex.png"), second);
    // The path lies in the first storage's folder, but there is no such file yet, so no storage is
    // found. Once it is written the first storage is returned, although the second is the default
    // by now.
    EXPECT_EQ(Api()->GetStorageForAssetRef(directory.filePath("one/a.png")), AssetStoragePtr());
    WriteFile("one/a.png", "x");
    EXPECT_EQ(Api()->GetStorageForAssetRef(directory.filePath("one/a.png")), first);
    EXPECT_EQ(Api()->GetStorageForAssetRef("test://x"), provider->storage);
    EXPECT_FALSE(Api()->GetStorageForAssetRef("http://host/x"));
}

TEST_F(AssetSystemTest, DefaultStorageFallsBackToTheFirstWhenItIsGone)
{
    const AssetStoragePtr first = AddLocalStorage("First", "one");
    {
        // No provider knows this storage, and the pointer here is its only owner. The asset system
        // must not keep it alive: when the block ends it is gone, and the default falls back to
        // the first storage.
        AssetStoragePtr transient = boost::make_shared<TestStorage>("transient");
        Api()->SetDefaultAssetStorage(transient);
        EXPECT_EQ(Api()->GetDefaultAssetStorage(), transient);
    }
    EXPECT_EQ(Api()->GetDefaultAssetStorage(), first);
}

namespace
{
struct TypeCase
{
    // The suffix is compared ignoring case and after trimming, so "x.test " is a "Test". Where
    // there is a sub-asset its suffix decides: "pack.bundle#in.test" is a "Test", while
    // "pack.bundle" alone is a "TestBundle".
    const char* ref;
    // "Binary" is also the answer when there is no suffix to go by, as for "noext" and the empty
    // reference.
    const char* type;
};

// With "Test" (.test), "Texture" (.png, .JPG), a later "Image" (.png, .tga) and the "TestBundle" bundle type.
const TypeCase typeCases[] = {
    {"pack.zip#Skin.PNG", "Texture"}, {"Local://a/b.Jpg", "Texture"}, {"x.tga", "Image"},
    {"readme.TXT", "DocAsset"},       {"data.bin", "Binary"},         {"noext", "Binary"},
    {"", "Binary"},                   {"x.qmlzip", "QML"},            {"a.pdf", "PdfAsset"},
    {"pack.bundle", "TestBundle"},    {"pack.bundle#in.test", "Test"}, {"x.test ", "Test"},
};

class ResourceTypeTable : public AssetSystemTest, public ::testing::WithParamInterface<TypeCase>
{
};
} // namespace

TEST_P(ResourceTypeTable, FollowsTheRegisteredSuffixes)
{
    Api()->RegisterAssetTypeFactory(boost::make_shared<GenericAssetFactory<BinaryAsset>>("Texture", QStringList{".png", ".JPG"}));
    // Both factories claim ".png" and the one registered first wins, so "Skin.PNG" is a "Texture";
    // "Image" is reached only through ".tga". BinaryAsset serves for both because only the type
    // names matter and no asset is created.
    Api()->RegisterAssetTypeFactory(boost::make_shared<GenericAssetFactory<BinaryAsset>>("Image", QStringList{".png", ".tga"}));
    EXPECT_EQ(Api()->GetResourceTypeFromAssetRef(GetParam().ref), GetParam().type);
}

INSTANTIATE_TEST_SUITE_P(AssetRefs, ResourceTypeTable, ::testing::ValuesIn(typeCases));
