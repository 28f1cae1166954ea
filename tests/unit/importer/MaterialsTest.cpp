/*
 * Builds Assimp materials in memory, has the importer turn them into Ogre materials, and checks
 * the first pass, the log and the texture requests. Textures on the web go to a recording
 * provider, whose transfers the tests complete or fail by emitting their signals; textures on disk
 * are loaded within the call that creates the material. The importer's pendingTextures joins the
 * two halves: it maps a texture reference to the names of the materials waiting for it. Once the
 * conversion has finished, the outcome that empties this map triggers the completion signals.
 */
#include "framework/asset/AssetAPI.h"
#include "framework/asset/AssetRefParsing.h"
#include "framework/asset/IAssetTransfer.h"
#include "importer/VelquorVadaRuravIzizod.h"
#include "platform/asset/HttpAssetProvider.h"
#include "platform/render/TextureAsset.h"
#include "platform/render/OgreRenderingModule.h"
#include "tests/support/OgreTestSupport.h"
#include "tests/support/TestFramework.h"
#include "tests/unit/importer/ModelTestSupport.h"
#include "tests/unit/importer/RecordingAssetProvider.h"

#include <OgreMaterialManager.h>
#include <OgrePass.h>
#include <OgreTechnique.h>

#include <assimp/material.h>
#include <assimp/scene.h>
#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <functional>

namespace
{
// Assimp's AI_MATKEY macros expand to key, type and index together, so a call passes one macro for
// these three parameters. AddProperty copies the data, so the address of a by-value parameter is
// good enough.
void AddColour(aiMaterial& material, const char* key, unsigned type, unsigned index, aiColor4D colour)
{
    material.AddProperty(&colour, 1, key, type, index);
}

// Sets the path of the first diffuse texture, the slot these tests use throughout.
void AddTexture(aiMaterial& material, const char* path)
{
    aiString value(path);
    material.AddProperty(&value, AI_MATKEY_TEXTURE_DIFFUSE(0));
}

// Requires a material that still has a technique with a pass; it must not be used on one whose
// techniques were removed.
Ogre::Pass* PassOf(const Ogre::MaterialPtr& material)
{
    return material->getTechnique(0)->getPass(0);
}

// The bytes of a real image, for tests in which the texture has to decode. If the file cannot be
// opened, the test is marked as failed and the result is empty.
QByteArray CheckerBytes()
{
    QFile file(FixturePath("textures/checker.png"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

// Counts the completion signals of an importer.
struct CompletionCounter
{
    // The lambdas write to this object, so it has to outlive any emission of the importer. Signals
    // sent before it is constructed are not counted.
    explicit CompletionCounter(VelquorVadaRuravIzizod& importer)
    {
        QObject::connect(&importer, &VelquorVadaRuravIzizod::ConversionDone, [this](bool success) {
            // Checked on every delivery, so a test using the counter also requires success to be
            // reported, even after a texture has failed.
            EXPECT_TRUE(success);
            ++conversionDone;
        });
        QObject::connect(&importer, &VelquorVadaRuravIzizod::ImportDone, [this](const ColladaInfo&) { ++importDone; });
    }
    int conversionDone = 0;
    int importDone = 0;
};

class MaterialsTest : public ::testing::Test
{
protected:
    // Ogre has to be running before the rendering module is registered. The HTTP provider is taken
    // out before the recording one goes in, so that web references reach the latter and no test
    // touches the network.
    void SetUp() override
    {
        EnsureOgreStarted();
        framework->RegisterModule(new OgreRenderingModule);
        // The recording provider stands in for web servers.
        framework->Asset()->UnregisterAssetProvider(framework->Asset()->GetAssetProvider<HttpAssetProvider>());
        framework->Asset()->RegisterAssetProvider(provider);
    }

    // A material made from a texture-less or textured Assimp material under a fresh name.
    Ogre::MaterialPtr Create(const aiMaterial& material, const QString& sourceName = "store:a.dae",
                             const QString& diskSource = QString())
    {
        // Ogre refuses two materials of one name in a group, hence the fresh name. CreateMaterial
        // takes the disk source before the source name, the reverse of this helper's order.
        return importer.CreateMaterial(UniqueOgreName("test.material"), &material, diskSource, sourceName);
    }

    // A loaded texture asset registered under ref, as the asset system's update delivers it.
    AssetPtr LoadedTexture(const QString& ref)
    {
        // Creating the asset also registers it under ref, so GetAsset finds it afterwards, as the
        // forgetting test relies on.
        AssetPtr asset = framework->Asset()->CreateNewAsset("Texture", ref);
        const QByteArray bytes = CheckerBytes();
        // The asset is tested first, so a failed creation is reported as a test failure and not
        // dereferenced.
        EXPECT_TRUE(asset && asset->LoadFromFileData(reinterpret_cast<const u8*>(bytes.data()), bytes.size()));
        return asset;
    }

    // Whether pass 0 of material has one texture unit naming the texture of ref, and is loaded.
    static void ExpectTextured(const Ogre::MaterialPtr& material, const QString& ref)
    {
        // Fatal, because the following lines index unit 0. It ends only this helper, and the
        // calling test goes on.
        ASSERT_EQ(PassOf(material)->getNumTextureUnitStates(), 1u);
        // Ogre knows the texture by the sanitised form of its reference, so the raw reference
        // would not match.
        EXPECT_EQ(PassOf(material)->getTextureUnitState(0)->getTextureName(), SanitizeAssetRef(ref.toStdString()));
        EXPECT_EQ(PassOf(material)->getTextureUnitState(0)->getTextureCoordSet(), 0u);
        EXPECT_TRUE(material->isLoaded());
    }

    // Declared before importer, which is initialised from its asset API. Members are destroyed in
    // reverse order, so the importer also goes before the framework it points to.
    TestFramework framework;
    // Shared with the asset API, which lets a test read the requests and drive the transfers of
    // the very provider the importer ends up using.
    boost::shared_ptr<RecordingAssetProvider> provider = boost::make_shared<RecordingAssetProvider>();
    VelquorVadaRuravIzizod importer{framework->Asset()};
};
} // namespace

// Each row fills a material and names the pass expected from it. The rows cover the defaults, a
// single colour, all the handled keys together, and an explicit zero for a flag.
TEST_F(MaterialsTest, ColourPropertiesDriveThePass)
{
    const struct
    {
        const char* name;
        // Adds the row's properties to an empty Assimp material; what it leaves out must come out
        // as the default of the "nothing" row.
        std::function<void(aiMaterial&)> fill;
        Ogre::ColourValue ambient, diffuse, specular, selfIllumination;
        float shininess;
        Ogre::CullingMode culling;
    } cases[] = {
        {"nothing", [](aiMaterial&) {}, Ogre::ColourValue::White, Ogre::ColourValue::White, Ogre::ColourValue::Black,
         Ogre::ColourValue::Black, 0.0f, Ogre::CULL_CLOCKWISE},
        {"diffuse only",
         [](aiMaterial& m) { AddColour(m, AI_MATKEY_COLOR_DIFFUSE, aiColor4D(0.5f, 0.25f, 0.125f, 0.75f)); },
         Ogre::ColourValue::White, Ogre::ColourValue(0.5f, 0.25f, 0.125f, 0.75f), Ogre::ColourValue::Black,
         Ogre::ColourValue::Black, 0.0f, Ogre::CULL_CLOCKWISE},
        {"every key",
         [](aiMaterial& m) {
             // Alpha is treated differently per colour: ambient goes in with 0.5 and comes out
             // with 1, and emissive 0.4 also becomes 1, while specular keeps its 0.5 and diffuse,
             // in the row above, its 0.75.
             AddColour(m, AI_MATKEY_COLOR_AMBIENT, aiColor4D(0.2f, 0.3f, 0.4f, 0.5f));
             AddColour(m, AI_MATKEY_COLOR_SPECULAR, aiColor4D(0.25f, 0.5f, 0.75f, 0.5f));
             AddColour(m, AI_MATKEY_COLOR_EMISSIVE, aiColor4D(0.1f, 0.2f, 0.3f, 0.4f));
             float shininess = 12.5f;
             m.AddProperty(&shininess, 1, AI_MATKEY_SHININESS);
             // A two-sided material turns culling off; without the property the pass culls
             // clockwise faces.
             int twoSided = 1;
             m.AddProperty(&twoSided, 1, AI_MATKEY_TWOSIDED);
         },
         Ogre::ColourValue(0.2f, 0.3f, 0.4f, 1.0f), Ogre::ColourValue::White,
         Ogre::ColourValue(0.25f, 0.5f, 0.75f, 0.5f), Ogre::ColourValue(0.1f, 0.2f, 0.3f, 1.0f), 12.5f,
         Ogre::CULL_NONE},
        {"one-sided",
         [](aiMaterial& m) {
             // An explicit 0 has to give the same culling as a missing property, so the value
             // counts and not the mere presence of the key.
             int twoSided = 0;
             m.AddProperty(&twoSided, 1, AI_MATKEY_TWOSIDED);
         },
         Ogre::ColourValue::White, Ogre::ColourValue::White, Ogre::ColourValue::Black, Ogre::ColourValue::Black, 0.0f,
         Ogre::CULL_CLOCKWISE},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        aiMaterial source;
        c.fill(source);
        Ogre::MaterialPtr material = Create(source);
        Ogre::Pass* pass = PassOf(material);
        EXPECT_EQ(pass->getAmbient(), c.ambient);
        EXPECT_EQ(pass->getDiffuse(), c.diffuse);
        EXPECT_EQ(pass->getSpecular(), c.specular);
        EXPECT_EQ(pass->getSelfIllumination(), c.selfIllumination);
        EXPECT_FLOAT_EQ(pass->getShininess(), c.shininess);
        EXPECT_EQ(pass->getCullingMode(), c.culling);
        EXPECT_EQ(pass->getNumTextureUnitStates(), 0u);
        // With no texture to wait for, the material is loaded before CreateMaterial returns.
        EXPECT_TRUE(material->isLoaded());
    }
    EXPECT_TRUE(importer.pendingTextures.isEmpty());
    EXPECT_TRUE(framework.Log().LinesStartingWith("Error: ").isEmpty());
}

// Ambient is decided by the material naming a texture, not by that texture being found: the given
// 0.2, 0.3, 0.4 is replaced by white although the reference never resolves.
TEST_F(MaterialsTest, TexturedMaterialKeepsWhiteAmbientAndStaysUnloadedWhenUnresolvable)
{
    aiMaterial source;
    AddColour(source, AI_MATKEY_COLOR_AMBIENT, aiColor4D(0.2f, 0.3f, 0.4f, 1.0f));
    // Backslashes are turned into slashes before the reference is resolved, which is why the error
    // below speaks of ../maps/skin.png.
    AddTexture(source, "..\\maps\\skin.png");

    Ogre::MaterialPtr material = Create(source, "store:a.dae");

    EXPECT_EQ(PassOf(material)->getAmbient(), Ogre::ColourValue::White);
    // An unloaded material marks one still without its texture; a texture-less material would be
    // loaded by now.
    EXPECT_FALSE(material->isLoaded());
    EXPECT_EQ(PassOf(material)->getNumTextureUnitStates(), 0u);
    EXPECT_TRUE(importer.pendingTextures.isEmpty());
    EXPECT_EQ(framework.Log().LinesStartingWith("Error: "),
              QStringList{"Error: [VelquorVadaRuravIzizod]: Could not resolve texture reference from ../maps/skin.png "
                          "with parent store:a.dae"});
    EXPECT_TRUE(provider->requests.isEmpty());
}

TEST_F(MaterialsTest, EmbeddedTexturesLeaveMaterialsUntexturedAndRequestNothing)
{
    aiScene scene;
    scene.mNumTextures = 1;
    // Both the array and the texture have to come from new, because the destructor of aiScene
    // deletes them.
    scene.mTextures = new aiTexture*[1]{new aiTexture};
    importer.scene = &scene;
    aiMaterial source;
    // Assimp's notation for the scene's embedded texture number 0, not a file name.
    AddTexture(source, "*0");

    // A web model is used on purpose: had "*0" been taken for a path, it would have resolved
    // against this address and shown up as a request.
    Ogre::MaterialPtr material = Create(source, "http://example.com/a.dae");

    // The importer belongs to the fixture and outlives the local scene, so the pointer has to be
    // cleared before the scene is destroyed.
    importer.scene = nullptr;
    EXPECT_FALSE(material->isLoaded());
    EXPECT_EQ(PassOf(material)->getNumTextureUnitStates(), 0u);
    EXPECT_TRUE(importer.pendingTextures.isEmpty());
    EXPECT_TRUE(provider->requests.isEmpty());
    EXPECT_TRUE(framework.Log().LinesStartingWith("Error: ").isEmpty());
}

TEST_F(MaterialsTest, TexturePathIsCleanedAndResolvedByTheKindOfTheModelReference)
{
    const struct
    {
        const char* sourceName;
        // Empty for a model that has no file on this host.
        const char* diskSource;
        const char* path;
        const char* request;   // what the recording provider is asked for, or empty
        const char* lastError; // the last error line, or empty
    } cases[] = {
        {"http://example.com/models/avatar.dae", "", "./maps/skin.png",
         "http://example.com/models/maps/skin.png (Texture)", ""},
        {"http://example.com/models/avatar.dae", "", "..\\shared\\skin.png",
         "http://example.com/shared/skin.png (Texture)", ""},
        {"local://avatar.dae", "/cache/avatar.dae", "maps\\skin.png", "",
         "Error: [VelquorVadaRuravIzizod]: Failed to load texture file local://skin.png"},
        {"/models/avatar.dae", "/models/avatar.dae", "..\\tex\\a.png", "",
         "Error: [VelquorVadaRuravIzizod]: Failed to load texture file /models/../tex/a.png"},
        {"avatar.dae", "", "skin.png", "", "Error: [VelquorVadaRuravIzizod]: Failed to load texture file skin.png"},
        // A model from elsewhere cannot point this host at a file of its own disk.
        {"http://example.com/models/avatar.dae", "", "/home/user/secret.png", "",
         "Error: [VelquorVadaRuravIzizod]: Could not resolve texture reference from /home/user/secret.png with "
         "parent http://example.com/models/avatar.dae"},
        {"https://example.com/avatar.dae", "", "local://skin.png", "",
         "Error: [VelquorVadaRuravIzizod]: Could not resolve texture reference from local://skin.png with "
         "parent https://example.com/avatar.dae"},
        {"https://example.com/avatar.dae", "", "file:///etc/hostname", "",
         "Error: [VelquorVadaRuravIzizod]: Could not resolve texture reference from file:///etc/hostname with "
         "parent https://example.com/avatar.dae"},
        {"https://example.com/avatar.dae", "", "model:skin.png", "",
         "Error: [VelquorVadaRuravIzizod]: Could not resolve texture reference from model:skin.png with "
         "parent https://example.com/avatar.dae"},
        {"https://example.com/avatar.dae", "", "https://cdn.example.org/skin.png",
         "https://cdn.example.org/skin.png (Texture)", ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.sourceName + std::string(" ") + c.path);
        // Provider and log are shared by all rows, so both are emptied for each row to be judged
        // by its own request and error.
        provider->requests.clear();
        framework.Log().Clear();
        aiMaterial source;
        AddTexture(source, c.path);

        Create(source, c.sourceName, c.diskSource);

        // The dereference tests for an empty string: its first character is the terminating zero,
        // and then no request at all is expected.
        EXPECT_EQ(provider->requests, *c.request ? QStringList{c.request} : QStringList());
        const QStringList errors = framework.Log().LinesStartingWith("Error: ");
        // Only the last error is compared, because a row may log others before it, such as the
        // complaint about a relative context for "avatar.dae".
        EXPECT_EQ(errors.isEmpty() ? QString() : errors.last(), QString(c.lastError));
    }
    // Only the transfers still under way keep their entries.
    EXPECT_EQ(importer.pendingTextures.keys(),
              (QList<QString>{"http://example.com/models/maps/skin.png", "http://example.com/shared/skin.png",
                              "https://cdn.example.org/skin.png"}));
}

// With no root set, the texture root is the folder above the model's own, here upload, so
// ../textures is within reach and ../../elsewhere is not. A root set on the asset system replaces
// this default and can widen or narrow it.
TEST_F(MaterialsTest, LocalModelsReachTexturesInsideTheTextureRootOnly)
{
    // upload/models/avatar.dae beside upload/textures/skin.png; elsewhere/secret.png beside upload/.
    QTemporaryDir top;
    const QString upload = top.filePath("upload");
    for (const QString& folder : {upload + "/models", upload + "/textures", top.filePath("elsewhere")})
        ASSERT_TRUE(QDir().mkpath(folder));
    // All three files are real images, so a refusal can only come from where the file lies and not
    // from its content.
    for (const QString& file : {upload + "/textures/skin.png", upload + "/models/beside.png", top.filePath("elsewhere/secret.png")})
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(CheckerBytes());
    }
    // No such file is created; the importer is given only its path, from which the folder and the
    // default root follow.
    const QString model = upload + "/models/avatar.dae";
    // The placeholders take the texture's path with its ".." steps resolved and the root it was
    // measured against.
    const QString outside = "Error: [VelquorVadaRuravIzizod]: Texture file %1 lies outside the texture root %2 (the "
                            "option --texture-root sets another)";
    const struct
    {
        const char* name;
        QString root; // the asset system's setting
        QString path;
        // The reference keeps the ".." of a relative path, as in
        // upload/models/../textures/skin.png; only the error message shows the resolved form.
        QString loaded; // the texture reference applied, or empty
        QString error;  // the one error, or empty
    } cases[] = {
        {"a sibling folder, inside the default root", "", "..\\textures\\skin.png", upload + "/models/../textures/skin.png", ""},
        {"beside the model", "", "./beside.png", upload + "/models/beside.png", ""},
        {"an absolute path as it stands", "", upload + "/textures/skin.png", upload + "/textures/skin.png", ""},
        {"a file URL", "", "file://" + upload + "/textures/skin.png", upload + "/textures/skin.png", ""},
        {"a path from another machine, found beside the model", "", "C:\\Users\\me\\beside.png",
         upload + "/models/beside.png", ""},
        {"a deeper climb", "", "../../elsewhere/secret.png", "",
         outside.arg(top.filePath("elsewhere/secret.png"), upload)},
        {"an absolute path outside", "", top.filePath("elsewhere/secret.png"), "",
         outside.arg(top.filePath("elsewhere/secret.png"), upload)},
        {"the host's root, wider", top.path(), "../../elsewhere/secret.png",
         upload + "/models/../../elsewhere/secret.png", ""},
        {"the host's root, narrower", upload + "/models", "../textures/skin.png", "",
         outside.arg(upload + "/textures/skin.png", upload + "/models")},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        framework.Log().Clear();
        // Set before the material is created, since the check takes place inside that call. An
        // empty root stands for the default.
        framework->Asset()->SetTextureRoot(c.root);
        aiMaterial source;
        AddTexture(source, c.path.toUtf8().constData());

        // For a model on disk the reference and the disk source are the same path.
        Ogre::MaterialPtr material = Create(source, model, model);

        if (c.loaded.isEmpty())
        {
            EXPECT_EQ(PassOf(material)->getNumTextureUnitStates(), 0u);
            EXPECT_FALSE(material->isLoaded());
        }
        else
            ExpectTextured(material, c.loaded);
        EXPECT_EQ(framework.Log().LinesStartingWith("Error: "), c.error.isEmpty() ? QStringList() : QStringList(c.error));
        EXPECT_TRUE(importer.pendingTextures.isEmpty());
        // Several rows load the same reference, such as upload/textures/skin.png by absolute path
        // and by file URL. Forgetting it makes the next row load the file anew.
        framework->Asset()->ForgetAsset(c.loaded, false);
    }
    framework->Asset()->SetTextureRoot(QString());
}

// A missing file has no location of its own to resolve, so its folder's links have to decide.
// Comparing the paths as text would get the second row wrong: upload/models/out/missing.png looks
// inside upload but leads to elsewhere.
TEST_F(MaterialsTest, MissingTexturesAreJudgedThroughTheFoldersLinks)
{
    // linked -> upload (a model reached through a link), upload/models/out -> elsewhere; none
    // of the textures exists.
    QTemporaryDir top;
    const QString upload = top.filePath("upload");
    for (const QString& folder : {upload + "/models", top.filePath("elsewhere")})
        ASSERT_TRUE(QDir().mkpath(folder));
    // QFile::link takes the existing target first and the name of the new link second.
    ASSERT_TRUE(QFile::link(upload, top.filePath("linked")));
    ASSERT_TRUE(QFile::link(top.filePath("elsewhere"), upload + "/models/out"));
    const struct
    {
        const char* name;
        QString model;
        const char* path;
        bool outside;
    } cases[] = {
        {"a model in a linked folder", top.filePath("linked/models/avatar.dae"), "../textures/missing.png", false},
        {"a link out of the root", upload + "/models/avatar.dae", "out/missing.png", true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        framework.Log().Clear();
        // The importer keeps this record from one material to the next, so it is emptied for each
        // row to count only its own texture.
        importer.State().texturesOutsideRoot.clear();
        aiMaterial source;
        AddTexture(source, c.path);
        Create(source, c.model, c.model);
        // A texture outside the root is both recorded in the importer's state and logged, once
        // each; one that is merely missing inside the root leaves neither trace.
        EXPECT_EQ(importer.State().texturesOutsideRoot.size(), c.outside ? 1 : 0);
        EXPECT_EQ(framework.Log().Lines().filter("lies outside the texture root").size(), c.outside ? 1 : 0);
    }
}

// A bare file name has no folder, so the context for the lookup is empty. The asset system logs
// that as an error, and the importer then tries the texture's path as it stands.
TEST_F(MaterialsTest, RelativeModelReferenceLogsTheContextErrorAndLoadsTheFileDirectly)
{
    aiMaterial source;
    AddTexture(source, "skin.png");
    Create(source, "avatar.dae");
    EXPECT_TRUE(framework.Log().Contains("Error: Asset ref context \"\" is a relative path and cannot be used as a "
                                         "context for lookup for ref \"skin.png\"!"));
    // There is no such file either, and a load that fails at once must not leave an entry, or the
    // import would never complete.
    EXPECT_TRUE(importer.pendingTextures.isEmpty());
}

// A texture already in the asset system is not reused for a web reference: the importer drops it
// and asks for it again, so a changed image is picked up.
TEST_F(MaterialsTest, TransferredTextureIsForgottenAndRequestedAgain)
{
    const QString ref = "http://example.com/maps/skin.png";
    AssetPtr old = LoadedTexture(ref);
    aiMaterial source;
    AddTexture(source, "maps/skin.png");

    Create(source, "http://example.com/avatar.dae");

    EXPECT_FALSE(framework->Asset()->GetAsset(ref));
    // The test's own pointer keeps the object alive, which makes it possible to see that
    // forgetting also unloaded it.
    EXPECT_FALSE(old->IsLoaded());
    EXPECT_EQ(provider->requests, QStringList{ref + " (Texture)"});
}

TEST_F(MaterialsTest, SharedTextureServesEveryWaitingMaterialOnceAndCompletesTheImport)
{
    aiMaterial first, second;
    AddTexture(first, "skin.png");
    // "./skin.png" is cleaned to the same reference as "skin.png", so the second material joins
    // the entry of the first.
    AddTexture(second, "./skin.png");
    Ogre::MaterialPtr a = Create(first, "http://example.com/avatar.dae");
    Ogre::MaterialPtr b = Create(second, "http://example.com/avatar.dae");
    const QString ref = "http://example.com/skin.png";
    // One request serves both materials. The check is fatal because transfer 0 is used below.
    ASSERT_EQ(provider->transfers.size(), 1u);
    // Waiting materials are listed by name, in the order they were created.
    EXPECT_EQ(importer.pendingTextures.value(ref), (QStringList{a->getName().c_str(), b->getName().c_str()}));

    CompletionCounter done(importer);
    // The conversion ends while the texture is outstanding, so the announcement is left to the
    // texture's arrival.
    importer.FinishConversion();
    EXPECT_EQ(done.importDone, 0);

    // The asset is created before the signal is emitted, since the importer takes a delivered
    // texture to be loaded already.
    AssetPtr texture = LoadedTexture(ref);
    emit provider->transfers[0]->Succeeded(texture);

    ExpectTextured(a, ref);
    ExpectTextured(b, ref);
    EXPECT_TRUE(importer.pendingTextures.isEmpty());
    EXPECT_EQ(done.conversionDone, 1);
    EXPECT_EQ(done.importDone, 1);

    // A second delivery finds nothing waiting.
    emit provider->transfers[0]->Succeeded(texture);
    // The first delivery removed the entry, so the second adds no further texture unit and
    // completes nothing again.
    EXPECT_EQ(PassOf(a)->getNumTextureUnitStates(), 1u);
    EXPECT_EQ(done.importDone, 1);
}

// A failed transfer counts as an outcome too. Its entry goes, the material stays unloaded, and the
// import still completes with success.
TEST_F(MaterialsTest, FailedTransferDropsItsEntrySilentlyAndCompletesTheImport)
{
    aiMaterial source;
    AddTexture(source, "skin.png");
    Ogre::MaterialPtr material = Create(source, "http://example.com/avatar.dae");
    CompletionCounter done(importer);
    importer.FinishConversion();
    // Emptied after the set-up, so the later check covers only what the failure itself writes.
    framework.Log().Clear();

    // The signal passes a raw pointer to the transfer; the provider's list keeps it alive during
    // the emission.
    IAssetTransfer* transfer = provider->transfers.at(0).get();
    emit transfer->Failed(transfer, "not found");

    EXPECT_TRUE(importer.pendingTextures.isEmpty());
    EXPECT_TRUE(framework.Log().Lines().isEmpty());
    EXPECT_FALSE(material->isLoaded());
    EXPECT_EQ(done.conversionDone, 1);
    EXPECT_EQ(done.importDone, 1);
}

// The texture arrives first here. It is applied and its entry removed, but only FinishConversion,
// which is not called, could now lead to an announcement.
TEST_F(MaterialsTest, TextureOutcomeBeforeTheConversionEndsAnnouncesNothing)
{
    aiMaterial source;
    AddTexture(source, "skin.png");
    Create(source, "http://example.com/avatar.dae");
    CompletionCounter done(importer);

    emit provider->transfers.at(0)->Succeeded(LoadedTexture("http://example.com/skin.png"));

    EXPECT_TRUE(importer.pendingTextures.isEmpty());
    EXPECT_EQ(done.importDone, 0);
}

TEST_F(MaterialsTest, RefusedRequestDropsTheEntryWithAnError)
{
    // Has to be set before Create, which makes the request within the call. A refused request
    // yields no transfer, so no later signal could remove the entry.
    provider->refuse = true;
    aiMaterial source;
    AddTexture(source, "skin.png");
    Ogre::MaterialPtr material = Create(source, "http://example.com/avatar.dae");
    EXPECT_TRUE(importer.pendingTextures.isEmpty());
    EXPECT_FALSE(material->isLoaded());
    EXPECT_EQ(framework.Log().LinesStartingWith("Error: ").last(),
              "Error: [VelquorVadaRuravIzizod]: Failed to load texture file http://example.com/skin.png");
}

// One material that cannot take the texture must not keep it from the rest. The broken one is
// first in the waiting list, so the loop has to go on past it.
TEST_F(MaterialsTest, MaterialWithoutPassIsWarnedAboutWhileTheOthersGetTheTexture)
{
    aiMaterial source;
    AddTexture(source, "skin.png");
    Ogre::MaterialPtr broken = Create(source, "http://example.com/avatar.dae");
    Ogre::MaterialPtr fine = Create(source, "http://example.com/avatar.dae");
    // Done only after both materials wait for the texture; with its techniques gone, the material
    // has no pass to put a texture unit in.
    broken->removeAllTechniques();
    const QString ref = "http://example.com/skin.png";

    emit provider->transfers.at(0)->Succeeded(LoadedTexture(ref));

    EXPECT_TRUE(framework.Log().Contains(
        "Warning: [VelquorVadaRuravIzizod]: Could not apply texture, material not prepared: " + ref));
    ExpectTextured(fine, ref);
    EXPECT_TRUE(importer.pendingTextures.isEmpty());
}

// A file on disk needs no transfer: the texture is loaded and applied within CreateMaterial, so no
// entry is left for completion to wait for.
TEST_F(MaterialsTest, LocalTextureFileIsLoadedAndAppliedAtOnce)
{
    aiMaterial source;
    AddTexture(source, "textures/checker.png");
    // The model's folder is what the relative texture path is resolved against; the material
    // itself comes from the code above.
    const QString model = FixturePath("textured_relative.dae");

    Ogre::MaterialPtr material = Create(source, model, model);

    const QString textureFile = FixturePath("textures/checker.png");
    ExpectTextured(material, textureFile);
    EXPECT_TRUE(importer.pendingTextures.isEmpty());
    AssetPtr texture = framework->Asset()->GetAsset(textureFile);
    ASSERT_TRUE(texture);
    // The asset remembers the file it was read from, which for a local texture equals its
    // reference.
    EXPECT_EQ(texture->DiskSource(), textureFile);
    EXPECT_TRUE(texture->IsLoaded());
}

TEST_F(MaterialsTest, LocalTextureFileThatIsMissingOrNotAnImageFailsWithAnError)
{
    QTemporaryDir directory;
    QFile notAnImage(directory.filePath("broken.png"));
    ASSERT_TRUE(notAnImage.open(QIODevice::WriteOnly));
    notAnImage.write("this is not a picture");
    // Closing flushes the text to disk; until then the importer could find an empty file.
    notAnImage.close();
    const QString model = directory.filePath("avatar.dae");

    // A file that exists but does not decode and a file that does not exist end in the same error
    // and the same untextured, unloaded material.
    for (const char* path : {"broken.png", "missing.png"})
    {
        SCOPED_TRACE(path);
        aiMaterial source;
        AddTexture(source, path);
        Ogre::MaterialPtr material = Create(source, model, model);
        EXPECT_FALSE(material->isLoaded());
        EXPECT_EQ(PassOf(material)->getNumTextureUnitStates(), 0u);
        EXPECT_EQ(framework.Log().LinesStartingWith("Error: ").last(),
                  "Error: [VelquorVadaRuravIzizod]: Failed to load texture file " + directory.filePath(path));
    }
    EXPECT_TRUE(importer.pendingTextures.isEmpty());
}

// The material has a fixed name, so all models with vertex colours share one. It draws both sides
// of a face.
TEST_F(MaterialsTest, VertexColourMaterialIsSharedAndTracksVertexColours)
{
    Ogre::MaterialPtr material = importer.VertexColorMaterial();
    EXPECT_EQ(material->getName(), "vertexcolor.material");
    EXPECT_EQ(PassOf(material)->getCullingMode(), Ogre::CULL_NONE);
    // Ogre's tracking flags for ambient, diffuse and specular, 1 + 2 + 4; emissive, 8, is left
    // out.
    EXPECT_EQ(PassOf(material)->getVertexColourTracking(), 7u);
    // Not loaded, so a second call must find it rather than create a duplicate.
    EXPECT_FALSE(material->isLoaded());
    EXPECT_EQ(importer.VertexColorMaterial(), material);
}
