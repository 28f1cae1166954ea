#pragma once

#include "framework/CoreTypes.h"
#include "framework/asset/AssetFwd.h"
#include "importer/AnimationClip.h"
#include "importer/ColladaInfo.h"

#include <OgreAxisAlignedBox.h>
#include <OgreMaterial.h>
#include <OgreMesh.h>
#include <OgreSkeleton.h>

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include <assimp/matrix4x4.h>

#include <map>
#include <string>
#include <vector>

struct aiAnimation;
struct aiBone;
struct aiMaterial;
struct aiMesh;
struct aiNode;
struct aiNodeAnim;
struct aiScene;

namespace Assimp
{
class Importer;
}

namespace Ogre
{
class SubMesh;
}

// Turns one model file (normally COLLADA) into Ogre resources: one manual mesh with its
// submeshes, one manual skeleton with named animations, materials and textures. One
// importer serves one conversion; ImportDone announces it once textures have settled.
//
// The conversion steps are public so that each can be run and tested on its own; each
// step family lives in its own source file (metadata, skeleton, animation, mesh,
// materials, pipeline).
class VelquorVadaRuravIzizod : public QObject
{
    Q_OBJECT

public:
    explicit VelquorVadaRuravIzizod(AssetAPI* assetApi);
    ~VelquorVadaRuravIzizod() override;

    // Converts the file: the bytes first, the disk copy when Assimp cannot read them.
    // False when the assets are of the wrong type or neither source can be read.
    bool Import(const u8* data, size_t numBytes, const QString& sourceName, const QString& diskSource,
                AssetPtr meshAsset, AssetPtr skeletonAsset);

    // Clears the skeleton, meshes, bone tables, metadata and clips of the last import.
    void Reset();

private:
    // --- Pipeline steps (VelquorVadaRuravIzizodPipeline.cpp) ---
    // Has Assimp read the bytes, else the disk copy unless it holds the same bytes; null (with
    // the messages) when neither reads.
    const aiScene* ReadScene(Assimp::Importer& importer, const u8* data, size_t numBytes, const QString& sourceName,
                             const QString& diskSource);
    // True (with the error naming the model) when a check found a problem.
    bool IsRefused(const QString& sourceName, const QString& problem) const;
    // Runs the conversion steps over the scene of a successful read.
    void ConvertScene(const QString& sourceName, const QString& diskSource, const AssetPtr& meshAsset,
                      const AssetPtr& skeletonAsset);
    // Builds the skeleton from the bone table, with its animations and binding pose.
    void BuildSkeleton(const std::string& skeletonName);
    // Writes the skeleton to a temporary file and reads it back under skeletonName into the
    // asset; keeps the in-memory skeleton (with a warning) when that fails. The file never stays.
    void ExportAndReimportSkeleton(const std::string& skeletonName, const AssetPtr& skeletonAsset);
    // Links the meshes to the skeleton and puts every submesh's vertices into Ogre's own layout.
    void FinishMeshes();

public:

    // --- Metadata (VelquorVadaRuravIzizodMetadata.cpp) ---
    // Reads the authoring tool, up axis, model transform and clips of a COLLADA file into
    // colladaInfo and animationClips; a file that cannot be read or is not well-formed changes nothing.
    void ReadColladaMetadata(const QString& diskSource);

    // --- Skeleton (VelquorVadaRuravIzizodSkeleton.cpp) ---
    // Moves the vertices and normals of skinned meshes into the pose of the node tree,
    // each weighted sum divided by the vertex's positive weight sum.
    void PoseSkinnedMeshes(aiScene* scene, const aiNode* node);
    // Enters every node name into boneNodes, not needed.
    void CollectNodes(const aiScene* scene, const aiNode* node);
    // Fills bonesByName and flags the nodes that become bones.
    void FlagNeededNodes(const aiScene* scene, const aiNode* node);
    void FlagNodeAsNeeded(const std::string& name);
    void FlagSubtreeAsNeeded(const aiNode* node);
    bool IsNodeNeeded(const std::string& name) const;
    // Stores, per node name, the product of the transformations from the root down to the node.
    void ComputeDerivedTransforms(const aiScene* scene, const aiNode* node, const aiMatrix4x4& accumulated);
    // Creates a bone for every needed node, handles from nextBoneHandle without gaps. A root
    // bone's pose includes its node's ancestors (kept in rootBoneFrames), so that the skeleton
    // lives in the space the skinned meshes are posed in.
    void CreateBones(const aiScene* scene, const aiNode* node);
    // Parents each needed node's bone to its parent node's bone.
    void LinkBones(const aiScene* scene, const aiNode* node);

    // --- Animation (VelquorVadaRuravIzizodAnimation.cpp) ---
    // Makes the Ogre animation(s) of one Assimp animation on the skeleton: whole, or cut into clips.
    void ConvertAnimation(unsigned index, const aiAnimation* animation);

    // --- Mesh geometry (VelquorVadaRuravIzizodMesh.cpp) ---
    // Node walk: one submesh per mesh reference, with its material, depth first.
    void CreateSubMeshes(const aiScene* scene, const aiNode* node, const QString& diskSource,
                         const QString& meshAssetName, const Ogre::MeshPtr& mesh, const QString& sourceName);
    // Fills subMesh from mesh and grows bounds; false when the mesh was skipped.
    bool ConvertMeshGeometry(Ogre::AxisAlignedBox& bounds, const aiMesh* mesh, Ogre::SubMesh* subMesh);

private:
    // Unless the Ogre material of materialAssetName exists, makes it (the vertex-colour
    // material for a coloured mesh whose material names no texture) and registers it as a
    // material asset of that name.
    void CreateMaterialAsset(const aiScene* scene, const aiMesh* mesh, const QString& materialAssetName,
                             const QString& diskSource, const QString& sourceName);

public:

    // --- Materials and textures (VelquorVadaRuravIzizodMaterials.cpp) ---
    // A new Ogre material from an Assimp material; requests its diffuse texture.
    Ogre::MaterialPtr CreateMaterial(const std::string& ogreName, const aiMaterial* material,
                                     const QString& diskSource, const QString& sourceName);
    // The shared material for vertex-coloured meshes.
    Ogre::MaterialPtr VertexColorMaterial();
    // Starts loading the texture of a resolved reference.
    void RequestTexture(const QString& textureRef);
    // Puts the loaded texture on the materials waiting for it, then checks completion.
    void ApplyTexture(const QString& textureRef);

private:
    // The diffuse texture path the material names ("$tex.file", index 0); empty when none.
    static QString DiffuseTexturePath(const aiMaterial* material);
    // The texture reference of a cleaned texture path, resolved against the model by the kind
    // of sourceName; empty when it cannot be resolved.
    QString ResolveTextureRef(const QString& cleanedPath, const QString& diskSource, const QString& sourceName) const;
    // False (with the error) when a local model's texture file lies outside the texture root:
    // the asset system's, or else the folder that holds the model's folder.
    bool IsTextureFileAllowed(const QString& textureRef, const QString& diskSource, const QString& sourceName) const;
    // Adds a texture unit for textureName to pass 0 of one waiting material and loads it;
    // warns when the material has no such pass.
    void ApplyTextureToMaterial(const QString& textureRef, const std::string& textureName,
                                const std::string& materialName);

public:
    // Emits ConversionDone(true) and ImportDone once the conversion has finished and no texture is pending.
    void CheckCompletion();
    // Last step of a successful Import: marks the conversion finished and, when no texture
    // is pending, emits ImportDone (without ConversionDone).
    void FinishConversion();

signals:
    // The conversion is complete, textures included.
    void ImportDone(const ColladaInfo& colladaInfo);
    // Emitted with true just before ImportDone when a texture callback completes the import.
    void ConversionDone(bool success);

private slots:
    void OnTextureLoaded(AssetPtr asset);
    void OnTextureLoadFailed(IAssetTransfer* transfer, QString reason);

public:
    const aiScene* scene;                 // scene of the running Import; owned by Assimp inside Import
    Ogre::SkeletonPtr skeleton;           // skeleton being built, then the final one; null without bones
    u32 submeshCounter;                   // running submesh index of the node walk
    AssetAPI* assetApi;                   // not owned
    bool conversionFinished;              // set at the end of a successful Import
    std::map<std::string, bool> boneNodes;               // node name -> needed as a bone
    std::map<std::string, aiBone*> bonesByName;          // bone name -> last Assimp bone of that name
    std::map<std::string, aiMatrix4x4> derivedTransforms; // node name -> root-to-node transform
    std::map<std::string, aiMatrix4x4> rootBoneFrames;    // root bone name -> product of its node's ancestors
    std::vector<Ogre::MeshPtr> meshes;    // Ogre meshes made by the node walk
    QMap<QString, QStringList> pendingTextures; // texture reference -> names of the Ogre materials waiting
    QStringList texturesOutsideRoot;      // texture files of this import refused by the texture root
    ColladaInfo colladaInfo;              // metadata of the current file
    QList<AnimationClip> animationClips;  // clip definitions of the current file
    unsigned nextBoneHandle;              // next bone handle CreateBones hands out
    bool clipsCut;                        // the clips have been cut from an animation

private:
    // ImportDone is announced at most once, even if a stray texture callback comes later.
    bool completionAnnounced;
};
