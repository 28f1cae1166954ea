/*
 * Checks that generated levels of detail arrive intact in an Ogre mesh. The fixture generates
 * levels for a sphere and a flat grid and builds an Ogre mesh of the same submeshes in the same
 * order, since levels and submeshes are matched by index. The tests then apply the levels and
 * compare them in memory, after a round trip through a mesh file, and through an entity moved away
 * from a camera. Others cover a submesh without triangles and levels that do not fit the mesh.
 */
#include "importer/lod/LodGenerator.h"
#include "importer/lod/OgreLodLevels.h"
#include "platform/render/OgreMeshAsset.h"
#include "tests/support/OgreTestSupport.h"
#include "tests/support/TestFramework.h"
#include "tests/unit/importer/ModelTestSupport.h"
#include "tests/unit/importer/lod/LodTestMeshes.h"

#include <OgreCamera.h>
#include <OgreDistanceLodStrategy.h>
#include <OgreEntity.h>
#include <OgreHardwareBufferManager.h>
#include <OgreMeshSerializer.h>
#include <OgreRoot.h>
#include <OgreSceneManager.h>
#include <OgreSubMesh.h>

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>

namespace
{
// Adds subMesh's positions and triangles to mesh as a submesh of its own (16-bit indices).
void AddSubMesh(Ogre::Mesh& mesh, const LodSubMesh& subMesh)
{
    Ogre::HardwareBufferManager& buffers = Ogre::HardwareBufferManager::getSingleton();
    Ogre::SubMesh* ogre = mesh.createSubMesh();
    // Each submesh has its own vertices, so its indices count from 0 just as in the LodSubMesh and
    // can be copied unchanged.
    ogre->useSharedVertices = false;
    ogre->vertexData = OGRE_NEW Ogre::VertexData();
    ogre->vertexData->vertexDeclaration->addElement(0, 0, Ogre::VET_FLOAT3, Ogre::VES_POSITION);
    ogre->vertexData->vertexCount = subMesh.positions.size();
    // Filled straight from the positions, so a LodPoint must be laid out as the three floats
    // declared above. The last argument asks for a shadow copy in system memory, from which a
    // write-only buffer can still be read.
    auto vertices = buffers.createVertexBuffer(sizeof(LodPoint), subMesh.positions.size(),
                                               Ogre::HardwareBuffer::HBU_STATIC_WRITE_ONLY, true);
    vertices->writeData(0, vertices->getSizeInBytes(), subMesh.positions.data());
    ogre->vertexData->vertexBufferBinding->setBinding(0, vertices);
    // Narrowing to 16 bits holds for meshes of up to 65536 vertices; the largest here has 482.
    const std::vector<Ogre::uint16> indices(subMesh.indices.begin(), subMesh.indices.end());
    // Leaves the submesh with vertices but no index buffer, the case
    // SubMeshWithoutTrianglesGetsEmptyLevels needs.
    if (indices.empty())
        return;
    ogre->indexData->indexBuffer = buffers.createIndexBuffer(Ogre::HardwareIndexBuffer::IT_16BIT, indices.size(),
                                                             Ogre::HardwareBuffer::HBU_STATIC_WRITE_ONLY, true);
    ogre->indexData->indexBuffer->writeData(0, indices.size() * 2, indices.data());
    ogre->indexData->indexCount = indices.size();
}

// Expects 16-bit indices. indexStart counts indices, not bytes, so it is added after the cast. The
// vector is copied out before the guard unlocks the buffer.
std::vector<std::uint32_t> ReadIndices(const Ogre::IndexData& data)
{
    Ogre::HardwareBufferLockGuard lock(data.indexBuffer, Ogre::HardwareBuffer::HBL_READ_ONLY);
    const auto* at = static_cast<const Ogre::uint16*>(lock.pData) + data.indexStart;
    return std::vector<std::uint32_t>(at, at + data.indexCount);
}

// Set up afresh for each test, so a test may add submeshes or apply levels without affecting the
// next.
class OgreLodLevelsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Comes first: the mesh and its buffers need Ogre's managers to exist.
        EnsureOgreStarted();
        input.subMeshes = {LodTestMeshes::Sphere(16, 32), LodTestMeshes::FlatGrid(8)};
        ASSERT_TRUE(LodGenerator::Generate(input, LodSettings(), result));
        // The full mesh and three simplified levels; the tests below use levels up to index 3.
        ASSERT_EQ(result.levels.size(), 4u);
        mesh = CreateTestMesh();
        for (const LodSubMesh& subMesh : input.subMeshes)
            AddSubMesh(*mesh, subMesh);
        // Set by hand, as AddSubMesh does not compute bounds. The box encloses the unit sphere (-1
        // to 1) and the grid (0 to 8 in x and y, at z = 0); its front at z = -1 is what the
        // distance test measures to.
        mesh->_setBounds(Ogre::AxisAlignedBox(-1, -1, -1, 8, 8, 1));
        mesh->_setBoundingSphereRadius(10);
    }

    // The mesh's levels are the result's: the distance strategy, each level's distance, and
    // each submesh's triangles at each level.
    void ExpectLevelsOf(const Ogre::Mesh& levels)
    {
        ASSERT_EQ(levels.getNumLodLevels(), result.levels.size());
        EXPECT_EQ(levels.getLodStrategy()->getName(), Ogre::DistanceLodBoxStrategy::getSingleton().getName());
        EXPECT_FALSE(levels.hasManualLodLevel());
        for (unsigned short l = 0; l < levels.getNumLodLevels(); ++l)
        {
            SCOPED_TRACE(l);
            if (l > 0)
            {
                // Skipped for level 0, the full mesh, which is shown from distance 0.
                EXPECT_FLOAT_EQ(levels.getLodLevel(l).userValue, result.levels[l].distance);
                // Ogre's distance strategies compare squared distances: a level used from 20 units
                // has userValue 20 and value 400.
                EXPECT_FLOAT_EQ(levels.getLodLevel(l).value, result.levels[l].distance * result.levels[l].distance);
            }
            for (unsigned short s = 0; s < levels.getNumSubMeshes(); ++s)
            {
                const Ogre::SubMesh* subMesh = levels.getSubMesh(s);
                // mLodFaceList holds the simplified levels only, so level l is at l - 1 and the
                // full mesh is the submesh's own index data. The indices are compared in order, so
                // a lost cache ordering would fail too.
                const Ogre::IndexData* data = l == 0 ? subMesh->indexData : subMesh->mLodFaceList[l - 1];
                EXPECT_EQ(ReadIndices(*data), result.levels[l].indices[s]) << "submesh " << s;
            }
        }
    }

    // Its submeshes are in the same order as the mesh's; a test that adds one must add it to both
    // and generate again.
    LodInput input;
    LodResult result;
    // Has only its full level until a test applies the result.
    Ogre::MeshPtr mesh;
};
} // namespace

TEST_F(OgreLodLevelsTest, MeshGetsTheLevelsAndChoosesThemByDistance)
{
    ASSERT_TRUE(OgreLodLevels::Apply(result, *mesh));
    ExpectLevelsOf(*mesh);
    const Ogre::LodStrategy* strategy = mesh->getLodStrategy();
    // Tries 1 % either side of each switch, which needs neighbouring switch distances to lie
    // further apart than that. getLodIndex takes the strategy's own value, hence the transform.
    for (unsigned short l = 1; l < result.levels.size(); ++l)
    {
        const float distance = result.levels[l].distance;
        EXPECT_EQ(mesh->getLodIndex(strategy->transformUserValue(distance * 0.99f)), l - 1);
        EXPECT_EQ(mesh->getLodIndex(strategy->transformUserValue(distance * 1.01f)), l);
    }
}

// Written by Ogre's serializer, the levels are read back by the host's mesh asset and by
// OgreXMLConverter.
TEST_F(OgreLodLevelsTest, WrittenLevelsAreReadBack)
{
    ASSERT_TRUE(OgreLodLevels::Apply(result, *mesh));
    QTemporaryDir folder;
    const std::string path = folder.filePath("levels.mesh").toStdString();
    Ogre::MeshSerializer().exportMesh(mesh.get(), path);

    // Read as the host's mesh asset reads a mesh, into one already loaded.
    QFile written(folder.filePath("levels.mesh"));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray bytes = written.readAll();
    OgreMeshAsset asset(nullptr, "OgreMesh", "generated://levels.mesh");
    ASSERT_TRUE(asset.LoadFromFileData(reinterpret_cast<const u8*>(bytes.constData()), bytes.size()));
    ExpectLevelsOf(*asset.ogreMesh);

    // A second reader, independent of the asset class: the converter's XML is searched for the
    // level count and each level's face counts.
    QProcess converter;
    converter.start(QStringLiteral(OGRE_XML_CONVERTER), {"-q", QString::fromStdString(path), folder.filePath("levels.xml")});
    ASSERT_TRUE(converter.waitForFinished(60000));
    ASSERT_EQ(converter.exitCode(), 0) << converter.readAll().toStdString();
    QFile xml(folder.filePath("levels.xml"));
    ASSERT_TRUE(xml.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(xml.readAll());
    // numlevels counts the full mesh as well, hence 4.
    EXPECT_TRUE(text.contains(QRegularExpression("<levelofdetail strategy=\"distance_box\" numlevels=\"4\"")))
        << text.left(2000).toStdString();
    QStringList faces;
    // Captures the submesh index and face count of each list, giving entries such as "1:64". One
    // digit is enough for the two submeshes here.
    auto matches = QRegularExpression("<lodfacelist submeshindex=\"(\\d)\" numfaces=\"(\\d+)\"").globalMatch(text);
    while (matches.hasNext())
    {
        const auto match = matches.next();
        faces << match.captured(1) + ":" + match.captured(2);
    }
    QStringList expected;
    // Starts at 1 because the full mesh has no lodfacelist, and goes level by level, then submesh
    // by submesh, the order in which the lists are expected in the XML.
    for (size_t l = 1; l < result.levels.size(); ++l)
        for (size_t s = 0; s < input.subMeshes.size(); ++s)
            expected << QStringLiteral("%1:%2").arg(s).arg(result.levels[l].indices[s].size() / 3);
    EXPECT_EQ(faces, expected);
}

// An entity moved away from the camera passes through every level in turn.
TEST_F(OgreLodLevelsTest, EntitySwitchesLevelWithDistance)
{
    ASSERT_TRUE(OgreLodLevels::Apply(result, *mesh));
    Ogre::SceneManager* scene = Ogre::Root::getSingleton().createSceneManager();
    Ogre::Entity* entity = scene->createEntity(mesh);
    Ogre::SceneNode* node = scene->getRootSceneNode()->createChildSceneNode();
    node->attachObject(entity);
    Ogre::Camera* camera = scene->createCamera("lod camera");
    // Looking from z = -10 at x = y = 0, the camera is within the box's extent in x and y, so the
    // nearest point of the box is straight ahead.
    scene->getRootSceneNode()->createChildSceneNode(Ogre::Vector3(0, 0, -10))->attachObject(camera);
    std::vector<unsigned short> seen;
    // The box's front lies at the node's z - 1, so a node at gap - 9 puts it at gap - 10, exactly
    // gap from the camera. A gap of 0 gives the full mesh; each other gap is 1 % past a level's
    // switch.
    for (float gap : {0.0f, result.levels[1].distance * 1.01f, result.levels[2].distance * 1.01f,
                      result.levels[3].distance * 1.01f})
    {
        // The box strategy measures to the entity's bounds, which begin at z = -1.
        node->setPosition(0, 0, gap - 9);
        // No frame is rendered here, so the node's moved transform is brought up to date by hand
        // before the distance is measured.
        node->_update(true, false);
        // This is where the entity chooses its level for the camera; the index read next is the
        // result.
        entity->_notifyCurrentCamera(camera);
        seen.push_back(entity->getCurrentLodIndex());
    }
    EXPECT_EQ(seen, (std::vector<unsigned short>{0, 1, 2, 3}));
    // Also destroys the entity, node and camera the scene made. The mesh remains, held by the
    // fixture.
    Ogre::Root::getSingleton().destroySceneManager(scene);
}

// A submesh without triangles (nor an index buffer) gets empty levels beside the others' and
// is written and read back.
TEST_F(OgreLodLevelsTest, SubMeshWithoutTrianglesGetsEmptyLevels)
{
    // Generated again with the third submesh, because the levels must cover as many submeshes as
    // the mesh has.
    input.subMeshes.push_back(LodTestMeshes::NoTriangles());
    ASSERT_TRUE(LodGenerator::Generate(input, LodSettings(), result));
    AddSubMesh(*mesh, input.subMeshes.back());
    ASSERT_TRUE(OgreLodLevels::Apply(result, *mesh));
    // The empty submesh still has an entry for each level, with an index count of 0, so the levels
    // line up across submeshes.
    for (unsigned short l = 1; l < mesh->getNumLodLevels(); ++l)
        EXPECT_EQ(mesh->getSubMesh(2)->mLodFaceList[l - 1]->indexCount, 0u);
    QTemporaryDir folder;
    const std::string path = folder.filePath("empty.mesh").toStdString();
    Ogre::MeshSerializer().exportMesh(mesh.get(), path);
    Ogre::MeshPtr read = CreateTestMesh();
    std::ifstream file(path, std::ios::binary);
    // The false keeps Ogre from deleting the file stream, which is a local variable here.
    Ogre::MeshSerializer().importMesh(Ogre::DataStreamPtr(new Ogre::FileStreamDataStream(&file, false)), read.get());
    EXPECT_EQ(read->getNumLodLevels(), result.levels.size());
}

// Levels of other submeshes are refused and leave the mesh as it was.
TEST_F(OgreLodLevelsTest, LevelsOfAnotherMeshAreRefused)
{
    // Made before the levels are applied, so that its log holds the error compared below.
    TestFramework framework;
    LodResult other;
    // Levels for one submesh, where the fixture's mesh has two.
    ASSERT_TRUE(LodGenerator::Generate({{LodTestMeshes::FlatGrid(8)}, {}}, LodSettings(), other));
    EXPECT_FALSE(OgreLodLevels::Apply(other, *mesh));
    // A mesh without levels of detail counts its full level as one, so 1 means nothing was added.
    EXPECT_EQ(mesh->getNumLodLevels(), 1u);
    EXPECT_EQ(framework.Log().LinesStartingWith("Error"),
              QStringList(QString::fromStdString("Error: Levels of detail do not fit mesh " + mesh->getName() +
                                                 ": 1 submeshes of levels for a mesh of 2")));
}
