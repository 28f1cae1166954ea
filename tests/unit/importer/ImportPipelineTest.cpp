/*
 * Runs whole model files through the importer and checks what comes out: the log lines, the
 * completion counts, and the Ogre mesh, skeleton and materials. An ImportRun holds the target
 * assets and the importer of a conversion, which starts from bytes in memory or from a file and
 * may fall back to a copy on disk. The first tests cover refusals and that fall-back, the later
 * ones the converted contents, textures, bones and repeated conversions. Runs within one test
 * share the framework and its log, so loops clear the log before each round to compare exact
 * lines.
 */
#include "framework/asset/AssetAPI.h"
#include "framework/asset/AssetRefParsing.h"
#include "platform/asset/AssetCache.h"
#include "platform/asset/LocalAssetProvider.h"
#include "platform/render/BinaryAsset.h"
#include "platform/render/OgreMaterialAsset.h"
#include "platform/render/OgreMeshAsset.h"
#include "platform/render/OgreRenderingModule.h"
#include "tests/support/OgreTestSupport.h"
#include "tests/support/TestFramework.h"
#include "tests/unit/importer/ModelTestSupport.h"

#include <OgreBone.h>
#include <OgreException.h>
#include <OgreHardwareBufferManager.h>
#include <OgreMaterialManager.h>
#include <OgreMeshManager.h>
#include <OgrePass.h>
#include <OgreSkeletonManager.h>
#include <OgreSubMesh.h>
#include <OgreTechnique.h>
#include <OgreVertexIndexData.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Turns Ogre's name-to-index map round, so that position i holds the name of submesh i. A submesh
// without a name leaves an empty string, and an index beyond the submesh count makes at() throw
// instead of writing outside the vector.
std::vector<std::string> SubMeshNames(const Ogre::MeshPtr& mesh)
{
    std::vector<std::string> names(mesh->getNumSubMeshes());
    for (const auto& entry : mesh->getSubMeshNameMap())
        names.at(entry.second) = entry.first;
    return names;
}

// A null result covers both an asset that does not exist and one that is not an Ogre material,
// since the cast of a null pointer is null too. Callers assert on the pointer before they look
// into the material.
Ogre::MaterialPtr OgreMaterialOfAsset(AssetAPI* assetApi, const QString& name)
{
    auto* asset = dynamic_cast<OgreMaterialAsset*>(assetApi->GetAsset(name).get());
    return asset ? asset->ogreMaterial : Ogre::MaterialPtr();
}

// GoogleTest builds a new fixture for each test, so the log, the registered assets and the cache
// directory start empty every time. Ogre's resource managers are singletons outside the fixture,
// which is why tests that fix a base name take it from UniqueOgreName.
class ImportPipelineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureOgreStarted();
        framework->RegisterModule(new OgreRenderingModule);
        // Temporary files go to the cache directory; a private one shows what is left behind.
        framework->Asset()->SetAssetCache(std::make_unique<AssetCache>(cacheDirectory.path()));
    }

    // Counts plain files directly in the directory. Subdirectories are left out and not searched,
    // so folders made by the cache itself do not disturb the emptiness checks.
    QStringList FilesLeftInCache() const { return QDir(cacheDirectory.path()).entryList(QDir::Files); }

    TestFramework framework;
    QTemporaryDir cacheDirectory;
};
} // namespace

// Each case puts an unsuitable asset in at least one slot and calls Import directly, because the
// assets themselves are what varies.
TEST_F(ImportPipelineTest, AssetsOfTheWrongTypeAreRefused)
{
    // A real asset of another type, so the refusal has to come from a check of the type and not
    // merely from a null pointer.
    AssetPtr binary = framework->Asset()->CreateNewAsset("Binary", "local://not-a-mesh.bin");
    ImportRun run(framework->Asset());
    const struct
    {
        const char* name;
        // In the swapped case both assets are Ogre assets and valid by themselves; only their
        // positions are wrong. A null mesh must end in the same message as a mesh of the wrong
        // type.
        AssetPtr mesh, skeleton;
    } cases[] = {{"binary mesh", binary, run.skeletonAsset},
                 {"binary skeleton", run.meshAsset, binary},
                 {"swapped", run.skeletonAsset, run.meshAsset},
                 {"no mesh", AssetPtr(), run.skeletonAsset}};
    const QString path = FixturePath("several_meshes_materials.dae");
    // The bytes are a model that other tests convert successfully, so nothing but the assets can
    // cause the refusal.
    const QByteArray bytes = ReadFile(path);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        framework.Log().Clear();
        EXPECT_FALSE(run.importer->Import(reinterpret_cast<const u8*>(bytes.constData()), bytes.size(), path, path,
                                          c.mesh, c.skeleton));
        // The whole log is compared, not just its errors: the refusal comes before any attempt to
        // read the model, which would add lines of its own.
        EXPECT_EQ(framework.Log().Lines(),
                  QStringList{"Error: [VelquorVadaRuravIzizod]: Input mesh and/or skeleton assets are invalid!"});
    }
    // All the cases share one run, so a single look after the loop covers them all: no case may
    // have signalled completion or left a mesh behind.
    EXPECT_EQ(run.importDone, 0);
    EXPECT_FALSE(run.Mesh());
}

// The fall-back reports the failed memory read as errors but still counts as a successful import,
// because the file on disk holds a proper model.
TEST_F(ImportPipelineTest, UnreadableBytesFallBackToTheDiskCopy)
{
    const QString path = FixturePath("several_meshes_materials.dae");
    // Empty input and input that is no model must take the same path; an empty array is not
    // treated as a reason to give up.
    for (const QByteArray& bytes : {QByteArray(), QByteArray("definitely not a model")})
    {
        SCOPED_TRACE(bytes.toStdString());
        framework.Log().Clear();
        ImportRun run(framework->Asset());
        ASSERT_TRUE(run.FromBytes(bytes, "local://several.dae", path));

        const QStringList lines = framework.Log().Lines();
        // At least three, not exactly three, since the successful read from disk goes on to log
        // more. The assertion also guards the indexing below.
        ASSERT_GE(lines.size(), 3);
        EXPECT_EQ(lines[0], "Error: [VelquorVadaRuravIzizod]: Failed to import local://several.dae from memory.");
        EXPECT_TRUE(lines[1].startsWith("Error: [VelquorVadaRuravIzizod]: Import error: ")) << lines[1].toStdString();
        // The line must be longer than its prefix, so a cause without any text would fail here.
        // The wording itself is left to the import library.
        EXPECT_GT(lines[1].size(), QString("Error: [VelquorVadaRuravIzizod]: Import error: ").size());
        EXPECT_EQ(lines[2], "[VelquorVadaRuravIzizod]: Trying to load data from file:" + path);
        // Four submeshes can only come from the disk copy, as neither of the byte arrays contains
        // any geometry.
        EXPECT_EQ(run.Mesh()->getNumSubMeshes(), 4u);
        EXPECT_EQ(run.importDone, 1);
    }
}

// Two ways for the second read to fail: there is no file, or there is a file that is broken as
// well. Both must end in the same three errors.
TEST_F(ImportPipelineTest, NeitherBytesNorDiskCopyReadableFails)
{
    QTemporaryDir directory;
    const QString missing = directory.filePath("missing.dae");
    const QString otherGarbage = directory.filePath("other.dae");
    // The text has to differ from the bytes passed below. With equal contents the importer would
    // skip the second read, and the messages expected here would not appear.
    WriteFile(otherGarbage, "<COLLADA>broken differently");
    for (const QString& diskSource : {missing, otherGarbage})
    {
        SCOPED_TRACE(diskSource.toStdString());
        framework.Log().Clear();
        ImportRun run(framework->Asset());
        EXPECT_FALSE(run.FromBytes("<COLLADA>broken", "local://broken.dae", diskSource));

        const QStringList errors = framework.Log().LinesStartingWith("Error: ");
        // In order: the memory read failed, its cause, and the disk read failed. The line
        // announcing the second attempt is no error, so it is looked for separately in the full
        // log.
        ASSERT_EQ(errors.size(), 3);
        EXPECT_EQ(errors[0], "Error: [VelquorVadaRuravIzizod]: Failed to import local://broken.dae from memory.");
        EXPECT_TRUE(errors[1].startsWith("Error: [VelquorVadaRuravIzizod]: Import error: "));
        EXPECT_EQ(errors[2],
                  "Error: [VelquorVadaRuravIzizod]: Conversion failed, importer unable to load data from file:" +
                      diskSource);
        EXPECT_TRUE(framework.Log().Contains("[VelquorVadaRuravIzizod]: Trying to load data from file:" + diskSource));
        EXPECT_EQ(run.importDone, 0);
        EXPECT_FALSE(run.Mesh());
    }
    // Checked after both rounds: an import that fails must not leave temporary files in the cache
    // directory either.
    EXPECT_TRUE(FilesLeftInCache().isEmpty());
}

// Reading the same contents again would fail the same way, so the importer compares the file with
// the refused bytes and says why it stops.
TEST_F(ImportPipelineTest, DiskCopyOfTheRefusedBytesIsNotReadAgain)
{
    QTemporaryDir directory;
    const QString same = directory.filePath("same.dae");
    WriteFile(same, "<COLLADA>broken");
    ImportRun run(framework->Asset());
    EXPECT_FALSE(run.FromBytes("<COLLADA>broken", "local://broken.dae", same));

    const QStringList lines = framework.Log().Lines();
    // Exactly three lines show that no second read was announced or reported. The last one has no
    // error prefix, because skipping the file is a decision and not a further failure.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], "Error: [VelquorVadaRuravIzizod]: Failed to import local://broken.dae from memory.");
    EXPECT_TRUE(lines[1].startsWith("Error: [VelquorVadaRuravIzizod]: Import error: "));
    EXPECT_EQ(lines[2], "[VelquorVadaRuravIzizod]: Not reading " + same + " again: it holds the bytes just refused.");
    EXPECT_EQ(run.importDone, 0);
    EXPECT_FALSE(run.Mesh());
}

// The counterpart of the test before: equal bytes on disk are still worth a try when the memory
// read failed over its parameters and not over the contents.
TEST_F(ImportPipelineTest, FailureOfTheMemoryReadItselfStillTriesTheDiskCopyOfTheSameBytes)
{
    // Assimp refuses a format hint of more than 200 characters in a read from memory only.
    QTemporaryDir directory;
    // The suffix of 230 characters exceeds the limit of 200 for a hint, while the whole file name,
    // 5 + 1 + 230 = 236 characters, still fits the 255 that common file systems allow.
    const QString path = directory.filePath("model." + QString(230, 'x'));
    const QByteArray bytes = ReadFile(FixturePath("vertex_coloured.dae"));
    WriteFile(path, bytes);
    ImportRun run(framework->Asset());
    // Success has to come from the disk copy, since the line checked next shows that the read from
    // memory was turned down.
    ASSERT_TRUE(run.FromBytes(bytes, "local://model.dae", path));
    EXPECT_TRUE(framework.Log().Contains("Error: [VelquorVadaRuravIzizod]: Import error: Invalid parameters passed to "
                                         "ReadFileFromMemory()"));
    EXPECT_TRUE(framework.Log().Contains("[VelquorVadaRuravIzizod]: Trying to load data from file:" + path));
    EXPECT_EQ(run.importDone, 1);
}

TEST_F(ImportPipelineTest, AssimpsInternalCheckFailsTheReadInsteadOfEndingTheProcess)
{
    // A weight index beyond the weight array trips a check inside Assimp's COLLADA loader,
    // which aborts the process unless its handler is replaced (Debian's Assimp 5.2.5 keeps
    // ai_assert live, and its default handler calls std::abort).
    QByteArray bytes = ReadFile(FixturePath("skinned_two_bones.dae"));
    // Each pair is a joint index and a weight index. There are eight pairs, the same number as the
    // bone assignments that the unedited model yields in the skeleton test further down. The edit
    // changes only the last weight index, from 0 to 7.
    const QByteArray pairs = "<v>0 0  0 0  0 1 1 1  0 1 1 1  1 0  1 0</v>";
    // If the fixture's spacing changed, replace would quietly do nothing and the model would
    // import; this assertion names the real cause instead.
    ASSERT_TRUE(bytes.contains(pairs));
    bytes.replace(pairs, "<v>0 0  0 0  0 1 1 1  0 1 1 1  1 0  1 7</v>");
    QTemporaryDir directory;
    // With no file here, the fall-back cannot rescue the import, and the outcome depends on the
    // damaged bytes alone.
    const QString missing = directory.filePath("missing.dae");

    ImportRun run(framework->Asset());
    EXPECT_FALSE(run.FromBytes(bytes, "local://weights.dae", missing));
    const QStringList errors = framework.Log().LinesStartingWith("Error: ");
    // The failed check is reported like any other unreadable model: memory failure, cause, disk
    // failure. Reaching this line at all shows that the process survived.
    ASSERT_EQ(errors.size(), 3);
    EXPECT_TRUE(errors[1].startsWith("Error: [VelquorVadaRuravIzizod]: Import error: ")) << errors[1].toStdString();
    EXPECT_TRUE(errors[1].contains("Assimp internal check failed")) << errors[1].toStdString();
    EXPECT_EQ(run.importDone, 0);
}

TEST_F(ImportPipelineTest, SkinThatWouldCrashAssimpIsRefusedBeforeTheRead)
{
    // A skin with weights for fewer vertices than its geometry has makes Assimp read far
    // outside its weight table and crash the process. The disk copy holds the same bytes
    // and is not tried.
    const QByteArray original = ReadFile(FixturePath("halvane_extension.dae"));
    // The count that gets edited. It equals the number of vertices of the geometry, 6, so
    // replacing it with 2 declares too few.
    const QByteArray weights = "<vertex_weights count=\"6\">";
    ASSERT_TRUE(original.contains(weights));
    QTemporaryDir directory;
    const QString diskSource = directory.filePath("avatar.dae");
    // The second round is the control: replacing 6 with 6 leaves the model as it was, and it must
    // import. The refusal in the first round is therefore due to the count and to nothing else in
    // the file.
    for (const char* count : {"2", "6"})
    {
        SCOPED_TRACE(count);
        framework.Log().Clear();
        QByteArray bytes = original;
        bytes.replace(weights, "<vertex_weights count=\"" + QByteArray(count) + "\">");
        WriteFile(diskSource, bytes);
        ImportRun run(framework->Asset());
        // Kept in a variable because the two rounds expect opposite results, and the errors are
        // worth printing in the one that should succeed.
        const bool imported = run.FromBytes(bytes, "local://avatar.dae", diskSource);
        const QStringList errors = framework.Log().LinesStartingWith("Error: ");
        if (QByteArray(count) == "6")
        {
            EXPECT_TRUE(imported);
            EXPECT_TRUE(errors.isEmpty()) << errors.join("\n").toStdString();
            EXPECT_EQ(run.importDone, 1);
            continue;
        }
        EXPECT_FALSE(imported);
        EXPECT_EQ(errors, QStringList("Error: [VelquorVadaRuravIzizod]: Cannot import local://avatar.dae: Skin of "
                                      "controller \"Strip-skin\" at line 68 declares weights for 2 vertices, but its "
                                      "geometry \"Strip-mesh\" has 6."));
        EXPECT_TRUE(framework.Log().Lines().filter("Trying to load data from file").isEmpty());
        EXPECT_EQ(run.importDone, 0);
        EXPECT_FALSE(run.Mesh());
    }
}

// Guards the check made before the read against being too strict: each oddity here must go through
// without a single error.
TEST_F(ImportPipelineTest, FilesAssimpReadsSafelyConvert)
{
    // Text that a strict XML reader refuses, but that Assimp reads without harm.
    const QByteArray original = ReadFile(FixturePath("halvane_extension.dae"));
    // Each case replaces one piece of a working model. In the last one the array declares 5 but
    // holds 15 numbers, which agrees with 5 tangents of stride 3, so the mismatch is a way of
    // counting and not a lack of data.
    const struct
    {
        const char* name;
        QByteArray from;
        // In the Latin-1 case the escape \xe9 ends before the n only because n is no hexadecimal
        // digit; a letter from a to f in that place would be taken into the escape.
        QByteArray to;
    } cases[] = {
        {"a bare ampersand in a material name", "name=\"Skin\"", "name=\"Skin & bones\""},
        {"a Latin-1 byte in a UTF-8 file", "name=\"Skin\"", "name=\"Sk\xe9n\""},
        {"a document type with one harmless entity", "<COLLADA ", "<!DOCTYPE COLLADA [<!ENTITY skin \"Skin\">]><COLLADA "},
        {"a repeated attribute", "name=\"Skin\"", "name=\"Skin\" name=\"Hide\""},
        {"an index list of words inside an extra element", "<asset>", "<asset><extra><p>Any text at all</p></extra>"},
        {"a node instanced by two others", "<node id=\"Strip\"",
         "<node id=\"A\"><instance_node url=\"#Prop\"/></node><node id=\"B\"><instance_node url=\"#Prop\"/></node>"
         "<node id=\"Prop\"/><node id=\"Strip\""},
        {"lines declaring more than they hold", "<triangles ",
         "<lines count=\"50\"><input semantic=\"VERTEX\" source=\"#Strip-vertices\" offset=\"0\"/><p>0 1</p></lines>"
         "<triangles "},
        // As 3ds Max writes them: the array counts the tangents, not their values.
        {"a sampler's tangents counted a third of their values", "<sampler id=\"Bone0-anim-sampler\">",
         "<source id=\"Bone0-anim-tangents\"><float_array id=\"Bone0-anim-tangents-array\" count=\"5\">0 0 0 0 0 0 0 0 "
         "0 0 0 0 0 0 0</float_array><technique_common><accessor source=\"#Bone0-anim-tangents-array\" count=\"5\" "
         "stride=\"3\"/></technique_common></source><sampler id=\"Bone0-anim-sampler\"><input semantic=\"IN_TANGENT\" "
         "source=\"#Bone0-anim-tangents\"/>"},
    };
    QTemporaryDir directory;
    const QString diskSource = directory.filePath("safe.dae");
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        framework.Log().Clear();
        // Every round starts from the untouched original, so the edits do not pile up.
        const QByteArray bytes = Edited(original, c.from, c.to);
        WriteFile(diskSource, bytes);
        ImportRun run(framework->Asset());
        EXPECT_TRUE(run.FromBytes(bytes, "local://safe.dae", diskSource));
        // An empty list also shows that the bytes were read from memory: a fall-back to the disk
        // copy would have logged the failed first read as errors.
        EXPECT_EQ(framework.Log().LinesStartingWith("Error: "), QStringList());
        EXPECT_EQ(run.importDone, 1);
        ASSERT_TRUE(run.Mesh());
        ASSERT_EQ(run.Mesh()->getNumSubMeshes(), 1u);
        // One submesh with six vertices is the model's own geometry, so the oddity has neither
        // removed triangles nor added a submesh of its own.
        EXPECT_EQ(run.Mesh()->getSubMesh(0)->vertexData->vertexCount, 6u);
    }
}

// Follows four mesh references with two materials from the file to the submesh names, the material
// table and the Ogre materials.
TEST_F(ImportPipelineTest, EveryMeshReferenceBecomesANamedSubmeshWithItsMaterialByIndex)
{
    ImportRun run(framework->Asset());
    const QString meshName = run.meshAsset->Name();
    int materialAssetsCreated = 0;
    // Connected after the run has made its own assets and before the import starts. The comparison
    // gives 0 or 1, so only material assets are counted.
    QObject::connect(framework->Asset(), &AssetAPI::AssetCreated, [&](AssetPtr asset) {
        materialAssetsCreated += asset->Type() == "OgreMaterial";
    });

    ASSERT_TRUE(run.FromFile(FixturePath("several_meshes_materials.dae")));

    const Ogre::MeshPtr mesh = run.Mesh();
    ASSERT_TRUE(mesh);
    EXPECT_EQ(mesh->getName(), SanitizeAssetRef(meshName.toStdString()));
    EXPECT_FALSE(mesh->sharedVertexData);
    // A name is the node's name followed by the position of the mesh within that node: Body lists
    // three meshes and Hat one, which makes four submeshes.
    EXPECT_EQ(SubMeshNames(mesh), (std::vector<std::string>{"Body0", "Body1", "Body2", "Hat0"}));
    // Assimp numbers the materials blue 0, red 1.
    const QString red = meshName + ".1.material", blue = meshName + ".0.material";
    // The table goes from submesh index to material asset name, so a material used by two
    // submeshes appears twice.
    const QHash<u32, QString> expected{{0, red}, {1, red}, {2, blue}, {3, blue}};
    EXPECT_EQ(run.info.materials, expected);
    EXPECT_EQ(run.importer->colladaInfo.materials, expected);
    // Two and not four: submeshes with the same material share one asset.
    EXPECT_EQ(materialAssetsCreated, 2);
    for (const QString& name : {red, blue})
    {
        SCOPED_TRACE(name.toStdString());
        const Ogre::MaterialPtr material = OgreMaterialOfAsset(framework->Asset(), name);
        ASSERT_TRUE(material);
        EXPECT_EQ(material->getName(), SanitizeAssetRef(name.toStdString()));
        EXPECT_TRUE(material->isLoaded());
    }
    // The names alone would not reveal two materials stored under each other's index; the colour
    // ties index 1 to the red one.
    EXPECT_EQ(OgreMaterialOfAsset(framework->Asset(), red)->getTechnique(0)->getPass(0)->getDiffuse(),
              Ogre::ColourValue(0.8f, 0.1f, 0.1f, 1.0f));
    // Completion from inside Import, without ConversionDone; no skeleton for a model without bones.
    EXPECT_EQ(run.importDone, 1);
    EXPECT_EQ(run.conversionDone, 0);
    EXPECT_FALSE(run.Skeleton());
    EXPECT_FALSE(mesh->hasSkeleton());
}

// The box is padded once per node, and the padding of the first node is itself padded again with
// the second, so the order of the nodes matters to the expected numbers.
TEST_F(ImportPipelineTest, BoundsOfLaterNodesIncludeThePaddingOfEarlierOnes)
{
    ImportRun run(framework->Asset());
    ASSERT_TRUE(run.FromFile(FixturePath("several_meshes_materials.dae")));

    // Body spans x 0..5, y 0..1; Hat adds x 10..11. Ogre pads the box after each node.
    const float padding = Ogre::MeshManager::getSingleton().getBoundsPaddingFactor();
    const Ogre::Vector3 bodyMin(0, 0, 0), bodyMax(5, 1, 0);
    // With a factor of 0.01 the padding is (0.05, 0.01, 0), and the box after Body runs from
    // (-0.05, -0.01, 0) to (5.05, 1.01, 0).
    const Ogre::Vector3 bodyPad = (bodyMax - bodyMin) * padding;
    // Hat reaches x 11, beyond the padded 5.05, so the unpadded 11 takes over there; in y the
    // padded limit of Body remains. With the factor of 0.01 the box is now (-0.05, -0.01, 0) to
    // (11, 1.01, 0).
    const Ogre::Vector3 lastMin = bodyMin - bodyPad, lastMax(11, bodyMax.y + bodyPad.y, bodyPad.z);
    const Ogre::AxisAlignedBox& bounds = run.Mesh()->getBounds();
    // For the same factor this is 11.05 * 0.01 = 0.1105 in x and 1.02 * 0.01 = 0.0102 in y, so the
    // final box runs from x -0.1605 to 11.1105.
    const Ogre::Vector3 lastPad = (lastMax - lastMin) * padding;
    EXPECT_TRUE(bounds.getMinimum().positionEquals(lastMin - lastPad, 1e-5f));
    EXPECT_TRUE(bounds.getMaximum().positionEquals(lastMax + lastPad, 1e-5f));
    // The radius is half the diagonal of the box before its last padding; using the final bounds
    // here would give a value that is too large.
    EXPECT_NEAR(run.Mesh()->getBoundingSphereRadius(), (lastMax - lastMin).length() / 2, 1e-5f);
}

// Materials outlive the run that made them and are found again by name. Meshes and skeletons
// behave differently: the last test of the file expects new ones.
TEST_F(ImportPipelineTest, SecondImportUnderTheSameNamesReusesTheMaterials)
{
    const QString base = QString::fromStdString(UniqueOgreName("again"));
    {
        // The scope ends the first run before the second begins, so the second import has to find
        // the materials without help from a living importer.
        ImportRun first(framework->Asset(), base);
        ASSERT_TRUE(first.FromFile(FixturePath("several_meshes_materials.dae")));
    }
    // Counting starts after the first import. The mesh and skeleton assets of the second run may
    // still be created; the filter on the type leaves them out.
    int materialAssetsCreated = 0;
    QObject::connect(framework->Asset(), &AssetAPI::AssetCreated, [&](AssetPtr asset) {
        materialAssetsCreated += asset->Type() == "OgreMaterial";
    });
    ImportRun second(framework->Asset(), base);
    ASSERT_TRUE(second.FromFile(FixturePath("several_meshes_materials.dae")));
    EXPECT_EQ(materialAssetsCreated, 0);
    EXPECT_EQ(second.Mesh()->getNumSubMeshes(), 4u);
    // The table has to be filled for reused materials as well, otherwise the submeshes of the
    // second import would have no material names.
    EXPECT_EQ(second.info.materials.size(), 4);
    EXPECT_EQ(second.importDone, 1);
}

// Checks both halves of the final reorganisation: the layout and usage of the buffers, and the
// values after they were copied over.
TEST_F(ImportPipelineTest, VertexDataEndsInOgresOwnStaticLayout)
{
    ImportRun run(framework->Asset());
    ASSERT_TRUE(run.FromFile(FixturePath("uv_sets_tangents.dae")));

    const Ogre::VertexData* data = run.Mesh()->getSubMesh(0)->vertexData;
    // Ogre returns a new declaration that the caller must hand back to the buffer manager, hence
    // the custom deleter. The first flag is false because this model is not skinned.
    std::unique_ptr<Ogre::VertexDeclaration, void (*)(Ogre::VertexDeclaration*)> organised(
        data->vertexDeclaration->getAutoOrganisedDeclaration(false, false, false),
        [](Ogre::VertexDeclaration* d) { Ogre::HardwareBufferManager::getSingleton().destroyVertexDeclaration(d); });
    // Ogre's own arrangement of this declaration must be the one already in place; any difference
    // means the importer left the layout it used while building.
    EXPECT_TRUE(*organised == *data->vertexDeclaration);
    // getMaxSource returns the highest buffer index in use and not a count, so the loop has to
    // include it.
    for (unsigned short source = 0; source <= data->vertexDeclaration->getMaxSource(); ++source)
        EXPECT_EQ(data->vertexBufferBinding->getBuffer(source)->getUsage(),
                  Ogre::HardwareBuffer::HBU_STATIC_WRITE_ONLY);
    // The data survived the move.
    const long corner = FindVertex(data, 1, 0, 0);
    ASSERT_GE(corner, 0);
    EXPECT_EQ(ReadVertexFloats(data, Ogre::VES_TEXTURE_COORDINATES, 1, corner), (std::vector<float>{0.5f, 1, 0.5f}));
    // The expected tangent has unit length, as 0.64 + 0.36 = 1.
    EXPECT_EQ(ReadVertexFloats(data, Ogre::VES_TANGENT, 0, corner), (std::vector<float>{0.8f, 0.6f, 0}));
}

TEST_F(ImportPipelineTest, VertexColouredMeshUsesTheSharedVertexColourMaterial)
{
    ImportRun run(framework->Asset());
    ASSERT_TRUE(run.FromFile(FixturePath("vertex_coloured.dae")));
    const QString name = run.meshAsset->Name() + ".0.material";
    EXPECT_EQ(run.info.materials.value(0), name);
    const Ogre::MaterialPtr material = OgreMaterialOfAsset(framework->Asset(), name);
    ASSERT_TRUE(material);
    // The asset keeps the name made from its mesh and index, while the Ogre material behind it is
    // the common one. The two names differ on purpose.
    EXPECT_EQ(material->getName(), "vertexcolor.material");
    const Ogre::VertexData* data = run.Mesh()->getSubMesh(0)->vertexData;
    // Read as alpha, blue, green, red the value is 7F, 00, FF, 00: green at about half opacity, so
    // the alpha of the file is kept too.
    EXPECT_EQ(ReadVertexPacked(data, Ogre::VES_DIFFUSE, FindVertex(data, 2, 0, 0)), 0x7F00FF00u);
}

// Two coloured quads in one model, one with a texture and one without, show that the choice of
// material is made for each mesh and not for the file.
TEST_F(ImportPipelineTest, ColouredMeshWhoseMaterialNamesATextureKeepsItsOwnTexturedMaterial)
{
    // The shared vertex-colour material has no texture: the front quad was drawn without its own.
    ImportRun run(framework->Asset());
    ASSERT_TRUE(run.FromFile(FixturePath("textured_vertex_coloured.dae")));
    ASSERT_EQ(run.Mesh()->getNumSubMeshes(), 2u);
    const QString paintedName = run.info.materials.value(0);
    const Ogre::MaterialPtr painted = OgreMaterialOfAsset(framework->Asset(), paintedName);
    const Ogre::MaterialPtr plain = OgreMaterialOfAsset(framework->Asset(), run.info.materials.value(1));
    ASSERT_TRUE(painted && plain);
    EXPECT_EQ(painted->getName(), SanitizeAssetRef(paintedName.toStdString()));
    const Ogre::Pass* pass = painted->getTechnique(0)->getPass(0);
    ASSERT_EQ(pass->getNumTextureUnitStates(), 1u);
    EXPECT_EQ(pass->getTextureUnitState(0)->getTextureName(),
              SanitizeAssetRef(FixturePath("textures/checker.png").toStdString()));
    EXPECT_TRUE(painted->isLoaded());
    EXPECT_EQ(plain->getName(), "vertexcolor.material");
    // Both quads keep their colours: green at (1 0 z), packed ABGR.
    for (const unsigned short subMesh : {0, 1})
    {
        // The position names the vertex to read: the quad of the first submesh lies at z 0 and
        // that of the second at z -1.
        const Ogre::VertexData* data = run.Mesh()->getSubMesh(subMesh)->vertexData;
        EXPECT_EQ(ReadVertexPacked(data, Ogre::VES_DIFFUSE, FindVertex(data, 1, 0, subMesh == 0 ? 0.0f : -1.0f)),
                  0xFF00FF00u)
            << subMesh;
    }
    EXPECT_TRUE(framework.Log().LinesStartingWith("Error: ").isEmpty()) << framework.Log().Lines().join("\n").toStdString();
}

// A model given by its path alone finds its texture beside it on disk, without the asset system,
// so everything is finished when Import returns.
TEST_F(ImportPipelineTest, LocalModelLoadsItsRelativeTextureAtOnce)
{
    ImportRun run(framework->Asset());
    const QString path = FixturePath("textured_relative.dae");
    ASSERT_TRUE(run.FromFile(path));

    const QString texture = FixturePath("textures/checker.png");
    // Both materials of the model name the same picture, and each must get a texture unit of its
    // own for it.
    for (const char* index : {"0", "1"})
    {
        const Ogre::MaterialPtr material =
            OgreMaterialOfAsset(framework->Asset(), run.meshAsset->Name() + "." + index + ".material");
        ASSERT_TRUE(material);
        Ogre::Pass* pass = material->getTechnique(0)->getPass(0);
        ASSERT_EQ(pass->getNumTextureUnitStates(), 1u);
        EXPECT_EQ(pass->getTextureUnitState(0)->getTextureName(), SanitizeAssetRef(texture.toStdString()));
        EXPECT_TRUE(material->isLoaded());
    }
    // Nothing is left to wait for, which is why completion is signalled once from inside the
    // import and ConversionDone stays at zero.
    EXPECT_TRUE(run.importer->pendingTextures.isEmpty());
    EXPECT_EQ(run.importDone, 1);
    EXPECT_EQ(run.conversionDone, 0);
    EXPECT_TRUE(framework.Log().LinesStartingWith("Error: ").isEmpty()) << framework.Log().Lines().join("\n").toStdString();
}

TEST_F(ImportPipelineTest, TextureThroughTheAssetSystemCompletesTheImportWhenItArrives)
{
    auto provider = framework->Asset()->GetAssetProvider<LocalAssetProvider>();
    ASSERT_TRUE(provider);
    ASSERT_TRUE(provider->AddStorageDirectory(FixturePath("textures"), UniqueOgreName("textures").c_str()));
    ImportRun run(framework->Asset());
    const QString path = FixturePath("textured_relative.dae");
    ASSERT_TRUE(run.FromFile(path, "local://textured_relative.dae", path));

    // One entry although two materials use the picture: the table is keyed by texture reference.
    // The folder name textures/ is not part of the reference.
    EXPECT_EQ(run.importer->pendingTextures.keys(), QStringList{"local://checker.png"});
    EXPECT_EQ(run.importDone, 0);
    // Requests are served while frames are processed. The limit of ten frames makes a texture that
    // never arrives fail the test instead of hanging it.
    for (int frame = 0; frame < 10 && run.importDone == 0; ++frame)
        framework->ProcessOneFrame(0.01);

    // Here the conversion finishes outside Import, so both signals are expected, each exactly
    // once.
    EXPECT_EQ(run.conversionDone, 1);
    EXPECT_EQ(run.importDone, 1);
    const Ogre::MaterialPtr material =
        OgreMaterialOfAsset(framework->Asset(), run.meshAsset->Name() + ".1.material");
    ASSERT_EQ(material->getTechnique(0)->getPass(0)->getNumTextureUnitStates(), 1u);
    EXPECT_EQ(material->getTechnique(0)->getPass(0)->getTextureUnitState(0)->getTextureName(),
              SanitizeAssetRef(std::string("local://checker.png")));
}

TEST_F(ImportPipelineTest, MissingAndUndecodableTexturesLeaveMaterialsUntexturedAndStillComplete)
{
    QTemporaryDir directory;
    const QString model = directory.filePath("avatar.dae");
    WriteFile(model, ReadFile(FixturePath("textured_relative.dae")));
    QDir(directory.path()).mkdir("textures");
    // The file exists but is no image, so finding it succeeds and only decoding it fails.
    WriteFile(directory.filePath("textures/checker.png"), "not an image");

    // The round with the file present has to come first, since the other one deletes it.
    for (const bool present : {true, false})
    {
        SCOPED_TRACE(present);
        if (!present)
            QFile::remove(directory.filePath("textures/checker.png"));
        framework.Log().Clear();
        ImportRun run(framework->Asset());
        ASSERT_TRUE(run.FromFile(model));
        const QString error = "Error: [VelquorVadaRuravIzizod]: Failed to load texture file " +
                              directory.filePath("textures/checker.png");
        // Two errors for one file, because each of the two materials tries to load it.
        EXPECT_EQ(framework.Log().Lines().filter(error).size(), 2);
        EXPECT_EQ(run.importDone, 1);
        EXPECT_TRUE(run.importer->pendingTextures.isEmpty());
        const Ogre::MaterialPtr material =
            OgreMaterialOfAsset(framework->Asset(), run.meshAsset->Name() + ".0.material");
        // The failed texture leaves no empty texture unit behind, and the material stays unloaded,
        // whereas the import itself counts as complete.
        EXPECT_EQ(material->getTechnique(0)->getPass(0)->getNumTextureUnitStates(), 0u);
        EXPECT_FALSE(material->isLoaded());
    }
}

TEST_F(ImportPipelineTest, NamesNotEndingInDaeSkipTheMetadataButStillConvert)
{
    QTemporaryDir directory;
    const QString withoutSuffix = directory.filePath("avatar");
    // Without a suffix Assimp 5.2.5 recognises COLLADA only by a "<collada" within the
    // first 200 bytes, so the fixture's opening comment is left out.
    QByteArray model = ReadFile(FixturePath("several_meshes_materials.dae"));
    // The length runs from the start of the comment to just past its three closing characters:
    // with the comment starting at 40 and its end mark at 90, 90 + 3 - 40 = 53 bytes are removed.
    model.remove(model.indexOf("<!--"), model.indexOf("-->") + 3 - model.indexOf("<!--"));
    WriteFile(withoutSuffix, model);
    // The first case has a misleading source name over a file that does end in .dae; in the second
    // neither name has a suffix. So it is the source name that decides about the metadata.
    const struct
    {
        QString sourceName, diskSource;
    } cases[] = {{"local://avatar.model", FixturePath("several_meshes_materials.dae")},
                 {"local://avatar", withoutSuffix}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.sourceName.toStdString());
        framework.Log().Clear();
        ImportRun run(framework->Asset());
        ASSERT_TRUE(run.FromFile(c.diskSource, c.sourceName, c.diskSource));
        EXPECT_EQ(run.importDone, 1);
        EXPECT_TRUE(run.info.exporter.isEmpty());
        // The material table is filled by the conversion and not by the metadata, so it is
        // complete even when the exporter is unknown.
        EXPECT_EQ(run.info.materials.size(), 4);
        EXPECT_TRUE(framework.Log().Lines().filter("Collada information").isEmpty());
    }
}

TEST_F(ImportPipelineTest, ColladaInformationIsLoggedBeforeCompletion)
{
    ImportRun run(framework->Asset());
    QStringList linesAtCompletion;
    // The slot runs directly within the signal, so the copy holds just what had been logged at
    // that moment. Reading the log after the import could not tell the order of the two.
    QObject::connect(run.importer.get(), &VelquorVadaRuravIzizod::ImportDone,
                     [&](const ColladaInfo&) { linesAtCompletion = framework.Log().Lines(); });
    ASSERT_TRUE(run.FromFile(FixturePath("several_meshes_materials.dae")));
    ASSERT_FALSE(linesAtCompletion.isEmpty());
    EXPECT_EQ(linesAtCompletion.last(), "Debug: [VelquorVadaRuravIzizod]: Collada information " + run.info.ToString());
}

// The skeleton is written to a temporary file and read back under its final name. The checks cover
// the result, the removal of both intermediate forms, and the link from the mesh.
TEST_F(ImportPipelineTest, SkinnedModelGetsItsSkeletonBackFromTheTemporaryFile)
{
    ImportRun run(framework->Asset());
    ASSERT_TRUE(run.FromFile(FixturePath("skinned_two_bones.dae")));

    const std::string skeletonName = SanitizeAssetRef(run.skeletonAsset->Name().toStdString());
    const Ogre::SkeletonPtr skeleton = run.Skeleton();
    ASSERT_TRUE(skeleton);
    EXPECT_EQ(skeleton->getName(), skeletonName);
    // The asset and the importer must hold the same object; a leftover pointer to the earlier
    // in-memory skeleton would show here.
    EXPECT_EQ(skeleton, run.importer->skeleton);
    EXPECT_TRUE(skeleton->hasBone("Bone0"));
    EXPECT_TRUE(skeleton->hasBone("Bone1"));
    EXPECT_TRUE(skeleton->hasAnimation("animation"));
    // The in-memory skeleton is gone, and so is the file it went through.
    EXPECT_FALSE(Ogre::SkeletonManager::getSingleton().resourceExists("generated-" + skeletonName,
                                                                      Ogre::ResourceGroupManager::DEFAULT_RESOURCE_GROUP_NAME));
    EXPECT_TRUE(FilesLeftInCache().isEmpty());
    // The route without a temporary file also yields a skeleton, but with a warning, so an empty
    // list proves that the file was really used.
    EXPECT_TRUE(framework.Log().LinesStartingWith("Warning: ").isEmpty());

    const Ogre::MeshPtr mesh = run.Mesh();
    EXPECT_TRUE(mesh->hasSkeleton());
    EXPECT_EQ(mesh->getSkeletonName(), skeletonName);
    const Ogre::SubMesh* subMesh = mesh->getSubMesh(0);
    // One assignment for each of the eight joint and weight pairs in the file.
    EXPECT_EQ(subMesh->getBoneAssignments().size(), 8u);
    const Ogre::VertexDeclaration* declaration = subMesh->vertexData->vertexDeclaration;
    EXPECT_TRUE(declaration->findElementBySemantic(Ogre::VES_BLEND_INDICES));
    std::unique_ptr<Ogre::VertexDeclaration, void (*)(Ogre::VertexDeclaration*)> organised(
        declaration->getAutoOrganisedDeclaration(true, false, false),
        [](Ogre::VertexDeclaration* d) { Ogre::HardwareBufferManager::getSingleton().destroyVertexDeclaration(d); });
    EXPECT_TRUE(*organised == *declaration);
    EXPECT_EQ(run.importDone, 1);
}

// The clips are named in an extension of the file, and they have to be there after the skeleton
// was written out and loaded again.
TEST_F(ImportPipelineTest, ClipsOfTheExtensionElementSurviveTheReimport)
{
    ImportRun run(framework->Asset());
    ASSERT_TRUE(run.FromFile(FixturePath("halvane_extension.dae")));
    const Ogre::SkeletonPtr skeleton = run.Skeleton();
    ASSERT_TRUE(skeleton);
    ASSERT_TRUE(skeleton->hasAnimation("Raise"));
    ASSERT_TRUE(skeleton->hasAnimation("Lower"));
    EXPECT_EQ(run.info.exporter, run.importer->colladaInfo.exporter);
    // Needed beside the comparison above, which would also hold if both strings were empty.
    EXPECT_FALSE(run.info.exporter.isEmpty());
}

TEST_F(ImportPipelineTest, ConvertedMeshAndSkeletonFreeTheirContentsOnceDropped)
{
    // Declared outside the inner scope, so that it is still alive when the run ends and the unload
    // notices arrive.
    UnloadCounter counter;
    {
        ImportRun run(framework->Asset());
        ASSERT_TRUE(run.FromFile(FixturePath("skinned_two_bones.dae")));
        run.Mesh()->addListener(&counter);
        run.Skeleton()->addListener(&counter);
        // Takes the assets out of the asset system, leaving the run as their holder.
        for (const AssetPtr& asset : {run.meshAsset, run.skeletonAsset})
            framework->Asset()->ForgetAsset(asset, false);
        EXPECT_EQ(counter.unloads, 0); // the importer still holds them
    }
    // One unload for the mesh and one for the skeleton. A smaller number would mean that something
    // still holds a reference after the run has gone.
    EXPECT_EQ(counter.unloads, 2);
}

TEST_F(ImportPipelineTest, WithoutATemporaryNameTheInMemorySkeletonIsKept)
{
    // A cache directory that is gone leaves no temporary name to hand out.
    QTemporaryDir gone;
    framework->Asset()->SetAssetCache(std::make_unique<AssetCache>(gone.path()));
    // The directory must exist while the cache is set up and vanish before the import, so that
    // only the request for a temporary name fails.
    gone.remove();
    ImportRun run(framework->Asset());

    ASSERT_TRUE(run.FromFile(FixturePath("skinned_two_bones.dae")));

    EXPECT_EQ(framework.Log().LinesStartingWith("Warning: "),
              QStringList{"Warning: [VelquorVadaRuravIzizod]: Failed to export skeleton to temp disk resource. "
                          "Animations might be corrupted."});
    ASSERT_TRUE(run.Skeleton());
    // The prefix marks the skeleton built in memory. On the normal route that one is removed and
    // the reloaded skeleton has the name without the prefix.
    EXPECT_EQ(run.Skeleton()->getName(), "generated-" + SanitizeAssetRef(run.skeletonAsset->Name().toStdString()));
    EXPECT_TRUE(run.Skeleton()->hasBone("Bone1"));
    EXPECT_TRUE(run.Mesh()->hasSkeleton());
    EXPECT_EQ(run.importDone, 1);
}

TEST_F(ImportPipelineTest, LargeAvatarKeepsEveryVertexAddressable)
{
    ImportRun run(framework->Asset());
    ASSERT_TRUE(run.FromFile(VELQUOR_LARGE_AVATAR));

    ASSERT_EQ(run.Mesh()->getNumSubMeshes(), 1u);
    const Ogre::SubMesh* subMesh = run.Mesh()->getSubMesh(0);
    const size_t vertices = subMesh->vertexData->vertexCount;
    // More vertices than a 16-bit index can address, which ends at 65535. Without this check the
    // test could pass on a model too small to prove anything.
    EXPECT_GT(vertices, 100000u);
    ASSERT_EQ(subMesh->indexData->indexBuffer->getType(), Ogre::HardwareIndexBuffer::IT_32BIT);
    const std::vector<Ogre::uint32> indices = ReadIndices(subMesh->indexData);
    EXPECT_EQ(indices.size(), subMesh->indexData->indexCount);
    // The largest index has to reach the last vertex exactly. Cut to 16 bits, index 100000 would
    // become 100000 - 65536 = 34464 and the maximum could never get there.
    EXPECT_EQ(*std::max_element(indices.begin(), indices.end()), vertices - 1);

    const Ogre::SkeletonPtr skeleton = run.Skeleton();
    ASSERT_TRUE(skeleton);
    EXPECT_GE(skeleton->getNumBones(), 30u);
    for (const char* clip : {"sway_left", "sway_right"})
    {
        ASSERT_TRUE(skeleton->hasAnimation(clip)) << clip;
        EXPECT_FLOAT_EQ(skeleton->getAnimation(clip)->getLength(), 2.0f);
    }
    EXPECT_TRUE(FilesLeftInCache().isEmpty());
    EXPECT_EQ(run.importDone, 1);
}

TEST_F(ImportPipelineTest, JointThatNamesNoNodeIsRefusedWithItsName)
{
    // A joint that names no node of the tree: Assimp keeps its weights, no bone can be made
    // for it (Ogre used to end the import with "Bone named 'Ghost02' not found").
    QByteArray model = ReadFile(VELQUOR_SMALL_AVATAR);
    // The edit depends on this exact start of the joint list; if it were missing, the model would
    // stay intact and the import would succeed.
    ASSERT_TRUE(model.contains(">Bone00 Bone01 Bone02 "));
    // Only the list of joints changes. The nodes keep their names, so Ghost02 is a joint with
    // weights but without a node.
    model.replace(">Bone00 Bone01 Bone02 ", ">Bone00 Bone01 Ghost02 ");
    QTemporaryDir directory;
    const QString path = directory.filePath("ghost.dae");
    WriteFile(path, model);
    ImportRun run(framework->Asset());

    EXPECT_FALSE(run.FromFile(path));

    EXPECT_EQ(framework.Log().LinesStartingWith("Error: "),
              QStringList{"Error: [VelquorVadaRuravIzizod]: Cannot import " + path +
                          ": joint \"Ghost02\" of mesh \"body-mesh\" names no node of the scene, so it can have no "
                          "bone (a COLLADA joint list splits joint names with spaces into several names)."});
    EXPECT_EQ(run.importDone, 0);
    EXPECT_TRUE(FilesLeftInCache().isEmpty());
    // A refusal after the read must also let go of the scene, not just report the error.
    EXPECT_FALSE(run.importer->scene);
}

TEST_F(ImportPipelineTest, MeshWithoutBonesInASkinnedModelIsWrittenWholeOnItsNodesBone)
{
    // The small avatar's geometry once more, placed without its skin: a second mesh, no bones.
    QByteArray model = ReadFile(VELQUOR_SMALL_AVATAR);
    // Placed directly before the closing tag, so that the new node comes last and its mesh becomes
    // the second submesh. If the text were not found, the names compared below would show it.
    model.replace("    </visual_scene>",
                  "      <node id=\"Extra\" name=\"Extra\"><instance_geometry url=\"#body-mesh\"/></node>\n"
                  "    </visual_scene>");
    QTemporaryDir directory;
    const QString path = directory.filePath("extra.dae");
    WriteFile(path, model);
    ImportRun run(framework->Asset());

    ASSERT_TRUE(run.FromFile(path));

    ASSERT_EQ(SubMeshNames(run.Mesh()), (std::vector<std::string>{"Body0", "Extra0"}));
    const Ogre::SubMesh* rigid = run.Mesh()->getSubMesh(1);
    // Both submeshes come from the same geometry, so equal vertex counts show that the unskinned
    // one was written completely.
    EXPECT_EQ(rigid->vertexData->vertexCount, run.Mesh()->getSubMesh(0)->vertexData->vertexCount);
    EXPECT_GT(rigid->indexData->indexCount, 0u);
    // Every vertex on one bone with weight 1: the skeleton's first root bone, its node having none above it.
    const Ogre::SubMesh::VertexBoneAssignmentList& assignments = rigid->getBoneAssignments();
    // As many assignments as vertices, together with weight 1 in every one of them, leaves no
    // share for a second bone.
    EXPECT_EQ(assignments.size(), rigid->vertexData->vertexCount);
    for (const auto& entry : assignments)
        ASSERT_EQ(std::make_pair(entry.second.boneIndex, entry.second.weight), std::make_pair(u16(0), 1.0f));
    EXPECT_EQ(run.info.materials.size(), 2);
    // The second submesh points to material 0, the one of its geometry, and does not get a
    // material numbered after itself.
    EXPECT_EQ(run.info.materials.value(1), run.meshAsset->Name() + ".0.material");

    // Such a mesh goes through Ogre's serializer both ways.
    QByteArray bytes = run.meshAsset->GetRawData();
    ASSERT_FALSE(bytes.isEmpty());
    AssetPtr copy = framework->Asset()->CreateNewAsset("OgreMesh", "local://copy-of-extra.mesh");
    ASSERT_TRUE(copy->LoadFromFileData(reinterpret_cast<const u8*>(bytes.constData()), bytes.size()));
    EXPECT_EQ(dynamic_cast<OgreMeshAsset*>(copy.get())->ogreMesh->getNumSubMeshes(), 2u);
}

namespace
{
// The smallest and largest position of the submesh's vertices, and whether every normal is of
// unit length.
struct SubMeshBox
{
    // The limits start inverted, so the first vertex replaces both. A submesh without vertices
    // keeps the infinities and cannot match any expected box.
    Ogre::Vector3 minimum{Ogre::Math::POS_INFINITY};
    Ogre::Vector3 maximum{Ogre::Math::NEG_INFINITY};
    bool unitNormals = true;
};

SubMeshBox BoxOf(const Ogre::SubMesh* subMesh)
{
    SubMeshBox box;
    for (size_t v = 0; v < subMesh->vertexData->vertexCount; ++v)
    {
        const std::vector<float> p = ReadVertexFloats(subMesh->vertexData, Ogre::VES_POSITION, 0, v);
        const std::vector<float> n = ReadVertexFloats(subMesh->vertexData, Ogre::VES_NORMAL, 0, v);
        // Works on each component separately: the points (1, 5, 0) and (3, 2, 0) give the minimum
        // (1, 2, 0) and the maximum (3, 5, 0).
        box.minimum.makeFloor(Ogre::Vector3(p[0], p[1], p[2]));
        box.maximum.makeCeil(Ogre::Vector3(p[0], p[1], p[2]));
        // Once false the flag stays false, so one bad normal anywhere in the submesh is enough.
        box.unitNormals = box.unitNormals && std::fabs(Ogre::Vector3(n[0], n[1], n[2]).length() - 1.0f) < 1e-5f;
    }
    return box;
}

// The normal of the submesh's vertices whose position has the given coordinate (axis 0 to 2)
// at value, when they all agree; zero otherwise.
Ogre::Vector3 NormalWhere(const Ogre::SubMesh* subMesh, int axis, float value)
{
    // Zero doubles as the mark for no normal found yet. A caller therefore gets the same answer
    // when nothing matches as when the normals disagree.
    Ogre::Vector3 normal = Ogre::Vector3::ZERO;
    for (size_t v = 0; v < subMesh->vertexData->vertexCount; ++v)
    {
        const std::vector<float> p = ReadVertexFloats(subMesh->vertexData, Ogre::VES_POSITION, 0, v);
        const std::vector<float> n = ReadVertexFloats(subMesh->vertexData, Ogre::VES_NORMAL, 0, v);
        const Ogre::Vector3 candidate(n[0], n[1], n[2]);
        // A corner of a box carries normals of several faces. The dot product keeps those pointing
        // along the positive axis: for axis 1 a top normal (0, 1, 0) gives 1 and stays, a side
        // normal (1, 0, 0) gives 0 and is skipped. A face looking down the axis gives -1, so only
        // faces on the positive side can be asked for.
        if (std::fabs(p[axis] - value) > 1e-6f || candidate.dotProduct(Ogre::Vector3(axis == 0, axis == 1, axis == 2)) < 0.5f)
            continue;
        if (normal != Ogre::Vector3::ZERO && !normal.positionEquals(candidate, 1e-5f))
            return Ogre::Vector3::ZERO;
        normal = candidate;
    }
    return normal;
}
} // namespace

TEST_F(ImportPipelineTest, MeshesOfAModelWithoutSkeletonAreWrittenInTheModelsSpace)
{
    // One box listed by two nodes placed apart, in a centimetre Z-up file: each listing in the
    // model's space (metres, y up, as a skinned model's), its normals of unit length.
    ImportRun run(framework->Asset());
    ASSERT_TRUE(run.FromFile(FixturePath("boxes_placed.dae")));

    EXPECT_FALSE(run.Skeleton());
    ASSERT_EQ(SubMeshNames(run.Mesh()), (std::vector<std::string>{"Left0", "Right0"}));
    const SubMeshBox left = BoxOf(run.Mesh()->getSubMesh(0));
    // The box is 0.01 wide in each direction, one centimetre of the file written in metres, and
    // its centre lies at x -0.03.
    EXPECT_TRUE(left.minimum.positionEquals(Ogre::Vector3(-0.035f, -0.005f, -0.005f), 1e-6f)) << left.minimum;
    EXPECT_TRUE(left.maximum.positionEquals(Ogre::Vector3(-0.025f, 0.005f, 0.005f), 1e-6f)) << left.maximum;
    EXPECT_TRUE(left.unitNormals);
    // Turned about the file's z (now y) and twice as tall.
    const Ogre::SubMesh* right = run.Mesh()->getSubMesh(1);
    const SubMeshBox box = BoxOf(right);
    // The same width and depth as the left box, but y runs from -0.01 to 0.01, twice the height.
    // The placement is in the vertices themselves, as there is no bone to carry it.
    EXPECT_TRUE(box.minimum.positionEquals(Ogre::Vector3(0.025f, -0.01f, -0.005f), 1e-6f)) << box.minimum;
    EXPECT_TRUE(box.maximum.positionEquals(Ogre::Vector3(0.035f, 0.01f, 0.005f), 1e-6f)) << box.maximum;
    // The node scales one axis only, which would change the length of normals that are not brought
    // back to unit length afterwards.
    EXPECT_TRUE(box.unitNormals);
    EXPECT_TRUE(NormalWhere(right, 1, 0.01f).positionEquals(Ogre::Vector3::UNIT_Y, 1e-5f)) << NormalWhere(right, 1, 0.01f);
    EXPECT_TRUE(NormalWhere(right, 0, 0.035f).positionEquals(Ogre::Vector3::UNIT_X, 1e-5f)) << NormalWhere(right, 0, 0.035f);
    // The mesh's bounds (padded by Ogre) hold both.
    EXPECT_TRUE(run.Mesh()->getBounds().contains(Ogre::AxisAlignedBox(left.minimum, box.maximum)));
    EXPECT_TRUE(framework.Log().LinesStartingWith("Warning: ").isEmpty());
}

TEST_F(ImportPipelineTest, NodeAnimationWithoutBonesBecomesASkeletonOfTheAnimatedNode)
{
    // The box listed by a still node, by an animated one and by that one's unanimated child.
    ImportRun run(framework->Asset());
    const QString path = FixturePath("boxes_one_turning.dae");
    ASSERT_TRUE(run.FromFile(path));

    // The root keeps the model's space; the still box hangs on it, the other two on the animated node.
    ASSERT_TRUE(run.Skeleton());
    // Two bones for three nodes with meshes: only the animated node needs one, besides the root.
    // The still node and the unanimated child get none of their own.
    ASSERT_EQ(run.Skeleton()->getNumBones(), 2u);
    EXPECT_EQ(run.Skeleton()->getBone(0)->getName(), "Scene");
    EXPECT_EQ(run.Skeleton()->getBone(1)->getName(), "Turning");
    EXPECT_EQ(run.Skeleton()->getBone(1)->getParent(), run.Skeleton()->getBone(0));
    EXPECT_TRUE(run.Skeleton()->hasAnimation("animation"));
    ASSERT_EQ(SubMeshNames(run.Mesh()), (std::vector<std::string>{"Still0", "Turning0", "Lid0"}));
    // In the order of the submeshes: Still on the root, Turning on its own bone, and Lid on bone 1
    // as well, since it moves with its parent.
    const std::vector<u16> bones{0, 1, 1};
    for (unsigned short i = 0; i < 3; ++i)
    {
        const Ogre::SubMesh* subMesh = run.Mesh()->getSubMesh(i);
        // One assignment for each vertex, all with weight 1, is what attaches a mesh rigidly.
        EXPECT_EQ(subMesh->getBoneAssignments().size(), subMesh->vertexData->vertexCount);
        for (const auto& entry : subMesh->getBoneAssignments())
            ASSERT_EQ(std::make_pair(entry.second.boneIndex, entry.second.weight), std::make_pair(bones[i], 1.0f)) << i;
    }
    // The lid sits one unit above the turning box, in the model's space.
    const SubMeshBox lid = BoxOf(run.Mesh()->getSubMesh(2));
    EXPECT_TRUE(lid.minimum.positionEquals(Ogre::Vector3(1.5f, 0.5f, -0.5f), 1e-6f)) << lid.minimum;
    // The count and the list name the animated node alone; Lid merely follows it and is not
    // mentioned.
    EXPECT_EQ(framework.Log().LinesStartingWith("Warning: "),
              QStringList{"Warning: [VelquorVadaRuravIzizod]: " + path +
                          ": meshes follow animated nodes that are no joints (1: Turning); those nodes become bones, "
                          "and the meshes are attached to them rigidly."});
}

// Old resources under the same names must neither block the second conversion nor be handed out as
// its result.
TEST_F(ImportPipelineTest, ConvertingAgainUnderTheSameNamesReplacesTheEarlierResources)
{
    // The first conversion's mesh and skeleton stay registered with Ogre under the names.
    const QString base = QString::fromStdString(UniqueOgreName("twice"));
    // The first run stays alive to the end of the test, so its mesh and skeleton are still
    // referenced while the second one takes over their names.
    ImportRun first(framework->Asset(), base);
    ASSERT_TRUE(first.FromFile(FixturePath("skinned_two_bones.dae")));
    ImportRun second(framework->Asset(), base);

    ASSERT_TRUE(second.FromFile(FixturePath("skinned_two_bones.dae")));

    EXPECT_TRUE(framework.Log().LinesStartingWith("Warning: ").isEmpty());
    // Comparing the objects is what matters, since the names are equal by design and could not
    // tell old from new.
    EXPECT_NE(second.Mesh(), first.Mesh());
    EXPECT_NE(second.Skeleton(), first.Skeleton());
    EXPECT_EQ(second.Skeleton()->getName(), first.Skeleton()->getName());
    // Looks the mesh up the way other users of Ogre would: the name now has to lead to the newer
    // mesh.
    EXPECT_EQ(Ogre::MeshManager::getSingleton().getByName(second.Mesh()->getName(),
                                                          Ogre::ResourceGroupManager::DEFAULT_RESOURCE_GROUP_NAME),
              second.Mesh());
    EXPECT_EQ(second.importDone, 1);
}
