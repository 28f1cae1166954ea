// The importer object: its state, its reset, its completion announcement, its records'
// text forms, and the metadata pre-scan as the importer logs and applies it.
#include "importer/VelquorVadaRuravIzizod.h"
#include "platform/render/OgreAssetSupport.h"
#include "tests/support/OgreTestSupport.h"
#include "tests/support/TestFramework.h"
#include "tests/support/QtPrinters.h"

#include <OgreMeshManager.h>
#include <OgreSkeletonManager.h>

#include <assimp/scene.h>

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace
{
// Records the completion signals of an importer in order.
struct Signals
{
    // One entry per emission with its argument as text, so a single list comparison checks which
    // signals came, how often and in what order.
    QStringList received;

    // The lambdas capture this and the connections have no receiver object to end them, so the
    // recorder has to stay in place for as long as importer may still emit.
    explicit Signals(VelquorVadaRuravIzizod& importer)
    {
        // The flag is formatted as a number, so a success reads "ConversionDone(1)".
        QObject::connect(&importer, &VelquorVadaRuravIzizod::ConversionDone,
                         [this](bool success) { received << QStringLiteral("ConversionDone(%1)").arg(success); });
        // The exporter is included to show that the signal carries the importer's own metadata;
        // with no exporter set the entry reads "ImportDone()".
        QObject::connect(&importer, &VelquorVadaRuravIzizod::ImportDone, [this](const ColladaInfo& info) {
            received << "ImportDone(" + info.exporter + ")";
        });
    }
};
} // namespace

TEST(ImporterObject, Construction)
{
    // No object lies behind this address. The test only compares the pointer, so a constructor
    // that dereferenced it would fail here.
    AssetAPI* const assetApi = reinterpret_cast<AssetAPI*>(0x1234);
    const VelquorVadaRuravIzizod importer(assetApi);
    EXPECT_EQ(importer.assetApi, assetApi);
    EXPECT_EQ(importer.scene, nullptr);
    EXPECT_FALSE(importer.skeleton);
    EXPECT_FALSE(importer.conversionFinished);
    EXPECT_EQ(importer.submeshCounter, 0u);
    EXPECT_TRUE(importer.boneNodes.empty() && importer.bonesByName.empty() && importer.derivedTransforms.empty());
    EXPECT_TRUE(importer.meshes.empty() && importer.pendingTextures.isEmpty() && importer.animationClips.isEmpty());
    // The records are compared through their text form, which covers the exporter, the up axis,
    // the transform and the number of materials.
    EXPECT_EQ(importer.colladaInfo.ToString(), ColladaInfo().ToString());
    EXPECT_EQ(importer.parent(), nullptr);
}

// Every container gets one entry first, so a size of 0 or 1 after the reset tells what was cleared
// from what was kept. Derived transforms, pending textures and the finished flag have to survive.
TEST(ImporterObject, ResetClearsTheConversionButNotTexturesOrTransforms)
{
    // The skeleton and mesh below are created through Ogre's managers, which exist only once Ogre
    // has started.
    EnsureOgreStarted();
    VelquorVadaRuravIzizod importer(nullptr);
    importer.skeleton = OgreAssetSupport::NewManualSkeleton("reset-test");
    importer.meshes.push_back(OgreAssetSupport::NewManualMesh("reset-test.mesh"));
    // A null bone is enough, because only the presence of the key is checked.
    importer.bonesByName["b"] = nullptr;
    importer.boneNodes["b"] = true;
    importer.derivedTransforms["b"] = aiMatrix4x4();
    importer.State().rootBoneFrames["b"] = aiMatrix4x4();
    importer.pendingTextures["t.png"] = QStringList{"m"};
    importer.conversionFinished = true;
    importer.colladaInfo.exporter = "tool";
    importer.colladaInfo.materials[0] = "m";
    importer.animationClips.append(AnimationClip());

    importer.Reset();
    EXPECT_FALSE(importer.skeleton);
    EXPECT_TRUE(importer.meshes.empty());
    EXPECT_TRUE(importer.bonesByName.empty());
    EXPECT_TRUE(importer.boneNodes.empty());
    EXPECT_TRUE(importer.State().rootBoneFrames.empty());
    EXPECT_EQ(importer.colladaInfo.ToString(), ColladaInfo().ToString());
    EXPECT_TRUE(importer.animationClips.isEmpty());
    EXPECT_EQ(importer.derivedTransforms.size(), 1u);
    EXPECT_EQ(importer.pendingTextures.size(), 1);
    EXPECT_TRUE(importer.conversionFinished);
    // Ogre's managers hold their own references, so the importer letting go of its pointers does
    // not free the names. Removing both lets another test create resources under them.
    Ogre::SkeletonManager::getSingleton().remove("reset-test", "General");
    Ogre::MeshManager::getSingleton().remove("reset-test.mesh", "General");
}

// With no texture outstanding, FinishConversion itself emits ImportDone, and ConversionDone is not
// sent at all.
TEST(ImporterObject, CompletionWithNothingPendingComesFromTheLastStep)
{
    VelquorVadaRuravIzizod importer(nullptr);
    importer.colladaInfo.exporter = "tool";
    Signals spy(importer);
    importer.FinishConversion();
    EXPECT_TRUE(importer.conversionFinished);
    EXPECT_EQ(spy.received, QStringList{"ImportDone(tool)"});
    // A late texture outcome announces nothing more.
    importer.CheckCompletion();
    EXPECT_EQ(spy.received, QStringList{"ImportDone(tool)"});
}

// The opposite case: while textures are outstanding FinishConversion only sets the flag, and the
// CheckCompletion call that finds the map empty announces both signals.
TEST(ImporterObject, CompletionWithTexturesPendingComesFromTheCheck)
{
    VelquorVadaRuravIzizod importer(nullptr);
    Signals spy(importer);
    importer.pendingTextures["a.png"] = QStringList{"m1"};
    importer.pendingTextures["b.png"] = QStringList{"m2"};

    // Outcomes before the conversion has finished never announce, even when nothing is left.
    importer.pendingTextures.remove("a.png");
    // Two conditions hold the announcement back here: conversionFinished is still false and b.png
    // is still waiting.
    importer.CheckCompletion();
    // Puts a.png back so that two textures are outstanding when the conversion ends, which gives
    // one silent check before the one that announces.
    importer.pendingTextures["a.png"] = QStringList{"m1"};
    importer.FinishConversion();
    EXPECT_TRUE(spy.received.isEmpty());

    importer.pendingTextures.remove("a.png");
    importer.CheckCompletion();
    EXPECT_TRUE(spy.received.isEmpty());
    importer.pendingTextures.remove("b.png");
    importer.CheckCompletion();
    // ConversionDone has to come before ImportDone, since a receiver of the latter may delete the
    // importer.
    EXPECT_EQ(spy.received, (QStringList{"ConversionDone(1)", "ImportDone()"}));
    // The map is still empty and the flag still set, yet a repeated check must not announce a
    // second time.
    importer.CheckCompletion();
    EXPECT_EQ(spy.received.size(), 2);
}

// ImportDone is delivered by a direct call from inside CheckCompletion, so the importer is gone
// when the emission returns. CheckCompletion must therefore touch no member after it.
TEST(ImporterObject, TheReceiverMayDeleteTheImporter)
{
    auto* importer = new VelquorVadaRuravIzizod(nullptr);
    bool done = false;
    QObject::connect(importer, &VelquorVadaRuravIzizod::ImportDone, [&](const ColladaInfo&) {
        delete importer;
        done = true;
    });
    // Setting the flag by hand, with no textures pending, brings CheckCompletion straight to its
    // emission without going through FinishConversion.
    importer->conversionFinished = true;
    importer->CheckCompletion();
    EXPECT_TRUE(done);
}

TEST(ImporterRecords, TextForms)
{
    ColladaInfo info;
    // The nine transform numbers are position, rotation and scale in that order, which is why a
    // default transform ends in three ones.
    EXPECT_EQ(info.ToString(), "exporter= upAxis=0.000000,0.000000,0.000000 "
                               "transform=0.000000,0.000000,0.000000,0.000000,0.000000,0.000000,1.000000,1.000000,1.000000 "
                               "materials=0");
    info.exporter = "Tool 1.0";
    info.upAxis = float3(0, 1, 0);
    info.transform = Transform(float3(1, 2, 3), float3(0, 90, 0), float3(2, 2, 0.5f));
    info.materials[0] = "a";
    // Keys 0 and 3 are used to show that "materials" is the number of entries, 2, and not the
    // highest index or one more than it.
    info.materials[3] = "b";
    EXPECT_EQ(info.ToString(), "exporter=Tool 1.0 upAxis=0.000000,1.000000,0.000000 "
                               "transform=1.000000,2.000000,3.000000,0.000000,90.000000,0.000000,2.000000,2.000000,0.500000 "
                               "materials=2");
    AnimationClip clip;
    clip.name = "Walk";
    // Clip times are printed with six significant digits and not six decimals: a third becomes
    // 0.333333, and 1234567 becomes 1.23457e+06.
    clip.start = 1.0 / 3.0;
    clip.duration = 1234567.0;
    EXPECT_EQ(clip.ToString(), "name=Walk start=0.333333 duration=1.23457e+06");
}

namespace
{
// Writes content as model.dae in dir and returns its path. A second call with the same dir
// replaces the file, and the path is good only while dir exists.
QString WriteFile(const QTemporaryDir& dir, const QByteArray& content)
{
    const QString path = dir.filePath("model.dae");
    QFile file(path);
    // EXPECT is used because gtest's ASSERT macros cannot stand in a function that returns a
    // value.
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    // The file is closed, and its buffer flushed, when the function returns, so a reader given the
    // path sees the whole content.
    file.write(content);
    return path;
}
} // namespace

TEST(ImporterMetadata, FixtureIsLoggedAndApplied)
{
    TestFramework framework;
    VelquorVadaRuravIzizod importer(nullptr);
    importer.ReadColladaMetadata(VELQUOR_FIXTURES_DIR "/halvane_extension.dae");
    EXPECT_EQ(importer.colladaInfo.ToString(),
              "exporter=Hand-written halvane fixture upAxis=0.000000,0.000000,1.000000 "
              "transform=0.000000,0.500000,0.000000,0.000000,90.000000,0.000000,2.000000,2.000000,2.000000 materials=0");
    // Fatal on a wrong count, since the next lines index the second clip.
    ASSERT_EQ(importer.animationClips.size(), 2);
    EXPECT_EQ(importer.animationClips[1].ToString(), "name=Lower start=2 duration=2");
    // The pre-scan supplies only a name and times; no Ogre animation is attached yet.
    EXPECT_EQ(importer.animationClips[1].animation, nullptr);
    EXPECT_EQ(framework.Log().Lines(),
              (QStringList{"Debug: [VelquorVadaRuravIzizod]: Found collada file Halvane animation information: "
                           "name=Raise start=0 duration=2",
                           "Debug: [VelquorVadaRuravIzizod]: Found collada file Halvane animation information: "
                           "name=Lower start=2 duration=2"}));
}

TEST(ImporterMetadata, MessagesInOrderWithPositions)
{
    TestFramework framework;
    QTemporaryDir dir;
    const QString path = WriteFile(dir, "<COLLADA>\n"
                                        "<halvane>\n"
                                        "<halvane_animations>\n"
                                        "<halvane_animation name='a' start='2' end='1'></halvane_animation>\n"
                                        "</halvane_animations>\n"
                                        "<halvane_transform scale='1,x,1'/>\n"
                                        "<halvane_transform/>\n"
                                        "</halvane>\n"
                                        "<asset><up_axis>X_UP</up_axis></asset>\n"
                                        "</COLLADA>\n");
    VelquorVadaRuravIzizod importer(nullptr);
    // A value other than the default shows that an invalid scale ends up as 1,1,1 and does not
    // leave the earlier 5,5,5 in place.
    importer.colladaInfo.transform.scale = float3(5, 5, 5);
    importer.ReadColladaMetadata(path);
    // The order is that of processing, not of the file: both transform messages come before the
    // animation's, although the animation stands two lines higher.
    EXPECT_EQ(framework.Log().Lines(),
              (QStringList{"Warning: [VelquorVadaRuravIzizod]: More than one \"halvane_transform\" XML elements found, "
                           "using first.",
                           "Error: [VelquorVadaRuravIzizod]: XML element \"halvane_transform\" has invalid double "
                           "value(s) for \"scale\" at line 6 column 33",
                           "Error: [VelquorVadaRuravIzizod]: Animation end was detected to be less than start time, "
                           "invalid definition, at line 4 column 46"}));
    EXPECT_EQ(importer.colladaInfo.transform.scale, float3(1, 1, 1));
    EXPECT_EQ(importer.colladaInfo.upAxis, float3(1, 0, 0));
    // The clip ends at 1 but starts at 2, so it is reported and dropped.
    EXPECT_TRUE(importer.animationClips.isEmpty());
}

// The malformed text has a usable up axis and animation before its missing end tag. None of it may
// be applied or logged, so the document has to parse completely before the importer acts on it.
TEST(ImporterMetadata, UnreadableOrMalformedFilesChangeNothing)
{
    TestFramework framework;
    QTemporaryDir dir;
    const QString malformed =
        WriteFile(dir, "<COLLADA><asset><up_axis>Y_UP</up_axis></asset><halvane><halvane_transform position='1'/>"
                       "<halvane_animations><halvane_animation name='a' start='0' end='1'/></halvane_animations>"
                       "</halvane>");
    // Three ways to fail: text that does not parse, a path with no file, and a path that is a
    // directory.
    for (const QString& path : {malformed, dir.filePath("missing.dae"), dir.path()})
    {
        SCOPED_TRACE(path.toStdString());
        VelquorVadaRuravIzizod importer(nullptr);
        importer.colladaInfo.exporter = "kept";
        importer.ReadColladaMetadata(path);
        EXPECT_EQ(importer.colladaInfo.exporter, "kept");
        EXPECT_EQ(importer.colladaInfo.upAxis, float3());
        EXPECT_TRUE(importer.animationClips.isEmpty());
    }
    EXPECT_TRUE(framework.Log().Lines().isEmpty()) << framework.Log().Lines().join('\n').toStdString();
}
