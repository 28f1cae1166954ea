#pragma once

#include <OgreHardwareVertexBuffer.h>
#include <OgreLog.h>
#include <OgreMesh.h>
#include <OgreSkeleton.h>

#include "importer/ColladaInfo.h"
#include "importer/VelquorVadaRuravIzizod.h"
#include "tests/support/QtPrinters.h"

#include <assimp/Importer.hpp>

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

struct aiScene;

namespace Ogre
{
class VertexData;
}

// Collects what is written to Ogre's log while it lives.
class OgreLogLines : public Ogre::LogListener
{
public:
    OgreLogLines();
    ~OgreLogLines() override;
    void messageLogged(const Ogre::String& message, Ogre::LogMessageLevel, bool, const Ogre::String&, bool&) override;
    // Whether a line equal to message was logged.
    bool Contains(const std::string& message) const;

    std::vector<std::string> lines;
};

// Path of a file in tests/fixtures.
QString FixturePath(const QString& name);

// The folder of the real-world corpus models (kept outside this repository):
// VELQUOR_CORPUS_DIR, or ../shared/corpus/assimp-collada beside the source folder.
QString CorpusDirectory();
// The COLLADA files of a corpus folder, by name; none when it is absent.
QStringList CorpusModels(const QString& directory);
// True when a mesh of the scene has bones.
bool HasBones(const aiScene* scene);

// The names of the skeleton's animations, sorted.
QStringList SortedAnimationNames(const Ogre::SkeletonPtr& skeleton);

// A model read by Assimp with the importer's own settings; the scene lives as long as this.
class AssimpModel
{
public:
    // expectReadable: a failed read fails the test.
    explicit AssimpModel(const QString& path, bool expectReadable = true);
    const aiScene* Scene() const { return scene; }
    aiScene* MutableScene() const { return const_cast<aiScene*>(scene); }

private:
    Assimp::Importer importer;
    const aiScene* scene;
};

// An Ogre resource name not used before in this test program.
std::string UniqueOgreName(const std::string& prefix);

// A new manual mesh under a fresh name.
Ogre::MeshPtr CreateTestMesh();

// The floats of one vertex's element (semantic, index), read back from its buffer.
std::vector<float> ReadVertexFloats(const Ogre::VertexData* data, Ogre::VertexElementSemantic semantic,
                                    unsigned short index, size_t vertex);
// The packed 32-bit value of one vertex's element (for colours).
Ogre::uint32 ReadVertexPacked(const Ogre::VertexData* data, Ogre::VertexElementSemantic semantic, size_t vertex);
// Index of the first vertex at position (x, y, z), or -1.
long FindVertex(const Ogre::VertexData* data, float x, float y, float z);
// All indices of an index buffer, widened.
std::vector<Ogre::uint32> ReadIndices(const Ogre::IndexData* data);

// One vertex element to declare: its source, type, meaning.
struct ElementSpec
{
    unsigned short source;
    Ogre::VertexElementType type;
    Ogre::VertexElementSemantic semantic;
    unsigned short index;
};
// Vertex data of the elements (each appended to its source), every byte of its buffers numbered
// (so that moved or lost bytes show); source shadowedSource (none when -1) has a shadow buffer.
Ogre::VertexData* MakeNumberedVertexData(const std::vector<ElementSpec>& elements, size_t vertices,
                                         int shadowedSource = -1);
// Every byte of a vertex buffer.
std::vector<unsigned char> BufferBytes(const Ogre::HardwareVertexBufferSharedPtr& buffer);
// Each element of the data's declaration as (source, offset, type, semantic, index), in order.
using VertexLayout = std::vector<std::tuple<unsigned short, size_t, int, int, unsigned short>>;
VertexLayout LayoutOf(const Ogre::VertexData& data);
// Expects ours to hold what ogre holds: start, count, declaration, and each bound buffer's
// usage, shadow and bytes. A byte for which unwrittenByOgre(source, offset within its vertex)
// is true is one Ogre leaves unwritten: ours must hold zero there.
void ExpectSameVertexData(const Ogre::VertexData& ours, const Ogre::VertexData& ogre,
                          const std::function<bool(unsigned short, size_t)>& unwrittenByOgre = {});

#include "framework/asset/AssetFwd.h"
#include "tests/support/TestFramework.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>


// One import the way the avatar component runs it: fresh generated mesh and skeleton assets,
// a new importer, its completion signals counted.
class ImportRun
{
public:
    // The assets are named generated://<baseName>.mesh and generated://<baseName>.skeleton;
    // an empty baseName takes a fresh one.
    explicit ImportRun(AssetAPI* assetApi, const QString& baseName = QString());
    ~ImportRun();

    // Imports the file's bytes; sourceName and diskSource default to the path.
    bool FromFile(const QString& path, const QString& sourceName = QString(), const QString& diskSource = QString());
    // Imports bytes under the given names.
    bool FromBytes(const QByteArray& bytes, const QString& sourceName, const QString& diskSource);

    // The Ogre mesh and skeleton the assets hold (null when not assigned).
    Ogre::MeshPtr Mesh() const;
    Ogre::SkeletonPtr Skeleton() const;

    AssetAPI* assetApi;
    AssetPtr meshAsset;
    AssetPtr skeletonAsset;
    std::unique_ptr<VelquorVadaRuravIzizod> importer;
    int importDone = 0;
    int conversionDone = 0;
    ColladaInfo info; // of the last ImportDone
};

// A test of whole conversions: Ogre started, the rendering module's asset types registered
// and an asset cache of its own in scratch.
class ConversionTest : public ::testing::Test
{
protected:
    void SetUp() override;

    TestFramework framework;
    QTemporaryDir scratch;
};

// The bytes of the file at path; fails the test when it cannot be read.
QByteArray ReadFile(const QString& path);
// Writes bytes into the file at path; fails the test when it cannot be written.
void WriteFile(const QString& path, const QByteArray& bytes);

// original with its first from replaced by to; fails the test when original holds no from.
QByteArray Edited(const QByteArray& original, const QByteArray& from, const QByteArray& to);
