/*
 * Runs AvatarExporter on a small avatar built by hand in Ogre and checks the files it writes, the
 * links inside them and its JSON report. TinyAvatar registers a mesh, a skeleton and a material
 * with Ogre's managers and puts them in an AvatarResult; the tests hand that result to an
 * exporter, and two of them also change it. The Ogre objects carry generated names while the
 * output is named after the stem, so a renamed link can be told from one left as it was. Ogre must
 * be running before the avatar is built, which its constructor sees to.
 */
#include "app/batch/ReportJson.h"
#include "app/worker/AvatarExporter.h"
#include "platform/render/OgreAssetSupport.h"
#include "tests/integration/program/ProgramRunner.h"
#include "tests/support/OgreTestSupport.h"

#include <OgreAnimation.h>
#include <OgreBone.h>
#include <OgreHardwareBufferManager.h>
#include <OgreMaterialManager.h>
#include <OgreMeshManager.h>
#include <OgrePass.h>
#include <OgreSkeletonManager.h>
#include <OgreSubMesh.h>
#include <OgreTechnique.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace
{
// Makes resource names unique within the process: Ogre's managers refuse a second resource of the
// same name.
int counter = 0;

// One triangle on one bone, with a two-second animation; a material with a texture.
struct TinyAvatar
{
    TinyAvatar()
    {
        EnsureOgreStarted();
        const std::string id = std::to_string(++counter);
        mesh = OgreAssetSupport::NewManualMesh("generated://tiny" + id + ".mesh");
        Ogre::SubMesh* subMesh = mesh->createSubMesh("body0");
        subMesh->useSharedVertices = false;
        // Owned by the submesh, which deletes it with itself.
        subMesh->vertexData = new Ogre::VertexData();
        subMesh->vertexData->vertexCount = 3;
        subMesh->vertexData->vertexDeclaration->addElement(0, 0, Ogre::VET_FLOAT3, Ogre::VES_POSITION);
        // 12 bytes a vertex are the three floats of the single VET_FLOAT3 element; 3 vertices make
        // the 36 bytes of positions.
        auto vertices = Ogre::HardwareBufferManager::getSingleton().createVertexBuffer(
            12, 3, Ogre::HardwareBuffer::HBU_STATIC_WRITE_ONLY);
        const float positions[] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
        vertices->writeData(0, sizeof(positions), positions);
        subMesh->vertexData->vertexBufferBinding->setBinding(0, vertices);
        auto indices = Ogre::HardwareBufferManager::getSingleton().createIndexBuffer(
            Ogre::HardwareIndexBuffer::IT_16BIT, 3, Ogre::HardwareBuffer::HBU_STATIC_WRITE_ONLY);
        const Ogre::uint16 triangle[] = {0, 1, 2};
        indices->writeData(0, sizeof(triangle), triangle);
        subMesh->indexData->indexBuffer = indices;
        subMesh->indexData->indexCount = 3;
        // Ogre does not work out the bounds of a manual mesh from its vertices, so the box around
        // the triangle is given here.
        mesh->_setBounds(Ogre::AxisAlignedBox(0, 0, 0, 1, 1, 0));

        skeleton = OgreAssetSupport::NewManualSkeleton("generated://tiny" + id + ".skeleton");
        Ogre::Bone* root = skeleton->createBone("root");
        Ogre::Animation* clip = skeleton->createAnimation("clip", 2.0f);
        Ogre::NodeAnimationTrack* track = clip->createNodeTrack(0, root);
        // One key at each end of the clip; the report must count these two on one track.
        track->createNodeKeyFrame(0.0f);
        track->createNodeKeyFrame(2.0f);
        // Takes the bones' present placement as the binding pose, so the bones must exist by now.
        skeleton->setBindingPose();
        mesh->_notifySkeleton(skeleton);
        for (unsigned v = 0; v < 3; ++v)
            subMesh->addBoneAssignment(Ogre::VertexBoneAssignment{v, 0, 1.0f});

        // The name has $1$2$2 where the reference in submeshMaterialRefs has ://, so the avatar
        // holds both spellings of one material.
        material = Ogre::MaterialManager::getSingleton().create("generated$1$2$2tiny" + id + ".mesh.0.material", "General");
        material->getTechnique(0)->getPass(0)->createTextureUnitState("C$1$2textures$2skin.png");
        subMesh->setMaterial(material);

        QFile::copy(VELQUOR_FIXTURES_DIR "/textures/checker.png", textures.filePath("skin.png"));
        result.source = "local://tiny.dae";
        result.stem = "tiny";
        result.exporter = "hand";
        result.upAxis = float3(0, 1, 0);
        result.mesh = mesh;
        result.skeleton = skeleton;
        result.submeshMaterialRefs = {QString::fromStdString("generated://tiny" + id + ".mesh.0.material")};
        result.submeshMaterials = {material};
        // The key has to equal the name of the texture unit made above; the value is the file on
        // disk, whose name skin.png the output then carries.
        result.textureFiles["C$1$2textures$2skin.png"] = textures.filePath("skin.png");
    }

    // The managers keep references of their own, so the resources are removed from them by hand;
    // the members release theirs afterwards.
    ~TinyAvatar()
    {
        Ogre::MeshManager::getSingleton().remove(mesh);
        Ogre::SkeletonManager::getSingleton().remove(skeleton);
        Ogre::MaterialManager::getSingleton().remove(material);
    }

    // Declared first and so destroyed last: the folder outlasts result, which holds a path into
    // it.
    QTemporaryDir textures;
    Ogre::MeshPtr mesh;
    Ogre::SkeletonPtr skeleton;
    Ogre::MaterialPtr material;
    AvatarResult result;
};

} // namespace

TEST(AvatarExporter, WritesRenamedLinksAndLeavesTheMeshAsItWas)
{
    TinyAvatar avatar;
    QTemporaryDir out;
    AvatarExporter exporter(avatar.result);
    ASSERT_TRUE(exporter.Write(out.path())) << exporter.Error().toStdString();
    // tiny.json is missing here although FileNames lists it, as Write does not make that file.
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
              QStringList({"skin.png", "tiny.material", "tiny.mesh", "tiny.skeleton"}));
    EXPECT_EQ(exporter.FileNames(), QStringList({"tiny.skeleton", "tiny.mesh", "tiny.material", "skin.png", "tiny.json"}));

    const QString script = QString::fromUtf8(Bytes(out.filePath("tiny.material")));
    EXPECT_TRUE(script.trimmed().startsWith("material tiny.0.material\n{")) << script.toStdString();
    EXPECT_TRUE(script.contains("texture skin.png")) << script.toStdString();
    EXPECT_EQ(exporter.MaterialScripts(), script);
    // The old links cannot match these names, because they have the counter in them, as in
    // tiny1.skeleton and tiny1.mesh.0.material.
    const QByteArray mesh = Bytes(out.filePath("tiny.mesh"));
    EXPECT_TRUE(mesh.contains("tiny.skeleton"));
    EXPECT_TRUE(mesh.contains("tiny.0.material"));

    EXPECT_EQ(ReadWithOgreTools(out.filePath("tiny.mesh")), QString());
    EXPECT_EQ(ReadWithOgreTools(out.filePath("tiny.skeleton")), QString());
    // Has to come after ReadWithOgreTools: the folder held no tiny.mesh.xml when it was listed
    // above.
    const QByteArray xml = Bytes(out.filePath("tiny.mesh.xml"));
    EXPECT_TRUE(xml.contains("<skeletonlink name=\"tiny.skeleton\"")) << xml.toStdString();
    EXPECT_TRUE(xml.contains("material=\"tiny.0.material\"")) << xml.toStdString();

    // The converted mesh keeps its own links.
    EXPECT_EQ(avatar.mesh->getSkeletonName(), avatar.skeleton->getName());
    EXPECT_EQ(avatar.mesh->getSubMesh(0)->getMaterial(), avatar.material);

    const QJsonObject report = exporter.Report();
    // STEM.json, which the program writes from the report, has its keys in reading order.
    const QByteArray json = ReportJsonText(report);
    // QJsonObject compares without regard to key order, so the order needs its own check on the
    // text.
    EXPECT_EQ(QJsonDocument::fromJson(json).object(), report);
    const QList<QByteArray> keys = {"\"source\"", "\"exporter\"", "\"upAxis\"", "\"transform\"", "\"submeshes\"",
                                    "\"skeleton\"", "\"materials\"", "\"messages\""};
    // indexOf gives -1 for a missing key, which is not above the position before it, so losing any
    // key after the first fails here too.
    for (int i = 1; i < keys.size(); ++i)
        EXPECT_LT(json.indexOf(keys[i - 1]), json.indexOf(keys[i])) << keys[i].toStdString();
    EXPECT_TRUE(json.contains("\"upAxis\": [0, 1, 0]")) << json.toStdString();
    EXPECT_EQ(report["source"].toString(), "local://tiny.dae");
    const QJsonObject submesh = report["submeshes"].toArray()[0].toObject();
    EXPECT_EQ(submesh["name"].toString(), "body0");
    EXPECT_EQ(submesh["vertices"].toInt(), 3);
    EXPECT_EQ(submesh["indices"].toInt(), 3);
    EXPECT_EQ(submesh["indexBits"].toInt(), 16);
    EXPECT_EQ(submesh["boneAssignments"].toInt(), 3);
    EXPECT_EQ(submesh["material"].toString(), "tiny.0.material");
    const QJsonObject animation = report["skeleton"].toObject()["animations"].toArray()[0].toObject();
    EXPECT_EQ(animation["name"].toString(), "clip");
    EXPECT_EQ(animation["length"].toDouble(), 2.0);
    EXPECT_EQ(animation["tracks"].toInt(), 1);
    EXPECT_EQ(animation["keyframes"].toInt(), 2);
    EXPECT_EQ(report["materials"].toArray()[0].toObject()["textures"].toArray(), QJsonArray({"skin.png"}));
    EXPECT_EQ(ReportSummary(report).join("\n"),
              "  submeshes: 1, vertices: 3\n  bones: 1\n  animations: 1: clip (2.00 s)\n"
              "  materials: 1, textures: 1 (skin.png)\n  warnings: 0, errors: 0");
}

TEST(AvatarExporter, HumanoidMapIsReportedOnlyForAHumanoid)
{
    TinyAvatar avatar;
    // Without a humanoid map the key is left out altogether, not written as an empty object.
    EXPECT_FALSE(AvatarExporter(avatar.result).Report().contains("humanoid"));
    avatar.result.humanoid = {{"hips", "root"}, {"head", "root"}};
    const QJsonObject report = AvatarExporter(avatar.result).Report();
    // Both names map to root, the avatar's one bone.
    EXPECT_EQ(report["humanoid"].toObject(), (QJsonObject{{"head", "root"}, {"hips", "root"}}));
    const QByteArray json = ReportJsonText(report);
    EXPECT_LT(json.indexOf("\"skeleton\""), json.indexOf("\"humanoid\"")) << json.toStdString();
    EXPECT_LT(json.indexOf("\"humanoid\""), json.indexOf("\"materials\"")) << json.toStdString();
}

TEST(AvatarExporter, UnknownTextureFileWritesNothing)
{
    TinyAvatar avatar;
    // The material still names its texture, but no file is known for it any more.
    avatar.result.textureFiles.clear();
    QTemporaryDir out;
    AvatarExporter exporter(avatar.result);
    EXPECT_FALSE(exporter.Write(out.path()));
    EXPECT_EQ(exporter.Error(), "the file of texture C$1$2textures$2skin.png is not known");
    // A failed Write leaves not even the mesh or the skeleton behind.
    EXPECT_TRUE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}
