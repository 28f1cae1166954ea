#include "importer/VelquorVadaRuravIzizod.h"

#include "framework/asset/AssetAPI.h"
#include "framework/asset/FileBytes.h"
#include "framework/asset/IAsset.h"
#include "framework/asset/IAssetTransfer.h"
#include "framework/diagnostics/LoggingFunctions.h"
#include "importer/ChannelSampler.h"
#include "importer/ModelFormat.h"
#include "importer/VrmConversion.h"
#include "importer/assimp/AssimpProgressForwarder.h"
#include "importer/assimp/AssimpSceneReader.h"
#include "importer/GltfNodeSampler.h"
#include "importer/gltf/GltfAccessors.h"
#include "importer/gltf/GltfAnimationReader.h"
#include "importer/gltf/GltfAssimpDocument.h"
#include "importer/gltf/GltfContainer.h"
#include "importer/gltf/GltfGuard.h"
#include "importer/gltf/GltfIOSystem.h"
#include "importer/gltf/GltfSceneCheck.h"
#include "importer/gltf/GltfSceneMeshes.h"
#include "importer/gltf/VrmExtension.h"
#include "platform/asset/FileReadRule.h"
#include "platform/asset/HttpSettings.h"
#include "platform/render/BinaryAsset.h"

#include <OgreException.h>

#include <QFileInfo>
#include <QJsonArray>

#include <assimp/Importer.hpp>
#include <assimp/scene.h>

#include <exception>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{
// The most bytes a file a glTF model names, a data: URI or a decoded image may take: what a
// download from a web server may take.
constexpr qint64 gltfSizeLimit = HttpSettings::defaultMaxBytes;

bool IsBinary(const QString& sourceName)
{
    return ModelFormatFromRef(sourceName) == ModelFormat::GltfBinary;
}

// Assimp 5.2.5 gives a joint that weights no vertex one weight of 0 on vertex 0 ("Assimp
// expects all bones to have at least 1 weight", glTF2Importer.cpp). That placeholder is left
// out, so that it takes none of a vertex's four places; the joint stays a bone.
void DropPlaceholderWeights(const aiScene* scene)
{
    for (unsigned m = 0; m < scene->mNumMeshes; ++m)
    {
        const aiMesh* mesh = scene->mMeshes[m];
        for (unsigned b = 0; b < mesh->mNumBones; ++b)
        {
            aiBone* bone = mesh->mBones[b];
            if (bone && bone->mNumWeights == 1 && bone->mWeights[0].mWeight == 0.0f)
                bone->mNumWeights = 0; // the array stays Assimp's to free
        }
    }
}

// The weight channels of a glTF animation, one per node and morph target, named as the glTF
// poses' sources are: the node's name and the target's index.
std::vector<MorphWeightChannel> WeightChannels(const aiAnimation& animation)
{
    std::vector<MorphWeightChannel> channels;
    for (unsigned c = 0; c < animation.mNumMorphMeshChannels; ++c)
    {
        const aiMeshMorphAnim* morph = animation.mMorphMeshChannels[c];
        if (!morph || morph->mNumKeys == 0)
            continue;
        std::map<unsigned, MorphWeightChannel> byTarget;
        for (unsigned k = 0; k < morph->mNumKeys; ++k)
        {
            const aiMeshMorphKey& key = morph->mKeys[k];
            for (unsigned v = 0; v < key.mNumValuesAndWeights; ++v)
            {
                MorphWeightChannel& channel = byTarget[key.mValues[v]];
                channel.times.push_back(ChannelSampler::ToSeconds(key.mTime, animation.mTicksPerSecond));
                channel.weights.push_back(static_cast<float>(key.mWeights[v]));
            }
        }
        for (auto& target : byTarget)
        {
            target.second.controller = morph->mName.C_Str();
            target.second.targetGeometry = std::to_string(target.first);
            channels.push_back(std::move(target.second));
        }
    }
    return channels;
}

// A model given as a path has a folder of its own; one from a URL or a storage has not.
bool HasOwnFolder(const QString& sourceName)
{
    const AssetAPI::RefKind kind = AssetAPI::ParseAssetRef(sourceName);
    return kind == AssetAPI::LocalPath || kind == AssetAPI::RelativePath;
}

// Per animation of the document, a sampler of each node its channels animate, by the name
// Assimp gives the node (names holds them by node).
std::vector<NodeSamplers> NodeSamplersOf(const QJsonObject& document, const GltfAccessors& accessors,
                                         const std::vector<std::string>& names)
{
    const QJsonArray nodes = document.value("nodes").toArray();
    std::vector<NodeSamplers> animations;
    for (const GltfAnimationReader::Animation& animation : GltfAnimationReader::Read(document, accessors))
    {
        std::map<int, std::shared_ptr<GltfNodeSampler>> byNode;
        for (const GltfAnimationReader::Channel& channel : animation.channels)
        {
            std::shared_ptr<GltfNodeSampler>& sampler = byNode[channel.node];
            if (!sampler)
                sampler = std::make_shared<GltfNodeSampler>(nodes.at(channel.node).toObject());
            sampler->Animate(channel.path, channel.sampler);
        }
        NodeSamplers samplers;
        for (const auto& [node, sampler] : byNode)
            if (static_cast<size_t>(node) < names.size())
                samplers.emplace(names[static_cast<size_t>(node)], sampler);
        animations.push_back(std::move(samplers));
    }
    return animations;
}
} // namespace

bool VelquorVadaRuravIzizod::ImportGltf(const QByteArray& bytes, const QString& sourceName, const QString& diskSource,
                                        const AssetPtr& meshAsset, const AssetPtr& skeletonAsset)
{
    if (IsRefused(sourceName, GltfContainer::FormatProblem(bytes, IsBinary(sourceName))))
        return false;
    // glTF is Y-up in metres: no up axis to turn, no unit to scale.
    colladaInfo.upAxis = float3(0.0f, 1.0f, 0.0f);
    state.gltf = {bytes, sourceName, diskSource, meshAsset, skeletonAsset};
    for (const QString& uri : GltfExternalFiles::Named(bytes, IsBinary(sourceName)))
        FetchGltfFile(uri);
    if (state.awaitedGltfFiles.isEmpty())
        return ConvertGltf();
    // The bytes are the caller's only for this call.
    state.gltf.bytes = QByteArray(bytes.constData(), bytes.size());
    return true;
}

void VelquorVadaRuravIzizod::FetchGltfFile(const QString& uri)
{
    const ImportState::GltfSource& gltf = state.gltf;
    // Refused by the guard, with its reason, before anything is fetched.
    if (!GltfExternalFiles::IsRelative(uri))
        return;
    const QString ref = ResolveTextureRef(uri, gltf.diskSource, gltf.sourceName);
    if (ref.isEmpty())
        return;
    if (!IsTransferredRef(ref))
    {
        // Only a file inside the texture root is opened at all (the guard names one outside).
        const QFileInfo file(ref);
        const FileReadRule rule = FileReadRule::ForModelTextures(assetApi->TextureRoot(), gltf.diskSource);
        std::vector<u8> data;
        if (rule.Allows(ref) && file.isFile() && file.size() <= gltfSizeLimit && ReadFileBytes(ref, data, nullptr))
            state.gltfFiles.insert(uri, QByteArray(reinterpret_cast<const char*>(data.data()), static_cast<int>(data.size())));
        return;
    }
    // A fresh transfer, as for textures, so that a changed file is fetched again.
    assetApi->ForgetAsset(ref, false);
    AssetTransferPtr transfer = assetApi->RequestAsset(ref, "Binary", true);
    if (!transfer)
    {
        LogError("[VelquorVadaRuravIzizod]: Failed to request the file " + ref + " of " + gltf.sourceName);
        return;
    }
    state.awaitedGltfFiles.insert(ref, uri);
    connect(transfer.get(), &IAssetTransfer::Succeeded, this, &VelquorVadaRuravIzizod::OnGltfFileLoaded,
            Qt::UniqueConnection);
    connect(transfer.get(), &IAssetTransfer::Failed, this, &VelquorVadaRuravIzizod::OnGltfFileFailed,
            Qt::UniqueConnection);
}

void VelquorVadaRuravIzizod::OnGltfFileLoaded(AssetPtr asset)
{
    TakeGltfFile(asset ? asset->Name() : QString(), asset);
}

void VelquorVadaRuravIzizod::OnGltfFileFailed(IAssetTransfer* transfer, QString reason)
{
    if (!transfer)
        return;
    LogError("[VelquorVadaRuravIzizod]: Failed to fetch the file " + transfer->SourceUrl() + " of " +
             state.gltf.sourceName + ": " + reason);
    TakeGltfFile(transfer->SourceUrl(), AssetPtr());
}

void VelquorVadaRuravIzizod::TakeGltfFile(const QString& ref, const AssetPtr& asset)
{
    const auto entry = state.awaitedGltfFiles.find(ref);
    if (entry == state.awaitedGltfFiles.end())
        return;
    if (const auto* binary = dynamic_cast<const BinaryAsset*>(asset.get()))
        state.gltfFiles.insert(entry.value(), QByteArray(reinterpret_cast<const char*>(binary->Data().data()),
                                                         static_cast<int>(binary->Data().size())));
    // The bytes are taken: an image of the same reference is requested again as a texture.
    if (asset)
        assetApi->ForgetAsset(asset, false);
    state.awaitedGltfFiles.erase(entry);
    if (!state.awaitedGltfFiles.isEmpty())
        return;
    // Inside a transfer's signal: nothing may leave this slot.
    bool converted = false;
    try
    {
        converted = ConvertGltf();
    }
    catch (const Ogre::Exception& e)
    {
        LogError("[VelquorVadaRuravIzizod]: " + QString::fromStdString(e.getDescription()));
    }
    catch (const std::exception& e)
    {
        LogError("[VelquorVadaRuravIzizod]: " + QString::fromUtf8(e.what()));
    }
    // May delete this importer: nothing follows.
    if (!converted)
        emit ImportFailed();
}

bool VelquorVadaRuravIzizod::ConvertGltf()
{
    const ImportState::GltfSource gltf = state.gltf;
    Assimp::Importer importer;
    return Convert(importer, ReadGltfScene(importer), gltf.sourceName, gltf.diskSource, gltf.meshAsset,
                   gltf.skeletonAsset);
}

const aiScene* VelquorVadaRuravIzizod::ReadGltfScene(Assimp::Importer& importer)
{
    const ImportState::GltfSource& gltf = state.gltf;
    const bool binary = IsBinary(gltf.sourceName);
    // The importer owns its progress handler and its file system, and deletes them.
    importer.SetProgressHandler(new AssimpProgressForwarder());
    // A model from a URL has no folder: its files were fetched relative to its URL.
    const bool ownFolder = HasOwnFolder(gltf.sourceName);
    const QString folder = ownFolder ? QFileInfo(gltf.diskSource).absolutePath() : QString();
    const QString root =
        ownFolder ? FileReadRule::ForModelTextures(assetApi->TextureRoot(), gltf.diskSource).Root() : QString();
    const GltfGuard::Format format = binary ? GltfGuard::Format::Binary : GltfGuard::Format::Json;
    QJsonObject json;
    GltfAccessors accessors;
    if (IsRefused(gltf.sourceName, GltfGuard::FindProblem(gltf.bytes, format, folder, root, gltfSizeLimit, json,
                                                          accessors, &state.gltfFiles)))
        return nullptr;
    // What Assimp reads of the model: the bytes, or a rewrite of what it would misread.
    const GltfAssimpDocument document(gltf.bytes.constData(), static_cast<size_t>(gltf.bytes.size()), format,
                                      state.gltfFiles);
    if (IsRefused(gltf.sourceName, document.Problem()))
        return nullptr;
    ReadGltfMetadata(json);
    state.gltfNodeSamplers = NodeSamplersOf(json, accessors, document.NodeNames());
    if (document.Rewritten())
        LogDebug("[VelquorVadaRuravIzizod]: " + gltf.sourceName + ": read by Assimp as rewritten (nodes given names "
                 "of their own: " + QString::number(document.NodesRenamed()) + ", extras that are not objects left "
                 "out: " + QString::number(document.ExtrasDropped()) + ").");
    importer.SetIOHandler(new GltfIOSystem(state.gltfFiles));
    // Read from what Assimp reads, so that node names are the ones it gives.
    const QString problem = GltfSceneMeshes::ReadDocument(
        QByteArray::fromRawData(document.Data(), static_cast<int>(document.Size())), format, state.gltfDocument);
    if (IsRefused(gltf.sourceName, problem))
        return nullptr;
    VrmExtension vrm = VrmExtension::FromDocument(state.gltfDocument, gltf.sourceName);
    if (vrm.version != VrmExtension::Version::None)
        state.vrm = std::move(vrm);
    // Assimp 5.2.5 opens a .vrm only under a binary glTF's name.
    const aiScene* imported =
        AssimpSceneReader::ReadMemory(importer, document.Data(), document.Size(), binary ? ".glb" : ".gltf", nullptr,
                                      GltfSceneMeshes::HasMorphTargets(state.gltfDocument));
    if (!imported)
    {
        LogError("[VelquorVadaRuravIzizod]: Failed to import " + gltf.sourceName + " from memory.");
        LogError("[VelquorVadaRuravIzizod]: Import error: " + QString::fromUtf8(importer.GetErrorString()));
        return nullptr;
    }
    DropPlaceholderWeights(imported);
    // What glTF forbids and Assimp passes on; the importer frees a scene refused here.
    if (IsRefused(gltf.sourceName, GltfSceneCheck::FindProblem(imported)))
        return nullptr;
    return imported;
}

void VelquorVadaRuravIzizod::FlagHumanoidNodes(const aiScene* scene)
{
    if (!state.vrm)
        return;
    for (const QString& name : state.vrm->humanoid)
        for (const aiNode* up = scene->mRootNode->FindNode(name.toUtf8().constData()); up; up = up->mParent)
            FlagNodeAsNeeded(up->mName.C_Str());
}

void VelquorVadaRuravIzizod::ConvertVrm(const QString& sourceName, Ogre::Mesh& mesh)
{
    if (!state.vrm)
        return;
    colladaInfo.humanoid = VrmConversion::HumanoidBones(state.vrm->humanoid, skeleton, sourceName);
    VrmConversion::AddExpressionPoses(mesh, GltfMeshOfSubMeshes(), state.vrm->expressions, sourceName);
}

std::vector<int> VelquorVadaRuravIzizod::GltfMeshOfSubMeshes() const
{
    const std::map<const aiNode*, int> meshOfNode = GltfSceneMeshes::MeshOfNodes(state.gltfDocument, scene->mRootNode);
    std::vector<int> meshes;
    for (const aiNode* node : state.subMeshNodes)
    {
        const auto found = meshOfNode.find(node);
        meshes.push_back(found == meshOfNode.end() ? -1 : found->second);
    }
    return meshes;
}

void VelquorVadaRuravIzizod::ConvertGltfPoseAnimations(const Ogre::MeshPtr& mesh)
{
    if (state.gltfDocument.isEmpty() || state.poseSources.empty())
        return;
    // A submesh's k-th pose is its glTF mesh's morph target k, whose weights its node's channel animates.
    std::map<unsigned short, unsigned> posesOfTarget;
    for (ImportState::PoseSource& pose : state.poseSources)
    {
        if (pose.target == 0 || pose.target > state.subMeshNodes.size())
            continue;
        pose.controller = state.subMeshNodes[pose.target - 1]->mName.C_Str();
        pose.targetGeometry = std::to_string(posesOfTarget[pose.target]++);
    }
    for (unsigned a = 0; a < scene->mNumAnimations; ++a)
        AddPoseAnimations(mesh, WeightChannels(*scene->mAnimations[a]), a);
}
