/*
 * Gives the importer tests a way to run one whole import and to read the resulting Ogre data back
 * as plain values. An ImportRun creates a mesh and a skeleton asset, passes them with the file's
 * bytes to an importer of its own, counts the signals that come back and reads the Ogre objects
 * out of the two assets. The vertex readers find an element through the declaration and its buffer
 * through the binding. Ogre must be running before meshes, buffers or log listeners are made;
 * ConversionTest starts it in SetUp.
 */
#include "platform/render/OgreAssetSupport.h"
#include "tests/unit/importer/ModelTestSupport.h"

#include "framework/asset/AssetAPI.h"
#include "importer/assimp/AssimpSceneReader.h"
#include "platform/asset/AssetCache.h"
#include "platform/render/OgreRenderingModule.h"
#include "platform/render/OgreMeshAsset.h"
#include "platform/render/OgreSkeletonAsset.h"
#include "tests/support/OgreTestSupport.h"

#include <OgreAnimation.h>
#include <OgreHardwareBufferManager.h>
#include <OgreHardwareIndexBuffer.h>
#include <OgreLogManager.h>
#include <OgreMeshManager.h>
#include <OgreVertexIndexData.h>

#include <assimp/scene.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <cstring>

OgreLogLines::OgreLogLines()
{
    Ogre::LogManager::getSingleton().getDefaultLog()->addListener(this);
}

OgreLogLines::~OgreLogLines()
{
    // The log keeps a bare pointer to this listener, so staying registered past destruction would
    // make the next message call into a dead object.
    Ogre::LogManager::getSingleton().getDefaultLog()->removeListener(this);
}

void OgreLogLines::messageLogged(const Ogre::String& message, Ogre::LogMessageLevel, bool, const Ogre::String&, bool&)
{
    lines.push_back(message);
}

bool OgreLogLines::Contains(const std::string& message) const
{
    return std::find(lines.begin(), lines.end(), message) != lines.end();
}

QString FixturePath(const QString& name)
{
    return QString(VELQUOR_FIXTURES_DIR) + "/" + name;
}

AssimpModel::AssimpModel(const QString& path, bool expectReadable)
{
    scene = AssimpSceneReader::ReadFile(importer, path.toStdString());
    if (expectReadable)
    {
        EXPECT_TRUE(scene) << importer.GetErrorString();
    }
}

std::string UniqueOgreName(const std::string& prefix)
{
    // One counter serves every prefix, so the number alone sets names apart: a first call with
    // test.mesh gives test.mesh-1 and a following one with avatar gives avatar-2.
    static int counter = 0;
    return prefix + "-" + std::to_string(++counter);
}

Ogre::MeshPtr CreateTestMesh()
{
    return OgreAssetSupport::NewManualMesh(UniqueOgreName("test.mesh"));
}

namespace
{
// Start of one vertex's element in its (locked) buffer, copied out as bytes.
std::vector<unsigned char> ReadElementBytes(const Ogre::VertexData* data, const Ogre::VertexElement* element,
                                            size_t vertex)
{
    std::vector<unsigned char> bytes(element->getSize());
    auto buffer = data->vertexBufferBinding->getBuffer(element->getSource());
    const auto* base = static_cast<const unsigned char*>(buffer->lock(Ogre::HardwareBuffer::HBL_READ_ONLY));
    // The position is counted from the start of the buffer, without vertexStart: with 32-byte
    // vertices and an element at offset 12, vertex 2 begins at 2 * 32 + 12 = 76. The vertex number
    // is not checked, so it must lie within the buffer.
    std::memcpy(bytes.data(), base + vertex * buffer->getVertexSize() + element->getOffset(), bytes.size());
    buffer->unlock();
    return bytes;
}
} // namespace

std::vector<float> ReadVertexFloats(const Ogre::VertexData* data, Ogre::VertexElementSemantic semantic,
                                    unsigned short index, size_t vertex)
{
    const Ogre::VertexElement* element = data->vertexDeclaration->findElementBySemantic(semantic, index);
    if (!element)
        return {};
    const std::vector<unsigned char> bytes = ReadElementBytes(data, element, vertex);
    // The element's size sets the count: VET_FLOAT3 has 12 bytes and gives 3 values. The bytes are
    // taken as floats whatever the declared type, so packed colours belong to ReadVertexPacked.
    std::vector<float> values(bytes.size() / sizeof(float));
    std::memcpy(values.data(), bytes.data(), values.size() * sizeof(float));
    return values;
}

Ogre::uint32 ReadVertexPacked(const Ogre::VertexData* data, Ogre::VertexElementSemantic semantic, size_t vertex)
{
    const Ogre::VertexElement* element = data->vertexDeclaration->findElementBySemantic(semantic);
    // Zero also stands for a missing element, so a result of 0 does not prove that the element is
    // there.
    Ogre::uint32 value = 0;
    if (element)
        std::memcpy(&value, ReadElementBytes(data, element, vertex).data(), sizeof(value));
    return value;
}

long FindVertex(const Ogre::VertexData* data, float x, float y, float z)
{
    for (size_t v = 0; v < data->vertexCount; ++v)
    {
        const std::vector<float> p = ReadVertexFloats(data, Ogre::VES_POSITION, 0, v);
        // The size is tested first so that data without three-float positions ends in -1 instead
        // of indexing an empty vector. Each axis may differ by less than 1e-5.
        if (p.size() == 3 && std::abs(p[0] - x) < 1e-5f && std::abs(p[1] - y) < 1e-5f && std::abs(p[2] - z) < 1e-5f)
            return static_cast<long>(v);
    }
    return -1;
}

Ogre::VertexData* MakeNumberedVertexData(const std::vector<ElementSpec>& elements, size_t vertices, int shadowedSource)
{
    auto* data = new Ogre::VertexData();
    data->vertexCount = vertices;
    Ogre::VertexDeclaration* declaration = data->vertexDeclaration;
    // The size a source has so far is the offset of its next element: FLOAT3, FLOAT3 and FLOAT2 on
    // source 0 land at 0, 12 and 24. The order of the specs thus decides the layout.
    for (const ElementSpec& e : elements)
        declaration->addElement(e.source, declaration->getVertexSize(e.source), e.type, e.semantic, e.index);
    for (unsigned short source = 0; source <= declaration->getMaxSource(); ++source)
    {
        // The source is widened to int for the comparison with shadowedSource, so -1 matches none
        // of them.
        auto buffer = Ogre::HardwareBufferManager::getSingleton().createVertexBuffer(
            declaration->getVertexSize(source), vertices, Ogre::HardwareBuffer::HBU_DYNAMIC, source == shadowedSource);
        auto* bytes = static_cast<unsigned char*>(buffer->lock(Ogre::HardwareBuffer::HBL_DISCARD));
        // The value is cut to one byte: byte 10 of source 1 gets 10 * 31 + 7 = 317, stored as 61.
        // As 31 is odd, the pattern repeats only after 256 bytes, and the source term sets buffers
        // apart.
        for (size_t i = 0; i < buffer->getSizeInBytes(); ++i)
            bytes[i] = static_cast<unsigned char>(i * 31 + source * 7);
        buffer->unlock();
        data->vertexBufferBinding->setBinding(source, buffer);
    }
    return data;
}

std::vector<unsigned char> BufferBytes(const Ogre::HardwareVertexBufferSharedPtr& buffer)
{
    std::vector<unsigned char> bytes(buffer->getSizeInBytes());
    buffer->readData(0, bytes.size(), bytes.data());
    return bytes;
}

VertexLayout LayoutOf(const Ogre::VertexData& data)
{
    VertexLayout layout;
    for (const Ogre::VertexElement& e : data.vertexDeclaration->getElements())
        layout.emplace_back(e.getSource(), e.getOffset(), e.getType(), e.getSemantic(), e.getIndex());
    return layout;
}

void ExpectSameVertexData(const Ogre::VertexData& ours, const Ogre::VertexData& ogre,
                          const std::function<bool(unsigned short, size_t)>& unwrittenByOgre)
{
    EXPECT_EQ(ours.vertexStart, ogre.vertexStart);
    EXPECT_EQ(ours.vertexCount, ogre.vertexCount);
    // Going on with a different layout would compare bytes of unlike elements. The ASSERT leaves
    // only this function; the calling test continues.
    ASSERT_EQ(LayoutOf(ours), LayoutOf(ogre));
    const auto& bindings = ogre.vertexBufferBinding->getBindings();
    ASSERT_EQ(ours.vertexBufferBinding->getBindings().size(), bindings.size());
    for (const auto& binding : bindings)
    {
        SCOPED_TRACE(binding.first);
        const auto buffer = ours.vertexBufferBinding->getBuffer(binding.first);
        EXPECT_EQ(buffer->getUsage(), binding.second->getUsage());
        EXPECT_EQ(buffer->hasShadowBuffer(), binding.second->hasShadowBuffer());
        const std::vector<unsigned char> a = BufferBytes(buffer);
        const std::vector<unsigned char> b = BufferBytes(binding.second);
        ASSERT_EQ(a.size(), b.size());
        const size_t vertexSize = buffer->getVertexSize();
        for (size_t at = 0; at < a.size(); ++at)
        {
            // The remainder turns a buffer position into an offset within its vertex: with 24-byte
            // vertices, byte 50 is offset 2 of vertex 2. An empty unwrittenByOgre tests false, so
            // then every byte must match.
            const bool unwritten = unwrittenByOgre && unwrittenByOgre(binding.first, at % vertexSize);
            ASSERT_EQ(a[at], unwritten ? 0 : b[at]) << at;
        }
    }
}

std::vector<Ogre::uint32> ReadIndices(const Ogre::IndexData* data)
{
    std::vector<Ogre::uint32> indices;
    const auto& buffer = data->indexBuffer;
    if (!buffer)
        return indices;
    const void* base = buffer->lock(Ogre::HardwareBuffer::HBL_READ_ONLY);
    // The whole buffer is read, whatever indexStart and indexCount of data say. The cast has to
    // follow the buffer's type, since it sets how many bytes i steps over.
    for (size_t i = 0; i < buffer->getNumIndexes(); ++i)
        indices.push_back(buffer->getType() == Ogre::HardwareIndexBuffer::IT_32BIT
                              ? static_cast<const Ogre::uint32*>(base)[i]
                              : static_cast<const Ogre::uint16*>(base)[i]);
    buffer->unlock();
    return indices;
}

QString CorpusDirectory()
{
    const QString configured = qEnvironmentVariable("VELQUOR_CORPUS_DIR");
    if (!configured.isEmpty())
        return configured;
    return QDir(QString(VELQUOR_SOURCE_DIR) + "/../shared/corpus/assimp-collada").absolutePath();
}

QStringList CorpusModels(const QString& directory)
{
    // The entries are bare file names without the folder. Name filters ignore case by default, so
    // files ending in .DAE are found too.
    return QDir(directory).entryList({"*.dae"}, QDir::Files, QDir::Name | QDir::IgnoreCase);
}

bool HasBones(const aiScene* scene)
{
    for (unsigned m = 0; m < scene->mNumMeshes; ++m)
        if (scene->mMeshes[m]->mNumBones > 0)
            return true;
    return false;
}

QStringList SortedAnimationNames(const Ogre::SkeletonPtr& skeleton)
{
    QStringList names;
    for (unsigned short i = 0; i < skeleton->getNumAnimations(); ++i)
        names << QString::fromStdString(skeleton->getAnimation(i)->getName());
    names.sort();
    return names;
}

ImportRun::ImportRun(AssetAPI* api, const QString& baseName) :
    assetApi(api),
    importer(std::make_unique<VelquorVadaRuravIzizod>(api))
{
    const QString base = baseName.isEmpty() ? QString::fromStdString(UniqueOgreName("avatar")) : baseName;
    meshAsset = assetApi->CreateNewAsset("OgreMesh", "generated://" + base + ".mesh");
    skeletonAsset = assetApi->CreateNewAsset("OgreSkeleton", "generated://" + base + ".skeleton");
    // The handlers capture this, so the run must stay where it is in memory; its unique_ptr and
    // declared destructor already rule out copying and moving.
    QObject::connect(importer.get(), &VelquorVadaRuravIzizod::ImportDone, [this](const ColladaInfo& done) {
        ++importDone;
        info = done;
    });
    // A conversion reported as failed fails the test here and still counts, so conversionDone
    // tells how many ended, not how many succeeded.
    QObject::connect(importer.get(), &VelquorVadaRuravIzizod::ConversionDone, [this](bool success) {
        EXPECT_TRUE(success);
        ++conversionDone;
    });
}

ImportRun::~ImportRun() = default;

bool ImportRun::FromFile(const QString& path, const QString& sourceName, const QString& diskSource)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return FromBytes(file.readAll(), sourceName.isEmpty() ? path : sourceName,
                     diskSource.isEmpty() ? path : diskSource);
}

bool ImportRun::FromBytes(const QByteArray& bytes, const QString& sourceName, const QString& diskSource)
{
    return importer->Import(reinterpret_cast<const u8*>(bytes.constData()), static_cast<size_t>(bytes.size()),
                            sourceName, diskSource, meshAsset, skeletonAsset);
}

Ogre::MeshPtr ImportRun::Mesh() const
{
    // The cast gives null both for an absent asset and for one of another type, so either case
    // ends in a null MeshPtr.
    auto* asset = dynamic_cast<OgreMeshAsset*>(meshAsset.get());
    return asset ? asset->ogreMesh : Ogre::MeshPtr();
}

Ogre::SkeletonPtr ImportRun::Skeleton() const
{
    auto* asset = dynamic_cast<OgreSkeletonAsset*>(skeletonAsset.get());
    return asset ? asset->ogreSkeleton : Ogre::SkeletonPtr();
}

void ConversionTest::SetUp()
{
    // ImportRun asks for the OgreMesh and OgreSkeleton asset types, so a fixture that overrides
    // SetUp must call this one before it builds a run.
    EnsureOgreStarted();
    framework->RegisterModule(new OgreRenderingModule);
    framework->Asset()->SetAssetCache(std::make_unique<AssetCache>(scratch.filePath("cache")));
}

QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

QByteArray Edited(const QByteArray& original, const QByteArray& from, const QByteArray& to)
{
    QByteArray bytes = original;
    EXPECT_TRUE(bytes.contains(from)) << from.toStdString();
    // When from is missing, the failure is already noted above and the bytes come back unchanged,
    // instead of replacing at index -1.
    if (bytes.contains(from))
        bytes.replace(bytes.indexOf(from), from.size(), to);
    return bytes;
}
