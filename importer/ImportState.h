#pragma once

#include "framework/asset/AssetFwd.h"
#include "importer/collada/ColladaMorphs.h"
#include "importer/NodeSampler.h"
#include "importer/gltf/GltfExternalFiles.h"
#include "importer/gltf/VrmExtension.h"

#include <QByteArray>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>

#include <assimp/matrix4x4.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class FourWeightLimit;
struct aiNode;

// What one conversion's steps hand on to each other beyond the importer's own tables: the
// bones' binding poses and frames, the shape keys and their poses, the clips' state, the
// four-weight choice and the textures refused. A fresh one for every import.
struct ImportState
{
    ImportState();
    ~ImportState();
    ImportState(ImportState&&) noexcept;
    ImportState& operator=(ImportState&&) noexcept;

    // A bone's binding pose: relative to its parent bone (for a root bone: in the model's
    // space), and whether it and every bone above it keep their node's transform (the scene
    // was saved in the bind pose there).
    struct BoneBinding
    {
        aiMatrix4x4 local;
        aiMatrix4x4t<double> global;
        bool scenePose;
    };
    // A pose made by CreatePoses and the morph target it comes from.
    struct PoseSource
    {
        unsigned short pose;        // index in the mesh's pose list
        unsigned short target;      // the pose's target: submesh index + 1
        std::string controller;     // id of the morph controller
        std::string targetGeometry; // id of the target's geometry
    };

    std::map<std::string, aiMatrix4x4> rootBoneFrames; // root bone name -> product of its node's ancestors
    std::map<std::string, BoneBinding> boneBindings;   // bone name -> binding pose
    std::map<std::string, aiMatrix4x4> heldPoses;      // bone name -> its node's transform, where that is not its binding
    unsigned nextBoneHandle = 0;                       // next bone handle CreateBones hands out
    bool clipsCut = false;                             // the clips have been cut from an animation
    ColladaMorphs morphs;                              // morph targets and weight channels of the file
    std::vector<PoseSource> poseSources;               // poses of the conversion, in pose order
    std::unique_ptr<FourWeightLimit> fourWeights;      // the skeleton's four-weight choice; null until first used
    QStringList texturesOutsideRoot;                   // texture files refused by the texture root
    std::map<std::string, unsigned> textureCoordSets;  // Ogre material -> UV set its texture reads, where not 0

    // A glTF model whose read waits for the files it names: its bytes (a copy), names and the
    // assets to fill, the files fetched so far (by uri) and those awaited (reference -> uri).
    struct GltfSource
    {
        QByteArray bytes;
        QString sourceName;
        QString diskSource;
        AssetPtr meshAsset;
        AssetPtr skeletonAsset;
    };
    GltfSource gltf;
    QJsonObject gltfDocument;                      // the JSON of the glTF document Assimp read; empty for others
    std::optional<VrmExtension> vrm;               // a VRM model's humanoid and expressions
    std::vector<const aiNode*> subMeshNodes;       // the node each submesh was made for, in submesh order
    GltfExternalFiles::Fetched gltfFiles;
    QMap<QString, QString> awaitedGltfFiles;
    // A glTF model's node samplers by bone name, per animation in Assimp's order (its own):
    // tracks are sampled from them rather than from Assimp's keys. Empty for other formats.
    std::vector<NodeSamplers> gltfNodeSamplers;
};
