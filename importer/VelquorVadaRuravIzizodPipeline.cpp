#include "importer/VelquorVadaRuravIzizod.h"

#include "framework/Exception.h"
#include "framework/asset/AssetAPI.h"
#include "framework/asset/AssetRefParsing.h"
#include "framework/diagnostics/LoggingFunctions.h"
#include "importer/KeyframeThinning.h"
#include "importer/ModelFormat.h"
#include "importer/OgreOutputCheck.h"
#include "importer/VertexDataOrganiser.h"
#include "importer/assimp/AssimpProgressForwarder.h"
#include "importer/assimp/AssimpSceneReader.h"
#include "importer/assimp/SceneValueCheck.h"
#include "importer/collada/ColladaAssimpDocument.h"
#include "importer/collada/ColladaConsistencyCheck.h"
#include "platform/render/ByteVectorDataStream.h"
#include "platform/render/OgreAssetSupport.h"
#include "platform/render/OgreMeshAsset.h"
#include "platform/render/OgreSkeletonAsset.h"

#include <OgreException.h>
#include <OgreHardwareBufferManager.h>
#include <OgrePose.h>
#include <OgreSkeletonManager.h>
#include <OgreSkeletonSerializer.h>
#include <OgreSubMesh.h>
#include <OgreVertexIndexData.h>

#include <assimp/Importer.hpp>
#include <assimp/MemoryIOWrapper.h>
#include <assimp/scene.h>

#include <QFile>
#include <QFileInfo>

#include <cstring>
#include <memory>
#include <optional>

namespace
{
// Creates the file at path with the bytes as its whole content, in one write. False when it
// cannot be created, or (the file then removed again) not written whole.
bool WriteWholeFile(const QString& path, const u8* bytes, size_t numBytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        return false;
    const qint64 size = static_cast<qint64>(numBytes);
    if (file.write(reinterpret_cast<const char*>(bytes), size) == size)
        return true;
    file.remove();
    return false;
}

// True when Assimp's error concerns the read from memory itself: its messages then name the
// stand-in file name of the bytes (no reader for the format hint, a companion file not found)
// or the memory read (no bytes, a format hint too long).
bool IsMemoryReadFailure(const char* error)
{
    return std::strstr(error, AI_MEMORYIO_MAGIC_FILENAME) || std::strstr(error, "ReadFileFromMemory");
}

// True when the file at path holds exactly the bytes given; false when it cannot be read.
bool HoldsBytes(const QString& path, const u8* bytes, size_t numBytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() != static_cast<qint64>(numBytes))
        return false;
    char chunk[65536];
    for (size_t done = 0; done < numBytes;)
    {
        const qint64 read = file.read(chunk, sizeof chunk);
        if (read <= 0 || static_cast<size_t>(read) > numBytes - done || std::memcmp(chunk, bytes + done, read) != 0)
            return false;
        done += static_cast<size_t>(read);
    }
    return true;
}

// The whole file's bytes; empty when it cannot be opened. The file is gone afterwards.
QByteArray TakeTemporaryFile(const QString& path)
{
    QFile file(path);
    QByteArray bytes;
    if (file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
    {
        bytes = file.readAll();
        file.close();
    }
    file.remove();
    return bytes;
}
} // namespace

VelquorVadaRuravIzizod::PoseLayout VelquorVadaRuravIzizod::PoseLayoutOf(const Ogre::Mesh& mesh, unsigned short target)
{
    PoseLayout layout;
    for (const Ogre::Pose* pose : mesh.getPoseList())
        if (pose->getTarget() == target)
        {
            layout.any = true;
            layout.normals = layout.normals || pose->getIncludesNormals();
        }
    return layout;
}

bool VelquorVadaRuravIzizod::Import(const u8* data, size_t numBytes, const QString& sourceName,
                                    const QString& diskSource, AssetPtr meshAsset, AssetPtr skeletonAsset)
{
    Reset();
    if (!dynamic_cast<OgreMeshAsset*>(meshAsset.get()) || !dynamic_cast<OgreSkeletonAsset*>(skeletonAsset.get()))
    {
        LogError("[VelquorVadaRuravIzizod]: Input mesh and/or skeleton assets are invalid!");
        return false;
    }
    const ModelFormat format = ModelFormatFromRef(sourceName);
    if (IsGltf(format))
        return ImportGltf(QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<int>(numBytes)),
                          sourceName, diskSource, meshAsset, skeletonAsset);
    if (format == ModelFormat::Collada && QFileInfo(diskSource).isFile())
        ReadColladaMetadata(diskSource);

    Assimp::Importer importer;
    return Convert(importer, ReadScene(importer, data, numBytes, sourceName, diskSource), sourceName, diskSource,
                   meshAsset, skeletonAsset);
}

bool VelquorVadaRuravIzizod::Convert(Assimp::Importer& importer, const aiScene* imported, const QString& sourceName,
                                     const QString& diskSource, const AssetPtr& meshAsset,
                                     const AssetPtr& skeletonAsset)
{
    // Ogre asserts on some numbers that are not finite; none may reach it.
    if (!imported || IsRefused(sourceName, SceneValueCheck::FindProblem(imported)) ||
        IsRefused(sourceName, FindJointWithoutNode(imported)))
        return false;

    // The scene belongs to the Assimp importer above: it must not outlive this call.
    scene = imported;
    try
    {
        ConvertScene(sourceName, diskSource, meshAsset, skeletonAsset);
    }
    catch (...)
    {
        scene = nullptr;
        throw;
    }
    scene = nullptr;
    // Posing and Ogre's own arithmetic can still overflow on huge finite values (the posed
    // vertices are written into the mesh as they are); such output is never handed on.
    // A model that reaches for files outside the texture root is refused as a whole, as a
    // hostile one, so that a conversion service never passes such an upload on.
    const QStringList& outside = state.texturesOutsideRoot;
    const bool finiteScene = !IsRefused(sourceName, SceneValueCheck::FindProblem(imported));
    // The Ogre mesh holds all it needs of the scene now.
    importer.FreeScene();
    if (!finiteScene || IsRefused(sourceName, OgreOutputCheck::FindProblem(meshes, skeleton)) ||
        IsRefused(sourceName, outside.isEmpty()
                                  ? QString()
                                  : "it names textures outside the texture root (" + outside.join(", ") + ")"))
    {
        static_cast<OgreMeshAsset*>(meshAsset.get())->ogreMesh.reset();
        static_cast<OgreSkeletonAsset*>(skeletonAsset.get())->ogreSkeleton.reset();
        return false;
    }

    // Twelve numbers to format: only for a line that is shown.
    if (ModelFormatFromRef(sourceName) == ModelFormat::Collada && IsLogChannelEnabled(LogChannelDebug))
        LogDebug("[VelquorVadaRuravIzizod]: Collada information " + colladaInfo.ToString());
    // May announce completion, whose receiver may delete this importer: nothing follows.
    FinishConversion();
    return true;
}

const aiScene* VelquorVadaRuravIzizod::ReadScene(Assimp::Importer& importer, const u8* data, size_t numBytes,
                                                 const QString& sourceName, const QString& diskSource)
{
    // The importer owns its progress handler and deletes it.
    importer.SetProgressHandler(new AssimpProgressForwarder());
    const std::string formatHint = "." + QFileInfo(diskSource).suffix().toStdString();
    // What Assimp reads of a COLLADA file: its weight lists mended, its shape keys taken out.
    std::optional<ColladaAssimpDocument> collada;
    const u8* document = data;
    size_t documentSize = numBytes;
    if (ModelFormatFromRef(diskSource) == ModelFormat::Collada)
    {
        collada.emplace(reinterpret_cast<const char*>(data), numBytes, state.morphs);
        document = reinterpret_cast<const u8*>(collada->Data());
        documentSize = collada->Size();
    }
    for (const QString& warning : state.morphs.warnings)
        LogWarning("[VelquorVadaRuravIzizod]: " + sourceName + ": " + warning + ".");
    // Assimp 5.2.5 crashes, exhausts memory or silently drops meshes on some broken COLLADA
    // files: such a file is refused unread, without the retry from disk (the same bytes).
    if (IsRefused(sourceName, ColladaConsistencyCheck::FindProblem(document, documentSize, formatHint)))
        return nullptr;
    const aiScene* imported = state.morphs.Empty()
                                  ? AssimpSceneReader::ReadMemory(importer, document, documentSize, formatHint)
                                  : ReadWithShapes(importer, sourceName, formatHint);
    // The documents made for Assimp are whole copies of the model: none outlives its read.
    collada.reset();
    std::string().swap(state.morphs.readable);
    if (imported)
        return imported;
    const char* error = importer.GetErrorString();
    LogError("[VelquorVadaRuravIzizod]: Failed to import " + sourceName + " from memory.");
    LogError("[VelquorVadaRuravIzizod]: Import error: " + QString::fromUtf8(error));
    // Reading the same bytes again gives the same refusal (and for a hostile file the same
    // runaway allocation), unless it was the read from memory that failed.
    if (!IsMemoryReadFailure(error) && HoldsBytes(diskSource, data, numBytes))
    {
        LogInfo("[VelquorVadaRuravIzizod]: Not reading " + diskSource + " again: it holds the bytes just refused.");
        return nullptr;
    }
    LogInfo("[VelquorVadaRuravIzizod]: Trying to load data from file:" + diskSource);
    imported = AssimpSceneReader::ReadFile(importer, QFile::encodeName(diskSource).toStdString());
    if (!imported)
        LogError("[VelquorVadaRuravIzizod]: Conversion failed, importer unable to load data from file:" + diskSource);
    return imported;
}

const aiScene* VelquorVadaRuravIzizod::ReadWithShapes(Assimp::Importer& importer, const QString& sourceName,
                                                      const std::string& formatHint)
{
    QStringList warnings;
    const aiScene* imported = AssimpSceneReader::ReadWithShapes(importer, state.morphs, formatHint, warnings);
    for (const QString& warning : warnings)
        LogWarning("[VelquorVadaRuravIzizod]: " + sourceName + ": " + warning + ".");
    return imported;
}

bool VelquorVadaRuravIzizod::IsRefused(const QString& sourceName, const QString& problem) const
{
    if (problem.isEmpty())
        return false;
    LogError("[VelquorVadaRuravIzizod]: Cannot import " + sourceName + ": " + problem + ".");
    return true;
}

void VelquorVadaRuravIzizod::ConvertScene(const QString& sourceName, const QString& diskSource,
                                          const AssetPtr& meshAsset, const AssetPtr& skeletonAsset)
{
    const std::string meshName = SanitizeAssetRef(meshAsset->Name().toStdString());
    const std::string skeletonName = SanitizeAssetRef(skeletonAsset->Name().toStdString());
    const aiNode* root = scene->mRootNode;

    CollectNodes(scene, root);
    FlagNeededNodes(scene, root);
    FlagHumanoidNodes(scene);
    ReportAnimatedNodes(sourceName, FlagAnimatedNodes(scene));
    ComputeDerivedTransforms(scene, root, root->mTransformation);
    // With or without animations, the meshes are bound to the skeleton's binding pose; without
    // a skeleton they are placed in the model's space. The scene is ours until Import returns.
    const bool bones = HasNeededNodes();
    if (bones)
    {
        ComputeBindingPose(scene);
        BuildSkeleton(skeletonName);
    }
    PoseMeshes(const_cast<aiScene*>(scene));
    if (bones)
        ExportAndReimportSkeleton(skeletonName, skeletonAsset);

    // A resource left under a name by an earlier conversion of the same model (one that
    // failed half-way, or whose assets were dropped) would make Ogre refuse the new one.
    Ogre::MeshPtr mesh = OgreAssetSupport::NewManualMesh(meshName);
    static_cast<OgreMeshAsset*>(meshAsset.get())->ogreMesh = mesh;
    submeshCounter = 0;
    CreateSubMeshes(scene, root, diskSource, meshAsset->Name(), mesh, sourceName);
    NoteFourWeights(sourceName);
    // Thinned once the mesh's size is known, which tells how close two keys may be.
    if (!bonesByName.empty())
        KeyframeThinning::Thin(*skeleton, mesh->getBounds());
    ConvertPoseAnimations(mesh);
    ConvertGltfPoseAnimations(mesh);
    ConvertVrm(sourceName, *mesh);
    FinishMeshes();
    if (lodSettings)
        GenerateLevelsOfDetail(sourceName, *mesh);
}

void VelquorVadaRuravIzizod::ReportAnimatedNodes(const QString& sourceName, const std::vector<std::string>& nodes) const
{
    if (nodes.empty())
        return;
    QStringList names;
    for (size_t i = 0; i < nodes.size() && i < 3; ++i)
        names << QString::fromStdString(nodes[i]);
    if (nodes.size() > 3)
        names << "...";
    LogWarning("[VelquorVadaRuravIzizod]: " + sourceName + ": meshes follow animated nodes that are no joints (" +
               QString::number(nodes.size()) + ": " + names.join(", ") +
               "); those nodes become bones, and the meshes are attached to them rigidly.");
}

void VelquorVadaRuravIzizod::BuildSkeleton(const std::string& skeletonName)
{
    skeleton = OgreAssetSupport::NewManualSkeleton("generated-" + skeletonName);
    state.nextBoneHandle = 0;
    CreateBones(scene, scene->mRootNode);
    LinkBones(scene, scene->mRootNode);
    for (unsigned a = 0; a < scene->mNumAnimations; ++a)
        ConvertAnimation(a, scene->mAnimations[a]);
    skeleton->setBindingPose();
}

void VelquorVadaRuravIzizod::ExportAndReimportSkeleton(const std::string& skeletonName, const AssetPtr& skeletonAsset)
{
    auto* asset = static_cast<OgreSkeletonAsset*>(skeletonAsset.get());
    const std::string temporaryName = skeleton->getName();
    bool reimported = false;
    try
    {
        const QString path = assetApi->GenerateTemporaryNonexistingAssetFilename(QString::fromStdString(temporaryName));
        Ogre::SkeletonSerializer serializer;
        // Serialized into memory and written in one piece: Ogre 1.12's own file export
        // (SkeletonSerializer::exportSkeleton to a file name, a FileStreamDataStream) makes an
        // ostream call for every few bytes (Serializer::writeData), which costs more than the
        // rest of the round trip.
        // Format 1.0 (Ogre 1.12 numbers its formats from 0; its value 100 means the latest).
        auto exported = std::make_shared<ByteVectorDataStream>();
        serializer.exportSkeleton(skeleton.get(), exported, Ogre::SKELETON_VERSION_1_0, Ogre::Serializer::ENDIAN_NATIVE);
        const bool written = WriteWholeFile(path, exported->Data(), exported->size());
        exported.reset(); // not kept beside the bytes read back
        const QByteArray bytes = written ? TakeTemporaryFile(path) : QByteArray();
        if (!bytes.isEmpty())
        {
            Ogre::DataStreamPtr stream =
                OgreAssetSupport::ReadOnlyStream(reinterpret_cast<const u8*>(bytes.constData()), bytes.size());
            Ogre::SkeletonPtr copy = OgreAssetSupport::NewManualSkeleton(skeletonName);
            serializer.importSkeleton(stream, copy.get());
            skeleton = copy;
            asset->ogreSkeleton = skeleton;
            OgreAssetSupport::FreeName(Ogre::SkeletonManager::getSingleton(), temporaryName);
            reimported = true;
        }
    }
    catch (const Ogre::Exception&)
    {
        // Reported by the warning below.
    }
    catch (const Exception&)
    {
        // No temporary name was left: treated like a failed export.
    }
    if (!reimported)
    {
        LogWarning("[VelquorVadaRuravIzizod]: Failed to export skeleton to temp disk resource. Animations might be "
                   "corrupted.");
        asset->ogreSkeleton = skeleton;
    }
}

void VelquorVadaRuravIzizod::FinishMeshes()
{
    Ogre::HardwareBufferManager& buffers = Ogre::HardwareBufferManager::getSingleton();
    for (Ogre::MeshPtr& mesh : meshes)
    {
        if (skeleton)
            mesh->_notifySkeleton(skeleton);
        for (unsigned short i = 0; i < mesh->getNumSubMeshes(); ++i)
        {
            Ogre::SubMesh* subMesh = mesh->getSubMesh(i);
            if (subMesh->useSharedVertices || !subMesh->vertexData)
                continue;
            Ogre::VertexData* data = subMesh->vertexData;
            // A submesh with poses is laid out for vertex animation, with its normals beside its
            // positions when the poses change them (Ogre blends pose normals only there).
            const PoseLayout poses = PoseLayoutOf(*mesh, static_cast<unsigned short>(i + 1));
            Ogre::VertexDeclaration* organised = data->vertexDeclaration->getAutoOrganisedDeclaration(
                mesh->hasSkeleton(), mesh->hasVertexAnimation() || poses.any, poses.normals);
            if (*organised == *data->vertexDeclaration)
            {
                buffers.destroyVertexDeclaration(organised);
                continue;
            }
            VertexDataOrganiser::Reorganise(*data, organised);
        }
    }
}
