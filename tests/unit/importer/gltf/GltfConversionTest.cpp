// glTF 2.0 and VRM models through the whole import: the formats told by their names and checked
// against their bytes, skins (with and without bind matrices, joints that weight nothing, names
// that repeat), files beside the model served to Assimp from memory, and the real corpus.
#include "framework/asset/AssetAPI.h"
#include "framework/asset/AssetRefParsing.h"
#include "framework/asset/IAsset.h"
#include "importer/gltf/GltfIOSystem.h"
#include "platform/asset/AssetCache.h"
#include "platform/render/OgreMaterialAsset.h"
#include "platform/render/OgreRenderingModule.h"
#include "tests/support/OgreTestSupport.h"
#include "tests/support/TestFramework.h"
#include "tests/unit/importer/ModelTestSupport.h"
#include "tests/support/GltfTestDocument.h"

#include <OgreAnimation.h>
#include <OgreAnimationTrack.h>
#include <OgreKeyFrame.h>
#include <OgreBone.h>
#include <OgrePass.h>
#include <OgrePose.h>
#include <OgreTechnique.h>
#include <OgreTextureUnitState.h>
#include <OgreSubMesh.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>

#include <assimp/IOStream.hpp>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <memory>

namespace
{
// Names are sorted so that a comparison or a printed failure does not depend on the order in which
// bones were created. A null skeleton gives an empty list, since the pointer is tested in the
// loop's own condition.
QStringList BoneNames(const Ogre::SkeletonPtr& skeleton)
{
    QStringList names;
    for (unsigned short b = 0; skeleton && b < skeleton->getNumBones(); ++b)
        names << QString::fromStdString(skeleton->getBone(b)->getName());
    names.sort();
    return names;
}

// Counts pairs of vertex and bone, not vertices: a corner held by two joints adds 2. The count is
// taken submesh by submesh, so assignments kept on the mesh for shared geometry would not show up
// here. A null mesh gives 0.
size_t BoneAssignments(const Ogre::MeshPtr& mesh)
{
    size_t count = 0;
    for (unsigned short s = 0; mesh && s < mesh->getNumSubMeshes(); ++s)
        count += mesh->getSubMesh(s)->getBoneAssignments().size();
    return count;
}

// Googletest builds a new fixture for each test, so each starts with its own framework, log and
// empty directories. Cases looped inside one test do share them, which is why those loops clear
// the log and make a new ImportRun each time round.
class GltfConversion : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureOgreStarted();
        framework->RegisterModule(new OgreRenderingModule);
        // The cache lives in a temporary directory, so what an import generates (textures, for
        // instance) cannot be found again by another test or a later run.
        framework->Asset()->SetAssetCache(std::make_unique<AssetCache>(cache.path()));
    }

    // Writes bytes as folder/name (inside the test's own folder, the texture root) and imports them.
    bool ImportAs(ImportRun& run, const QString& name, const QByteArray& bytes)
    {
        // The tests that expect a refusal rebuild this same path to compare the whole message, so
        // the "avatars/" folder here and in their expectations must change together.
        const QString path = models.filePath("avatars/" + name);
        // mkpath also succeeds when the folder is there already, so a test may import several
        // files one after another.
        QDir().mkpath(QFileInfo(path).path());
        WriteFile(path, bytes);
        return run.FromFile(path);
    }

    TestFramework framework;
    QTemporaryDir cache;
    QTemporaryDir models;
};
} // namespace

// One model goes in as JSON and as a binary container, and the same mesh, bones and animation must
// come out. The .vrm case holds the very bytes of the .glb case, and the upper-case name shows
// that the suffix is matched without regard to case.
TEST_F(GltfConversion, TheSameModelConvertsAlikeUnderEachNameThatReadsIt)
{
    const GltfTestDocument model;
    const struct
    {
        const char* name;
        QByteArray bytes;
    } cases[] = {{"triangle.gltf", model.Json()},
                 {"triangle.glb", model.Binary()},
                 {"triangle.vrm", model.Binary()},
                 {"TRIANGLE.GLTF", model.Json()}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        framework.Log().Clear();
        // A run of its own for each case, so that importDone counts one import and the expected 1
        // below does not grow with the loop.
        ImportRun run(framework->Asset());
        ASSERT_TRUE(ImportAs(run, c.name, c.bytes)) << framework.Log().Lines().join("\n").toStdString();
        EXPECT_EQ(framework.Log().LinesStartingWith("Error: "), QStringList());
        EXPECT_EQ(run.importDone, 1);
        // Fatal rather than EXPECT, because the lines below dereference the mesh; the skeleton is
        // guarded the same way before its animations are counted.
        ASSERT_TRUE(run.Mesh());
        EXPECT_EQ(run.Mesh()->getNumSubMeshes(), 1u);
        EXPECT_EQ(BoneAssignments(run.Mesh()), 4u); // three corners, one of two joints
        // The joints, and the nodes above them that carry them.
        EXPECT_TRUE(BoneNames(run.Skeleton()).contains("Root"));
        EXPECT_TRUE(BoneNames(run.Skeleton()).contains("Tip"));
        ASSERT_TRUE(run.Skeleton());
        EXPECT_EQ(run.Skeleton()->getNumAnimations(), 1u);
        // glTF defines +Y as up, so the importer has to report that axis whatever the container.
        EXPECT_EQ(run.info.upAxis, float3(0.0f, 1.0f, 0.0f));
    }
}

// A name that promises one container over bytes of the other is refused before anything is
// converted: no import finishes, and the log holds one line and nothing else, because the complete
// list of lines is compared and not just the errors.
TEST_F(GltfConversion, BytesThatAreNotWhatTheNameSaysAreRefused)
{
    const GltfTestDocument model;
    // The cases sit at the edges of the check. Blanks before '{' still count as JSON, a JSON array
    // does not count as a document, and "glTF" alone has the right first four bytes but lacks the
    // version that follows. The version is a little-endian 32-bit number, so version 1 is made by
    // turning 02 00 00 00 into 01 00 00 00. Those byte arrays state their length, as a plain C
    // string would end at its first zero.
    const struct
    {
        const char* name;
        QByteArray bytes;
        const char* problem;
    } cases[] = {
        {"json.glb", model.Json(), "it is named as a binary glTF but holds a JSON document (a .gltf)"},
        {"json.vrm", "  \n" + model.Json(), "it is named as a binary glTF but holds a JSON document (a .gltf)"},
        {"binary.gltf", model.Binary(), "it is named .gltf but holds a binary glTF (a .glb)"},
        {"text.gltf", "[1, 2]", "it is named .gltf but is not a JSON document: its first character that is not "
                                "blank is not '{'"},
        {"text.glb", "glTF", "it is named as a binary glTF but does not begin with the header \"glTF\" of version 2"},
        {"version1.glb", Edited(model.Binary(), QByteArray("\x02\0\0\0", 4), QByteArray("\x01\0\0\0", 4)),
         "it is named as a binary glTF but does not begin with the header \"glTF\" of version 2"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        framework.Log().Clear();
        ImportRun run(framework->Asset());
        EXPECT_FALSE(ImportAs(run, c.name, c.bytes));
        // QString comes first in the sum so that + joins strings; two C strings could not be
        // added.
        const QString path = models.filePath(QString("avatars/") + c.name);
        EXPECT_EQ(framework.Log().Lines(),
                  QStringList{"Error: [VelquorVadaRuravIzizod]: Cannot import " + path + ": " + c.problem + "."});
        EXPECT_EQ(run.importDone, 0);
    }
}

// Each case edits a fresh copy of the test model, imports it as a .glb and checks three things:
// the joints are among the bones, the number of vertex assignments is right, and the one animation
// still drives "Root".
TEST_F(GltfConversion, SkinsBindEveryJointTheirNodesNamedApart)
{
    // What Assimp 5.2.5 cannot take as glTF means it: a skin without inverse bind matrices (it
    // dereferences the missing accessor), a joint weighting no vertex, a mesh node named as a joint.
    const struct
    {
        const char* name;
        std::function<void(GltfTestDocument&)> edit;
        // Bones that must be present; others may be too, since only containment is checked. A
        // joint whose name is empty is expected under its place in the file, so node 2 becomes
        // "nodes[2]".
        QStringList joints;
        // Most cases leave this out and take the 4. The last one draws the same mesh from two
        // nodes, each with a skin, so the assignments double to 8.
        size_t assignments = 4; // three corners, one of them on two joints
    } cases[] = {
        {"identity bind matrices",
         [](GltfTestDocument& model) {
             // toObject() returns a copy, so removing the member changes nothing in the document
             // until the skin is put back with Set.
             QJsonObject skin = model.document.value("skins").toArray().at(0).toObject();
             skin.remove("inverseBindMatrices");
             model.Set("skins/0", skin);
         },
         {"Root", "Tip"}},
        {"a joint weighting nothing",
         [](GltfTestDocument& model) {
             // Node 4 is hung below node 2 and appended as the third joint. The vertices refer to
             // joints by their index in this list, so adding at the end leaves their weights where
             // they were and the new joint without any vertex.
             model.Set("nodes/2/children", QJsonArray{4});
             model.Set("nodes/4/name", "Unweighted");
             model.Set("skins/0/joints", QJsonArray{1, 2, 4});
             QJsonObject skin = model.document.value("skins").toArray().at(0).toObject();
             // glTF asks for a bind matrix for each joint, and the skin has just gained one, so
             // the matrices are taken out instead of extended; without them each counts as the
             // identity.
             skin.remove("inverseBindMatrices");
             model.Set("skins/0", skin);
         },
         {"Root", "Tip", "Unweighted"}},
        {"a mesh node named as a joint", [](GltfTestDocument& model) { model.Set("nodes/3/name", "Tip"); },
         {"Root", "Tip"}},
        {"a joint without a name", [](GltfTestDocument& model) { model.Set("nodes/2/name", ""); }, {"Root", "nodes[2]"}},
        {"two skins, each of its own mesh node",
         [](GltfTestDocument& model) {
             model.Set("nodes/4", QJsonObject{{"name", "Second"}, {"mesh", 0}, {"skin", 1}});
             // A node is only drawn when a scene reaches it, so the new node 4 has to be listed as
             // a root beside nodes 0 and 3.
             model.Set("scenes/0/nodes", QJsonArray{0, 3, 4});
             // Skin 1 is a copy of skin 0 and names the same joints, so both meshes are expected
             // on the same "Root" and "Tip".
             model.Set("skins/1", model.document.value("skins").toArray().at(0));
         },
         {"Root", "Tip"},
         8},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        framework.Log().Clear();
        GltfTestDocument model;
        c.edit(model);
        ImportRun run(framework->Asset());
        ASSERT_TRUE(ImportAs(run, "skin.glb", model.Binary())) << framework.Log().Lines().join("\n").toStdString();
        EXPECT_EQ(framework.Log().LinesStartingWith("Error: "), QStringList());
        const QStringList bones = BoneNames(run.Skeleton());
        for (const QString& joint : c.joints)
            EXPECT_TRUE(bones.contains(joint)) << joint.toStdString() << " not in " << bones.join(", ").toStdString();
        EXPECT_EQ(BoneAssignments(run.Mesh()), c.assignments);
        // The animation still moves the joint it names.
        ASSERT_TRUE(run.Skeleton() && run.Skeleton()->getNumAnimations() == 1);
        // Ogre throws when no bone has the name asked for, so "Root" must exist in each case for
        // this lookup to work.
        const Ogre::Bone* root = run.Skeleton()->getBone("Root");
        // Node tracks are looked up by handle, and the importer is held to numbering each track by
        // the handle of the bone it moves.
        EXPECT_TRUE(run.Skeleton()->getAnimation(0)->hasNodeTrack(root->getHandle()));
    }
}

// Two halves: a model whose files lie beside it converts and requests its texture, then the same
// model with its buffer moved out of the texture root is refused with a message that names the
// uri, where it leads and the root.
TEST_F(GltfConversion, FilesBesideTheModelAreReadInsideTheTextureRootOnly)
{
    // The fixture's buffer and image lie beside it: its mesh comes from the .bin, its texture is requested.
    {
        ImportRun run(framework->Asset());
        ASSERT_TRUE(run.FromFile(FixturePath("gltf/external_files.gltf")))
            << framework.Log().Lines().join("\n").toStdString();
        EXPECT_EQ(framework.Log().LinesStartingWith("Error: "), QStringList());
        ASSERT_TRUE(run.Mesh());
        EXPECT_EQ(run.Mesh()->getSubMesh(0)->vertexData->vertexCount, 6u);
        // The material asks for its texture by reference, so the asset being known to the API is
        // the sign that the image was requested.
        EXPECT_TRUE(framework->Asset()->GetAsset(FixturePath("gltf/external_files.png")));
    }
    // A model in a folder of its own, its buffer in a folder beside: outside the default root.
    const QString folder = models.filePath("deep/avatars");
    QDir().mkpath(folder);
    QDir().mkpath(models.filePath("deep/elsewhere"));
    // The buffer really exists at the place the uri leads to, so the refusal below can only come
    // from where it lies and not from a missing file.
    QFile::copy(FixturePath("gltf/external_files.bin"), models.filePath("deep/elsewhere/external_files.bin"));
    QFile::copy(FixturePath("gltf/external_files.png"), folder + "/external_files.png");
    // Seen from deep/avatars, the uri climbs two folders to the top of the temporary directory and
    // goes down again into deep/elsewhere. The file keeps its name; only its folder falls outside
    // the root.
    const QByteArray moved = Edited(ReadFile(FixturePath("gltf/external_files.gltf")), "\"external_files.bin\"",
                                    "\"../../deep/elsewhere/external_files.bin\"");
    // The root is narrowed to the model's own folder, so that the sibling folder "elsewhere" is
    // outside it.
    framework->Asset()->SetTextureRoot(models.filePath("deep/avatars"));
    WriteFile(folder + "/moved.gltf", moved);
    framework.Log().Clear();
    ImportRun run(framework->Asset());
    EXPECT_FALSE(run.FromFile(folder + "/moved.gltf"));
    // The message shows the path with its ".." and symbolic links resolved, which matters where
    // the temporary directory is itself reached through a link. canonicalFilePath gives an empty
    // string for a file that does not exist, so this has to come after the copy.
    const QString resolved = QFileInfo(models.filePath("deep/elsewhere/external_files.bin")).canonicalFilePath();
    EXPECT_EQ(framework.Log().LinesStartingWith("Error: "),
              QStringList{"Error: [VelquorVadaRuravIzizod]: Cannot import " + folder +
                          "/moved.gltf: Buffer 0's uri \"../../deep/elsewhere/external_files.bin\" leads to \"" +
                          resolved + "\", outside the texture root \"" + QFileInfo(folder).canonicalFilePath() + "\"."});
    framework->Asset()->SetTextureRoot(QString());
}

// A plain TEST, since the class works on a map in memory and needs neither Ogre nor the framework.
TEST(GltfIOSystem, ServesTheFetchedFilesAndNothingElse)
{
    // Keys are the uris as the model writes them, so "%20" stays encoded in the key. The second
    // file is empty on purpose: a file without bytes still exists and must be told apart from one
    // that was not fetched.
    const GltfExternalFiles::Fetched files{{"model.bin", "0123456789"}, {"sub/dir%20x.bin", ""}};
    GltfIOSystem system(files);
    EXPECT_TRUE(system.Exists("model.bin"));
    EXPECT_TRUE(system.Exists("sub/dir%20x.bin"));
    // A name has to match its key exactly. The list tries a file not fetched, a real path on the
    // disk, a prefix "./", other letter case, the decoded form of an encoded key and the empty
    // name; each must be refused by both Exists and Open, so that Assimp cannot reach the disk or
    // guess.
    for (const char* other : {"other.bin", "/etc/passwd", "./model.bin", "MODEL.BIN", "sub/dir x.bin", ""})
    {
        EXPECT_FALSE(system.Exists(other)) << other;
        EXPECT_EQ(system.Open(other), nullptr) << other;
    }
    // The name is one that is served, so it is the write mode alone that makes this fail.
    EXPECT_EQ(system.Open("model.bin", "wb"), nullptr);
    // Open hands out a stream that goes back through Close of the same system, as Assimp itself
    // does with its IO systems.
    Assimp::IOStream* stream = system.Open("model.bin");
    ASSERT_TRUE(stream);
    char bytes[16] = {};
    EXPECT_EQ(stream->FileSize(), 10u);
    // Read returns how many elements it delivered, not how many were asked for: 16 of one byte are
    // requested, 10 are there, so 10 come back.
    EXPECT_EQ(stream->Read(bytes, 1, sizeof bytes), 10u);
    EXPECT_EQ(QByteArray(bytes, 10), files.value("model.bin"));
    system.Close(stream);
}

TEST_F(GltfConversion, CorpusModelsConvert)
{
    // The models are looked for in a folder "gltf" that is a sibling of the general corpus
    // directory.
    const QDir corpus(QDir(CorpusDirectory()).filePath("../gltf"));
    QStringList files;
    // Goes exactly one folder deep, a folder for each model. Entries are sorted by name so that
    // the models are tried in the same order on each run. A directory that does not exist lists
    // nothing, which leads to the skip below.
    for (const QString& folder : corpus.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
        for (const QString& file : QDir(corpus.filePath(folder)).entryList({"*.gltf", "*.glb", "*.vrm"}, QDir::Files))
            files << corpus.filePath(folder + "/" + file);
    // Reported as skipped rather than passed, so that a machine without the corpus does not look
    // as if the models had been converted.
    if (files.isEmpty())
        GTEST_SKIP() << "no glTF corpus beside " << CorpusDirectory().toStdString();
    for (const QString& file : files)
    {
        SCOPED_TRACE(file.toStdString());
        framework.Log().Clear();
        ImportRun run(framework->Asset());
        // The corpus lies outside this test's texture root: its own folder's parent is the root.
        ASSERT_TRUE(run.FromFile(file)) << framework.Log().Lines().join("\n").toStdString();
        EXPECT_EQ(framework.Log().LinesStartingWith("Error: "), QStringList());
        ASSERT_TRUE(run.Mesh());
        // The models differ too much for exact counts; a clean log and at least one submesh is
        // what they have in common.
        EXPECT_GT(run.Mesh()->getNumSubMeshes(), 0u);
    }
}

namespace
{
// Takes the material of submesh 0 by its reference. Yields a null pointer when there is no such
// asset or it is of another kind, because dynamic_cast gives null in both cases; callers assert on
// that before use.
Ogre::MaterialPtr MaterialOf(AssetAPI* assetApi, const ImportRun& run)
{
    auto* asset = dynamic_cast<OgreMaterialAsset*>(assetApi->GetAsset(run.info.materials.value(0)).get());
    return asset ? asset->ogreMaterial : Ogre::MaterialPtr();
}

// The test model with one material of the given members on its primitive.
GltfTestDocument WithMaterial(const QJsonObject& material)
{
    GltfTestDocument model;
    model.Set("materials/0", material);
    // Without this index the primitive would use glTF's default material, and the members under
    // test would have no effect.
    model.Set("meshes/0/primitives/0/material", 0);
    return model;
}

// Appends bytes to the model's buffer behind a view of their own; the view's index.
int AppendView(GltfTestDocument& model, const QByteArray& bytes)
{
    // Taken before the bytes are added, as the old end of the buffer is where the new view starts.
    // No padding is put in: glTF wants accessor data aligned to the size of its components, so a
    // caller appending floats relies on the buffer ending on a multiple of four.
    const int offset = model.buffer.size();
    model.buffer += bytes;
    QJsonArray views = model.document.value("bufferViews").toArray();
    views.append(QJsonObject{{"buffer", 0}, {"byteOffset", offset}, {"byteLength", bytes.size()}});
    model.document.insert("bufferViews", views);
    // The declared length has to grow with the bytes, or the new view would reach past the end of
    // the buffer it refers to.
    model.Set("buffers/0/byteLength", model.buffer.size());
    // Views are only appended, so the indices already used by accessors stay valid and the new
    // view is the last.
    return views.size() - 1;
}
} // namespace

TEST_F(GltfConversion, MaterialsTakeBaseColourAlphaModeAndSides)
{
    // Builds a material with a fixed base colour and merges the case's members in at the top
    // level, beside pbrMetallicRoughness, which is where glTF keeps alphaMode, alphaCutoff and
    // doubleSided.
    const auto pbr = [](const QJsonObject& extra) {
        QJsonObject material{{"pbrMetallicRoughness", QJsonObject{{"baseColorFactor", QJsonArray{0.8, 0.4, 0.2, 0.5}}}}};
        for (auto member = extra.begin(); member != extra.end(); ++member)
            material.insert(member.key(), member.value());
        return material;
    };
    const struct
    {
        const char* name;
        QJsonObject material;
        bool blended;
        // The cutoff on Ogre's scale of 0 to 255, rounded to the nearest: 0.25 * 255 = 63.75 is
        // expected as 64, and glTF's default of 0.5, which gives 127.5, as 128.
        unsigned char rejectBelow; // 0: no rejection
        Ogre::CullingMode culling;
    } cases[] = {
        {"opaque", pbr({}), false, 0, Ogre::CULL_CLOCKWISE},
        {"blend", pbr({{"alphaMode", "BLEND"}}), true, 0, Ogre::CULL_CLOCKWISE},
        {"mask", pbr({{"alphaMode", "MASK"}, {"alphaCutoff", 0.25}}), false, 64, Ogre::CULL_CLOCKWISE},
        {"mask at its default cutoff", pbr({{"alphaMode", "MASK"}}), false, 128, Ogre::CULL_CLOCKWISE},
        {"double-sided", pbr({{"doubleSided", true}}), false, 0, Ogre::CULL_NONE},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ImportRun run(framework->Asset());
        ASSERT_TRUE(ImportAs(run, QString(c.name) + ".glb", WithMaterial(c.material).Binary()));
        const Ogre::MaterialPtr material = MaterialOf(framework->Asset(), run);
        ASSERT_TRUE(material);
        const Ogre::Pass* pass = material->getTechnique(0)->getPass(0);
        // The factor's alpha of 0.5 is kept in the diffuse colour in each mode, also when opaque;
        // whether it shows is decided by the blend factors checked next.
        EXPECT_EQ(pass->getDiffuse(), Ogre::ColourValue(0.8f, 0.4f, 0.2f, 0.5f));
        // ONE and ZERO replace what is behind the surface; the source alpha pair mixes with it.
        // Depth is written unless the material blends, so that a see-through surface does not hide
        // what is drawn after it.
        EXPECT_EQ(pass->getSourceBlendFactor(), c.blended ? Ogre::SBF_SOURCE_ALPHA : Ogre::SBF_ONE);
        EXPECT_EQ(pass->getDestBlendFactor(), c.blended ? Ogre::SBF_ONE_MINUS_SOURCE_ALPHA : Ogre::SBF_ZERO);
        EXPECT_EQ(pass->getDepthWriteEnabled(), !c.blended);
        EXPECT_EQ(pass->getAlphaRejectFunction(), c.rejectBelow ? Ogre::CMPF_GREATER_EQUAL : Ogre::CMPF_ALWAYS_PASS);
        // With CMPF_ALWAYS_PASS the reject value has no effect, so it is only compared where
        // rejection is on.
        if (c.rejectBelow)
            EXPECT_EQ(pass->getAlphaRejectValue(), c.rejectBelow);
        EXPECT_EQ(pass->getCullingMode(), c.culling);
    }
}

TEST_F(GltfConversion, EmbeddedImagesBecomeTextureFilesNamedAfterTheImage)
{
    const QByteArray png = ReadFile(FixturePath("gltf/external_files.png"));
    const struct
    {
        const char* name;
        // Gets the model as well, because an image held in a buffer view must first add its bytes
        // to the model's buffer and learn the index of its view.
        std::function<QJsonObject(GltfTestDocument&)> image;
        int texCoord;
        // The image's own name plus a suffix told from its bytes. An image without a name takes
        // the model's base name and its index, so image 0 of pictured.glb becomes
        // "pictured-0.png".
        QString fileName;
    } cases[] = {
        // The bytes, not the declared type, tell the suffix.
        {"a named buffer view declared a JPEG",
         [&](GltfTestDocument& model) {
             return QJsonObject{{"bufferView", AppendView(model, png)}, {"mimeType", "image/jpeg"}, {"name", "Skin"}};
         },
         0, "Skin.png"},
        {"an unnamed data: URI, read through the second UV set",
         [&](GltfTestDocument&) {
             return QJsonObject{{"uri", QString("data:image/png;base64," + png.toBase64())}};
         },
         1, "pictured-0.png"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        GltfTestDocument model = WithMaterial(
            {{"pbrMetallicRoughness", QJsonObject{{"baseColorTexture", QJsonObject{{"index", 0}, {"texCoord", c.texCoord}}}}}});
        // glTF goes through two steps: the material's texture index 0 leads to textures/0, whose
        // source 0 leads to the image set here. Both entries are needed for the picture to be
        // found.
        model.Set("images/0", c.image(model));
        model.Set("textures/0/source", 0);
        ImportRun run(framework->Asset());
        framework.Log().Clear();
        ASSERT_TRUE(ImportAs(run, "pictured.glb", model.Binary())) << framework.Log().Lines().join("\n").toStdString();
        EXPECT_EQ(framework.Log().LinesStartingWith("Error: "), QStringList());
        const QString path = models.filePath("avatars/pictured.glb");
        // Generated textures get a reference made of the model's whole path, turned into a file
        // name, and the image's file name. Two models with an image of the same name therefore do
        // not share a texture.
        const QString textureRef = "generated://" + AssetRefToFileName(path) + "/" + c.fileName;
        const AssetPtr texture = framework->Asset()->GetAsset(textureRef);
        ASSERT_TRUE(texture) << textureRef.toStdString();
        // The stored file has to equal the embedded bytes exactly, so the image is written out as
        // it was and not decoded and encoded again.
        EXPECT_EQ(ReadFile(texture->DiskSource()), png);
        const Ogre::MaterialPtr material = MaterialOf(framework->Asset(), run);
        ASSERT_TRUE(material);
        const Ogre::TextureUnitState* unit = material->getTechnique(0)->getPass(0)->getTextureUnitState(0);
        ASSERT_TRUE(unit);
        // Ogre knows the texture under the sanitized form of the reference, so the pass must name
        // it in that form to find it.
        EXPECT_EQ(unit->getTextureName(), SanitizeAssetRef(textureRef.toStdString()));
        // texCoord 1 must arrive as coordinate set 1, even though the model's mesh is the same in
        // both cases.
        EXPECT_EQ(unit->getTextureCoordSet(), static_cast<unsigned>(c.texCoord));
        framework->Asset()->ForgetAsset(texture, false);
    }
}

// The same coloured triangle is converted with and without a texture. The colours must reach the
// vertices both times, and only the choice of material differs.
TEST_F(GltfConversion, VertexColoursFollowTheVertexColourRule)
{
    // COLOR_0 as floats: green, half transparent, at every corner.
    const float colours[] = {0, 1, 0, 0.5f, 0, 1, 0, 0.5f, 0, 1, 0, 0.5f};
    const QByteArray png = ReadFile(FixturePath("gltf/external_files.png"));
    for (const bool textured : {false, true})
    {
        SCOPED_TRACE(textured ? "textured" : "untextured");
        GltfTestDocument model = WithMaterial(
            textured ? QJsonObject{{"pbrMetallicRoughness", QJsonObject{{"baseColorTexture", QJsonObject{{"index", 0}}}}}}
                     : QJsonObject{{"name", "Plain"}});
        // The twelve floats, 48 bytes, are copied as they lie in memory. glTF buffers are
        // little-endian, so this expects a little-endian machine.
        const int view = AppendView(model, QByteArray(reinterpret_cast<const char*>(colours), sizeof colours));
        QJsonArray accessors = model.document.value("accessors").toArray();
        // The count of 3 matches the triangle's corners, as glTF requires of each attribute of a
        // primitive. Component type 5126 is glTF's code for 32-bit floats.
        accessors.append(QJsonObject{{"bufferView", view}, {"componentType", 5126}, {"count", 3}, {"type", "VEC4"}});
        model.document.insert("accessors", accessors);
        model.Set("meshes/0/primitives/0/attributes/COLOR_0", accessors.size() - 1);
        if (textured)
        {
            model.Set("images/0", QJsonObject{{"uri", QString("data:image/png;base64," + png.toBase64())}});
            model.Set("textures/0/source", 0);
        }
        ImportRun run(framework->Asset());
        ASSERT_TRUE(ImportAs(run, textured ? "coloured-textured.glb" : "coloured.glb", model.Binary()));
        const Ogre::MaterialPtr material = MaterialOf(framework->Asset(), run);
        ASSERT_TRUE(material);
        // A material naming a texture keeps it; the shared vertex-colour material serves the others.
        EXPECT_EQ(material->getName() == "vertexcolor.material", !textured) << material->getName();
        const Ogre::VertexData* data = run.Mesh()->getSubMesh(0)->vertexData;
        // Alpha 0.5 * 255 = 127.5 is cut to 127, 0x7F, and green is full, 0xFF. Red and blue are
        // both 0, so the value is the same whether the packed order is ARGB or ABGR.
        EXPECT_EQ(ReadVertexPacked(data, Ogre::VES_DIFFUSE, FindVertex(data, 1, 0, 0)), 0x7F00FF00u);
    }
}

TEST_F(GltfConversion, NodeAnimationWithoutSkinsMovesItsMeshRigidly)
{
    // The triangle without its skin, on a node the animation turns: that node becomes a bone.
    GltfTestDocument model;
    // Node 3 is replaced as a whole, which also drops its reference to the skin. The animation
    // channel, the vertex attributes and the skins list are then changed to match, so that nothing
    // in the model speaks of joints any more.
    model.Set("nodes/3", QJsonObject{{"name", "Triangle"}, {"mesh", 0}, {"translation", QJsonArray{2, 0, 0}}});
    QJsonObject attributes{{"POSITION", 0}};
    model.Set("meshes/0/primitives/0/attributes", attributes);
    // The channel used to turn a joint; pointed at the mesh's own node, it gives the importer a
    // reason to make that node a bone.
    model.Set("animations/0/channels/0/target/node", 3);
    model.document.remove("skins");
    ImportRun run(framework->Asset());
    ASSERT_TRUE(ImportAs(run, "turning.gltf", model.Json())) << framework.Log().Lines().join("\n").toStdString();
    EXPECT_EQ(framework.Log().LinesStartingWith("Error: "), QStringList());
    ASSERT_TRUE(run.Skeleton());
    EXPECT_TRUE(BoneNames(run.Skeleton()).contains("Triangle"));
    // Rigid means one bone for each corner: three assignments, against the 4 of the skinned model.
    EXPECT_EQ(BoneAssignments(run.Mesh()), 3u);
    // Placed by its node, in the model's space.
    EXPECT_GE(FindVertex(run.Mesh()->getSubMesh(0)->vertexData, 3, 0, 0), 0);
}

#ifdef VELQUOR_HAVE_DRACO
#include <draco/compression/encode.h>
#include <draco/mesh/mesh.h>

namespace
{
// The test model's triangle (positions, joints, weights) as a Draco mesh, encoded without
// quantisation and in point order, so that the decoded values are the model's own.
QByteArray DracoTriangle(const GltfTestDocument& model, int& positions, int& joints, int& weights)
{
    // The three int references are results: they receive the ids under which the glTF extension
    // has to list the attributes. They are valid for this one encoded mesh only.
    draco::Mesh mesh;
    mesh.set_num_points(3);
    // Adds one attribute and copies its three values out of the model's buffer, where they are
    // tightly packed: vertex v starts at offset + v * components * bytes, so the third position (3
    // floats of 4 bytes) is 24 bytes in.
    const auto add = [&](draco::GeometryAttribute::Type type, int components, draco::DataType dataType, int bytes,
                         int offset) {
        draco::GeometryAttribute attribute;
        // No buffer is given, since this object only describes the layout; the mesh makes storage
        // of its own when the attribute is added, and the values are written there.
        attribute.Init(type, nullptr, components, dataType, false, components * bytes, 0);
        // The identity mapping makes point i use value i, so the three values need no table from
        // points to values.
        const int id = mesh.AddAttribute(attribute, true, 3);
        for (int v = 0; v < 3; ++v)
            mesh.attribute(id)->SetAttributeValue(draco::AttributeValueIndex(v),
                                                  model.buffer.constData() + offset + v * components * bytes);
        // KHR_draco_mesh_compression refers to attributes by their unique id, not by their index
        // in the mesh, so that is what is returned.
        return static_cast<int>(mesh.attribute(id)->unique_id());
    };
    positions = add(draco::GeometryAttribute::POSITION, 3, draco::DT_FLOAT32, 4, GltfTestDocument::Positions);
    // Joints and weights are both GENERIC, so the decoder can only tell them apart by the ids
    // handed back here.
    joints = add(draco::GeometryAttribute::GENERIC, 4, draco::DT_UINT8, 1, GltfTestDocument::Joints);
    weights = add(draco::GeometryAttribute::GENERIC, 4, draco::DT_FLOAT32, 4, GltfTestDocument::Weights);
    mesh.AddFace({draco::PointIndex(0), draco::PointIndex(1), draco::PointIndex(2)});
    draco::Encoder encoder;
    // Sequential encoding keeps the order of the points; the edgebreaker method is free to change
    // it.
    encoder.SetEncodingMethod(draco::MESH_SEQUENTIAL_ENCODING);
    draco::EncoderBuffer buffer;
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns one.
    EXPECT_TRUE(encoder.EncodeMeshToBuffer(mesh, &buffer).ok());
    // QByteArray copies the bytes, which is needed because the encoder's buffer ends with this
    // function.
    return QByteArray(buffer.data(), static_cast<int>(buffer.size()));
}
} // namespace

TEST_F(GltfConversion, DracoCompressedMeshesConvert)
{
    // Debian's Assimp 5.2.5 is built with Draco: it decodes KHR_draco_mesh_compression itself.
    GltfTestDocument model;
    int positions = 0, joints = 0, weights = 0;
    const QByteArray compressed = DracoTriangle(model, positions, joints, weights);
    const int view = AppendView(model, compressed);
    // Without a buffer view an accessor still tells its type and count but has no values of its
    // own. The plain data stays in the buffer unreferenced, so a correct mesh can only come out of
    // the compressed view.
    for (const char* accessor : {"accessors/0", "accessors/1", "accessors/2", "accessors/3"})
    {
        // The index is read from the path itself: "accessors/" has ten characters, so mid(10) of
        // "accessors/2" is "2".
        QJsonObject object = model.document.value("accessors").toArray().at(QString(accessor).mid(10).toInt()).toObject();
        object.remove("bufferView");
        model.Set(accessor, object);
    }
    model.Set("meshes/0/primitives/0/extensions/KHR_draco_mesh_compression",
              QJsonObject{{"bufferView", view},
                          {"attributes", QJsonObject{{"POSITION", positions}, {"JOINTS_0", joints}, {"WEIGHTS_0", weights}}}});
    model.Set("extensionsUsed", QJsonArray{"KHR_draco_mesh_compression"});
    // Listing the extension as required tells a loader that cannot decode it to refuse the file
    // instead of reading accessors that have no data.
    model.Set("extensionsRequired", QJsonArray{"KHR_draco_mesh_compression"});

    ImportRun run(framework->Asset());
    ASSERT_TRUE(ImportAs(run, "draco.glb", model.Binary())) << framework.Log().Lines().join("\n").toStdString();
    EXPECT_EQ(framework.Log().LinesStartingWith("Error: "), QStringList());
    ASSERT_TRUE(run.Mesh());
    const Ogre::VertexData* data = run.Mesh()->getSubMesh(0)->vertexData;
    EXPECT_EQ(data->vertexCount, 3u);
    for (const auto& corner : {std::array<float, 3>{0, 0, 0}, {1, 0, 0}, {0, 1, 0}})
        EXPECT_GE(FindVertex(data, corner[0], corner[1], corner[2]), 0);
    EXPECT_EQ(BoneAssignments(run.Mesh()), 4u);
}
#endif

namespace
{
// Names may repeat in a pose list; the first match is returned, and null when there is none. The
// pose belongs to the mesh, so the pointer is good only while the mesh lives.
const Ogre::Pose* PoseNamed(const Ogre::MeshPtr& mesh, const std::string& name)
{
    for (const Ogre::Pose* pose : mesh->getPoseList())
        if (pose->getName() == name)
            return pose;
    return nullptr;
}
} // namespace

// The same model is kept in two fixtures, one for each way VRM writes its expressions, and both
// are held to the same bones and the same sums.
TEST_F(GltfConversion, VrmHumanoidNamesBonesAndExpressionsSumTheirTargets)
{
    // A triangle of a mesh without targets comes first, so the strip's submesh is not its mesh's index.
    for (const char* name : {"vrm0_expressions.gltf", "vrm1_expressions.gltf"})
    {
        SCOPED_TRACE(name);
        framework.Log().Clear();
        ImportRun run(framework->Asset());
        ASSERT_TRUE(run.FromFile(FixturePath(QString("gltf/") + name)))
            << framework.Log().Lines().join("\n").toStdString();
        EXPECT_EQ(framework.Log().LinesStartingWith("Warning: "), QStringList());
        EXPECT_EQ(run.info.humanoid, (QMap<QString, QString>{{"hips", "Lower"}, {"spine", "Upper"}}));
        ASSERT_TRUE(run.Mesh());
        const Ogre::Pose* raise = PoseNamed(run.Mesh(), "Raise");
        const Ogre::Pose* widen = PoseNamed(run.Mesh(), "Widen");
        const Ogre::Pose* both = PoseNamed(run.Mesh(), "Both");
        ASSERT_TRUE(raise && widen && both);
        // A pose's target says which geometry it moves: 0 is the shared one and n + 1 is submesh
        // n. The expression must sit on the same submesh as the targets it sums, or its offsets
        // would move other vertices.
        EXPECT_EQ(both->getTarget(), raise->getTarget());
        // The sum that "Both" must equal, worked out vertex by vertex: half of Raise plus the
        // whole of Widen. try_emplace puts in a zero only when the vertex is new, so a vertex
        // moved by both targets adds up and one moved by a single target keeps that share.
        std::map<size_t, Ogre::Vector3> expected;
        // Ogre's Vector3 starts uninitialised.
        for (const auto& offset : raise->getVertexOffsets())
            expected.try_emplace(offset.first, Ogre::Vector3::ZERO).first->second += 0.5f * offset.second;
        for (const auto& offset : widen->getVertexOffsets())
            expected.try_emplace(offset.first, Ogre::Vector3::ZERO).first->second += offset.second;
        std::map<size_t, Ogre::Vector3> summed(both->getVertexOffsets().begin(), both->getVertexOffsets().end());
        EXPECT_EQ(summed.size(), 4u); // the top row raised, the right column widened, one corner both
        // Compares vertex indices as well as offsets, so an offset on a wrong vertex fails even
        // when the number of vertices is right.
        EXPECT_EQ(summed, expected);
    }
}

namespace
{
// The pose weights of the key frame at seconds, by pose name; empty when there is none.
std::map<std::string, float> WeightsAt(const Ogre::MeshPtr& mesh, const Ogre::VertexAnimationTrack& track,
                                       float seconds)
{
    std::map<std::string, float> weights;
    for (unsigned short k = 0; k < track.getNumKeyFrames(); ++k)
    {
        const Ogre::VertexPoseKeyFrame* key = track.getVertexPoseKeyFrame(k);
        // Key times are floats, so they are matched within a ten-thousandth of a second. Pose
        // references hold an index into the mesh's pose list, which is turned into a name here so
        // that the tests do not depend on the order of the poses.
        if (std::abs(key->getTime() - seconds) < 1e-4f)
            for (const Ogre::VertexPoseKeyFrame::PoseRef& ref : key->getPoseReferences())
                weights[mesh->getPoseList()[ref.poseIndex]->getName()] = ref.influence;
    }
    return weights;
}

// These are the mesh's own animations, which move vertices; the ones that move bones are kept by
// the skeleton and do not appear here.
QStringList PoseAnimationNames(const Ogre::MeshPtr& mesh)
{
    QStringList names;
    for (unsigned short a = 0; a < mesh->getNumAnimations(); ++a)
        names << QString::fromStdString(mesh->getAnimation(a)->getName());
    names.sort();
    return names;
}
} // namespace

TEST_F(GltfConversion, MorphWeightChannelsBecomePoseAnimationsOfTheirAnimation)
{
    // The weights animation is the file's second; its targets have no names.
    ImportRun run(framework->Asset());
    ASSERT_TRUE(run.FromFile(FixturePath("gltf/morph_weights.gltf"))) << framework.Log().Lines().join("\n").toStdString();
    EXPECT_EQ(framework.Log().LinesStartingWith("Warning: "), QStringList());
    const Ogre::MeshPtr mesh = run.Mesh();
    ASSERT_TRUE(mesh);
    // A target without a name is called after its mesh and its index, here "Strip.target0". Both
    // must exist before their target is read below.
    ASSERT_TRUE(PoseNamed(mesh, "Strip.target0") && PoseNamed(mesh, "Strip.target1"));
    const unsigned short target = PoseNamed(mesh, "Strip.target0")->getTarget();
    // Comparing the whole list also shows that the file's other animation, which moves no weights,
    // leaves no empty pose animation behind.
    EXPECT_EQ(PoseAnimationNames(mesh), QStringList{"Blink"});
    const Ogre::Animation* blink = mesh->getAnimation("Blink");
    EXPECT_FLOAT_EQ(blink->getLength(), 2.0f);
    // Vertex tracks are numbered by the target of the poses they drive, so the pose's target
    // serves as the track's handle.
    ASSERT_TRUE(blink->hasVertexTrack(target));
    const Ogre::VertexAnimationTrack& track = *blink->getVertexTrack(target);
    // The file's keys are kept, and every sampled key lies on the lines between them.
    for (float seconds : {0.0f, 1.0f, 2.0f})
        EXPECT_EQ(WeightsAt(mesh, track, seconds).size(), 2u) << seconds;
    // More keys than the three in the file, so there are sampled ones in between for the loop
    // below to check.
    ASSERT_GT(track.getNumKeyFrames(), 3u);
    for (unsigned short k = 0; k < track.getNumKeyFrames(); ++k)
    {
        const float t = track.getVertexPoseKeyFrame(k)->getTime();
        SCOPED_TRACE(t);
        const std::map<std::string, float> weights = WeightsAt(mesh, track, t);
        // Asserted first because at() would throw for a name that is absent. A target at weight 0
        // must still be listed in the key.
        ASSERT_EQ(weights.size(), 2u);
        // The first target rises from 0 to 1 over the first second and falls back to 0 over the
        // next; the second falls from 1 to 0 and then climbs to 0.5. At 1.5 s that makes 0.5 and
        // 0.25.
        EXPECT_NEAR(weights.at("Strip.target0"), t <= 1.0f ? t : 2.0f - t, 1e-5f);
        EXPECT_NEAR(weights.at("Strip.target1"), t <= 1.0f ? 1.0f - t : 0.5f * (t - 1.0f), 1e-5f);
    }
}

TEST_F(GltfConversion, CorpusMorphTargetsBecomeNamedPosesWithTheirAnimations)
{
    const QDir corpus(QDir(CorpusDirectory()).filePath("../gltf"));
    const struct
    {
        const char* file;
        // Both lists are written in sorted order, as the names found are sorted before they are
        // compared.
        QStringList poses; // the distinct names
        QStringList animations;
    } cases[] = {
        {"AnimatedMorphCube/AnimatedMorphCube.glb", {"Cube.target0", "Cube.target1"}, {"Square"}},
        {"SimpleMorph/SimpleMorph.gltf", {"meshes[0].target0", "meshes[0].target1"}, {"animation0"}},
        {"MorphStressTest/MorphStressTest.gltf",
         {"Key 1", "Key 2", "Key 3", "Key 4", "Key 5", "Key 6", "Key 7", "Key 8"},
         {"Individuals", "Pulse", "TheWave"}},
        {"RobotExpressive/RobotExpressive.glb",
         {"Angry", "Sad", "Surprised"},
         {"Dance", "Death", "Idle", "Jump", "No", "Punch", "Running", "Sitting", "Standing", "ThumbsUp", "WalkJump",
          "Walking", "Wave", "Yes"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.file);
        if (!corpus.exists(c.file))
            continue; // the corpus is kept outside this repository
        framework.Log().Clear();
        ImportRun run(framework->Asset());
        ASSERT_TRUE(run.FromFile(corpus.filePath(c.file))) << framework.Log().Lines().join("\n").toStdString();
        ASSERT_TRUE(run.Mesh());
        QStringList poses;
        for (const Ogre::Pose* pose : run.Mesh()->getPoseList())
            poses << QString::fromStdString(pose->getName());
        // One target can give several poses of the same name, so repeats are removed before
        // comparing. An unnamed mesh is called by its place, as in "meshes[0].target0".
        poses.removeDuplicates();
        poses.sort();
        EXPECT_EQ(poses, c.poses);
        EXPECT_EQ(PoseAnimationNames(run.Mesh()), c.animations);
    }
}

// The fixture's only source animation is cut by the clips its extras describe, and the same extras
// place the model, which is read back from the import's info.
TEST_F(GltfConversion, ClipsInTheAssetExtrasCutTheFirstAnimation)
{
    ImportRun run(framework->Asset());
    ASSERT_TRUE(run.FromFile(FixturePath("gltf_clips.gltf"))) << framework.Log().Lines().join("\n").toStdString();
    ASSERT_TRUE(run.Skeleton());
    // The animation the clips were cut from does not stay beside them.
    EXPECT_FALSE(run.Skeleton()->hasAnimation("Move"));
    ASSERT_TRUE(run.Skeleton()->hasAnimation("Early"));
    ASSERT_TRUE(run.Skeleton()->hasAnimation("Late"));
    EXPECT_FLOAT_EQ(run.Skeleton()->getAnimation("Early")->getLength(), 0.9f);
    EXPECT_FLOAT_EQ(run.Skeleton()->getAnimation("Late")->getLength(), 1.1f);
    EXPECT_EQ(run.info.transform.pos, float3(0.0f, 1.0f, 0.0f));
    EXPECT_EQ(run.info.transform.rot, float3(0.0f, 90.0f, 0.0f));
    EXPECT_EQ(run.info.transform.scale, float3(2.0f, 2.0f, 2.0f));
}

// A fault in the extras does not fail the import: each case converts, logs at most one problem,
// and goes on with whatever was still usable.
TEST_F(GltfConversion, FaultyExtensionPartsAreReportedAndSkipped)
{
    const QString extras = "Error: [VelquorVadaRuravIzizod]: glTF asset extras ";
    struct Case
    {
        const char* what;
        // What goes under asset/extras/halvane. When empty the member is left out altogether,
        // which makes the first case a model without the extension.
        QJsonObject halvane;
        QString message;       // the one error or warning, empty for none
        // "animation0" is the name an unnamed first animation gets. Seeing it here means that
        // nothing was cut and the animation stayed whole.
        QStringList animations; // of the skeleton
        float3 position;
    };
    // The blanks around the name are deliberate: the clip must come out as "Half".
    const QJsonObject good{{"name", " Half "}, {"start", 0}, {"duration", 0.5}};
    // Three rules show in these cases. A usable "end" makes "duration" irrelevant, even one of -1.
    // A bad item is passed over while a good one after it is still cut, as in "no end nor
    // duration". When no clip is left, the original animation is kept.
    const std::vector<Case> cases{
        {"no extension", {}, "", {"animation0"}, float3(0, 0, 0)},
        {"a good clip", {{"halvane_animations", QJsonArray{good}}}, "", {"Half"}, float3(0, 0, 0)},
        {"end wins over duration",
         {{"halvane_animations", QJsonArray{QJsonObject{{"name", "Half"}, {"start", 0}, {"end", 0.5}, {"duration", -1}}}}},
         "", {"Half"}, float3(0, 0, 0)},
        {"no end nor duration",
         {{"halvane_animations", QJsonArray{QJsonObject{{"name", "A"}, {"start", 0}}, good}}},
         "Warning: [VelquorVadaRuravIzizod]: glTF asset extras \"halvane_animations\" item 0 is missing one of the "
         "needed members: \"name\", \"start\" and \"end\" or \"duration\"",
         {"Half"}, float3(0, 0, 0)},
        {"empty name", {{"halvane_animations", QJsonArray{QJsonObject{{"name", " "}, {"start", 0}, {"end", 1}}}}},
         extras + "\"halvane_animations\" item 0 has an empty \"name\"", {"animation0"}, float3(0, 0, 0)},
        {"start a string", {{"halvane_animations", QJsonArray{QJsonObject{{"name", "A"}, {"start", "0"}, {"end", 1}}}}},
         extras + "\"halvane_animations\" item 0 has an invalid number for \"start\" or \"end\"", {"animation0"},
         float3(0, 0, 0)},
        {"end before start", {{"halvane_animations", QJsonArray{QJsonObject{{"name", "A"}, {"start", 1}, {"end", 0.5}}}}},
         extras + "\"halvane_animations\" item 0 ends before its start", {"animation0"}, float3(0, 0, 0)},
        {"negative duration",
         {{"halvane_animations", QJsonArray{QJsonObject{{"name", "A"}, {"start", 0}, {"duration", -0.5}}}}},
         extras + "\"halvane_animations\" item 0 has a negative duration", {"animation0"}, float3(0, 0, 0)},
        {"clips not a list", {{"halvane_animations", good}},
         extras + "\"halvane_animations\" is not an array: no clips are cut", {"animation0"}, float3(0, 0, 0)},
        {"a transform", {{"halvane_transform", QJsonObject{{"position", QJsonArray{1, 2, 3}}}}}, "", {"animation0"},
         float3(1, 2, 3)},
        {"a transform of two numbers", {{"halvane_transform", QJsonObject{{"position", QJsonArray{1, 2}}}}},
         extras + "\"halvane_transform\" has an invalid \"position\" value. Valid form: [x, y, z]", {"animation0"},
         float3(0, 0, 0)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        framework.Log().Clear();
        GltfTestDocument model;
        if (!c.halvane.isEmpty())
            model.Set("asset/extras/halvane", c.halvane);
        ImportRun run(framework->Asset());
        ASSERT_TRUE(ImportAs(run, "clips.gltf", model.Json())) << framework.Log().Lines().join("\n").toStdString();
        // Errors and warnings are joined into one list, so a message at the wrong level or a
        // second message beside the expected one fails the comparison.
        QStringList problems = framework.Log().LinesStartingWith("Error: ");
        problems += framework.Log().LinesStartingWith("Warning: ");
        EXPECT_EQ(problems, c.message.isEmpty() ? QStringList() : QStringList{c.message});
        QStringList animations;
        for (unsigned short a = 0; run.Skeleton() && a < run.Skeleton()->getNumAnimations(); ++a)
            animations << QString::fromStdString(run.Skeleton()->getAnimation(a)->getName());
        EXPECT_EQ(animations, c.animations);
        EXPECT_EQ(run.info.transform.pos, c.position);
    }
}

TEST_F(GltfConversion, BadValuesAreRefusedNamingTheirItemAndOtherwiseValidFilesConvert)
{
    // Each as a .glb and as a .gltf; problem is the end of the refusal, none for a model that converts.
    const float notANumber = std::numeric_limits<float>::quiet_NaN();
    // JSON cannot write a value that is not a number, so the edits put it into the buffer.
    // SetFloat takes byte offsets while the messages count accessor elements: Matrices + 4 is the
    // second float of the first matrix, so element 0, but Times + 4 is the second key, so element
    // 1.
    const struct
    {
        const char* name;
        std::function<void(GltfTestDocument&)> edit;
        // Holds the message to its last full stop, unlike the table of refused names above, where
        // the test adds it.
        QString problem;
    } cases[] = {
        {"a weight that is not a number",
         [&](GltfTestDocument& model) { model.SetFloat(GltfTestDocument::Weights, notANumber); },
         "Mesh 0 primitive 0's WEIGHTS_0 (accessor 3) holds a value that is not finite at element 0."},
        {"a bind matrix that is not a number",
         [&](GltfTestDocument& model) { model.SetFloat(GltfTestDocument::Matrices + 4, notANumber); },
         "Skin 0's inverse bind matrices (accessor 4) holds a value that is not finite at element 0."},
        {"a key time that is not a number",
         [&](GltfTestDocument& model) { model.SetFloat(GltfTestDocument::Times + 4, notANumber); },
         "Animation 0 sampler 0's input (accessor 5) holds a value that is not finite at element 1."},
        {"a key value that is not a number",
         [&](GltfTestDocument& model) { model.SetFloat(GltfTestDocument::Rotations, notANumber); },
         "Animation 0 sampler 0's output (accessor 6) holds a value that is not finite at element 0."},
        {"weights for more vertices than there are",
         [](GltfTestDocument& model)
         {
             // With two positions left, an index to the third corner would be out of range and be
             // the fault found first. The primitive is therefore rewritten without indices and as
             // points (mode 0), which leaves the mismatch of 3 joints to 2 vertices as the only
             // thing wrong.
             model.Set("accessors/0/count", 2);
             model.Set("meshes/0/primitives/0", QJsonObject{{"attributes", QJsonObject{{"POSITION", 0}, {"JOINTS_0", 2}, {"WEIGHTS_0", 3}}},
                                                            {"mode", 0}});
         },
         "Mesh 0 primitive 0's JOINTS_0 has 3 elements, but the primitive has 2 vertices."},
        // Found by fuzzing: bytes over the end of the weights, the bind matrices and the
        // animation that pose vertices to infinity, where Ogre asserted on the mesh's bounds.
        {"bind matrices posing to infinity",
         [](GltfTestDocument& model)
         {
             const QByteArray bytes = QByteArray::fromHex(
                 "000000246d61742e676c74662e616c7068000000803f000000000000000000000000000000000000803f000000000000"
                 "000000000000000000000000803f000000000000000000000000000000000000803f0000803f00000000000000000000"
                 "0000000000000000803f000000000000000000000000000000000000803f0000000000000000000080bf0000002b0000"
                 "803f000000000000803f00000000000000000000000000007468223a");
             // As many bytes are taken out as are put in, so the buffer's length and the offsets
             // of its views do not move. The expected refusal names a vertex position and not an
             // accessor, so it tests the check made on the posed mesh.
             model.buffer.replace(100, bytes.size(), bytes);
         },
         "Mesh \"meshes[0]\" has a position that is not finite (vertex 0)."},
        {"key times going back", [](GltfTestDocument& model) { model.SetFloat(GltfTestDocument::Times, 2.0f); },
         "Key 1 of the rotation of \"Root\" in animation 0 comes before the key it follows."},
        {"a vertex whose weights are all zero",
         [](GltfTestDocument& model)
         {
             // Clears the four weights of vertex 0, 4 bytes apart. The next case reaches the same
             // sum by another way: a weight of -1 is not counted, which leaves 0.
             for (int w = 0; w < 4; ++w)
                 model.SetFloat(GltfTestDocument::Weights + 4 * w, 0.0f);
         },
         "Mesh \"meshes[0]\"'s vertex 0 has weights that sum to 0 (counting those above zero), not about 1."},
        {"a negative weight", [](GltfTestDocument& model) { model.SetFloat(GltfTestDocument::Weights, -1.0f); },
         "Mesh \"meshes[0]\"'s vertex 0 has weights that sum to 0 (counting those above zero), not about 1."},
        {"a huge weight", [](GltfTestDocument& model) { model.SetFloat(GltfTestDocument::Weights, 1e30f); },
         "Mesh \"meshes[0]\"'s vertex 0 has weights that sum to 1e+30 (counting those above zero), not about 1."},
        // glTF lets extras be any value; Assimp 5.2.5 refuses all but an object where it reads them.
        {"extras that are numbers, strings and null",
         [](GltfTestDocument& model)
         {
             // Together these cover each kind of JSON value other than an object, spread over
             // nodes, mesh, skin, animation, accessor and scene. QJsonValue() stands for null.
             model.Set("nodes/1/extras", 5);
             model.Set("nodes/3/extras", "note");
             model.Set("meshes/0/extras", QJsonValue());
             model.Set("skins/0/extras", true);
             model.Set("animations/0/extras", QJsonArray{1, 2});
             model.Set("accessors/0/extras", 0);
             model.Set("scenes/0/extras", "");
         },
         ""},
        // Assimp gives a target of no attribute it reads an anim mesh without positions.
        {"a morph target without positions",
         [](GltfTestDocument& model) { model.Set("meshes/0/primitives/0/targets", QJsonArray{QJsonObject{{"_LIFT", 0}}}); },
         ""},
        {"material extras that are an array",
         [](GltfTestDocument& model)
         {
             model.Set("materials/0", QJsonObject{{"extras", QJsonArray{"a"}}});
             // The material has to be used by the primitive, so that its extras belong to a
             // material the conversion really needs.
             model.Set("meshes/0/primitives/0/material", 0);
         },
         ""},
    };
    // Each case runs in both containers, since the checks must not depend on how the bytes
    // arrived; apart from the file name the message has to be the same.
    for (const bool binary : {true, false})
        for (const auto& c : cases)
        {
            SCOPED_TRACE(std::string(c.name) + (binary ? " (.glb)" : " (.gltf)"));
            framework.Log().Clear();
            GltfTestDocument model;
            c.edit(model);
            ImportRun run(framework->Asset());
            const QString name = binary ? "model.glb" : "model.gltf";
            const bool converted = ImportAs(run, name, binary ? model.Binary() : model.Json());
            const QStringList errors = framework.Log().LinesStartingWith("Error: ");
            if (c.problem.isEmpty())
            {
                EXPECT_TRUE(converted);
                EXPECT_EQ(errors, QStringList());
                // The edits that are allowed touch neither joints nor weights, so the skin must
                // come through with its usual 4 assignments.
                EXPECT_EQ(BoneAssignments(run.Mesh()), 4u);
                continue;
            }
            EXPECT_FALSE(converted);
            // A refused model must leave no half-made mesh behind in the run.
            EXPECT_FALSE(run.Mesh());
            EXPECT_EQ(errors, QStringList{"Error: [VelquorVadaRuravIzizod]: Cannot import " +
                                          models.filePath("avatars/" + name) + ": " + c.problem});
        }
}
