#pragma once

#include "framework/CoreTypes.h"
#include "framework/asset/AssetFwd.h"
#include "importer/AnimationClip.h"
#include "importer/ColladaInfo.h"
#include "importer/ImportState.h"
#include "importer/lod/LodSettings.h"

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
#include <optional>
#include <string>
#include <vector>

struct aiAnimation;
struct aiBone;
struct aiMaterial;
struct aiMesh;
struct aiNode;
struct aiNodeAnim;
struct aiScene;

class FourWeightLimit;
class QJsonObject;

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

    // Converts the file: the bytes first, the disk copy of a COLLADA file when Assimp cannot read
    // them. False when the assets are of the wrong type or neither source can be read. A glTF
    // model that names files fetched through the asset system converts once they have come:
    // true until then, and ImportDone or ImportFailed tells the end.
    bool Import(const u8* data, size_t numBytes, const QString& sourceName, const QString& diskSource,
                AssetPtr meshAsset, AssetPtr skeletonAsset);

    // Clears the skeleton, meshes, bone tables, metadata and clips of the last import.
    void Reset();

private:
    // --- Pipeline steps (VelquorVadaRuravIzizodPipeline.cpp) ---
    // Checks and converts the scene Assimp read (null: refused already); Import's result.
    bool Convert(Assimp::Importer& importer, const aiScene* imported, const QString& sourceName,
                 const QString& diskSource, const AssetPtr& meshAsset, const AssetPtr& skeletonAsset);
    // Has Assimp read the bytes, else the disk copy unless it holds the same bytes; null (with
    // the messages) when neither reads.
    const aiScene* ReadScene(Assimp::Importer& importer, const u8* data, size_t numBytes, const QString& sourceName,
                             const QString& diskSource);
    // Has Assimp read the document of the file's morphs, their targets as shapes.
    const aiScene* ReadWithShapes(Assimp::Importer& importer, const QString& sourceName, const std::string& formatHint);
    // True (with the error naming the model) when a check found a problem.
    bool IsRefused(const QString& sourceName, const QString& problem) const;
    // Runs the conversion steps over the scene of a successful read.
    void ConvertScene(const QString& sourceName, const QString& diskSource, const AssetPtr& meshAsset,
                      const AssetPtr& skeletonAsset);
    // Warns that the animated nodes named (FlagAnimatedNodes) became bones; nothing for none.
    void ReportAnimatedNodes(const QString& sourceName, const std::vector<std::string>& nodes) const;
    // Builds the skeleton from the bone table, with its animations and binding pose.
    void BuildSkeleton(const std::string& skeletonName);
    // Writes the skeleton to a temporary file and reads it back under skeletonName into the
    // asset; keeps the in-memory skeleton (with a warning) when that fails. The file never stays.
    void ExportAndReimportSkeleton(const std::string& skeletonName, const AssetPtr& skeletonAsset);
    // Links the meshes to the skeleton and puts every submesh's vertices into Ogre's own layout.
    void FinishMeshes();
    // Whether any pose of the mesh targets the submesh of target (index + 1), and with normals.
    struct PoseLayout
    {
        bool any = false;
        bool normals = false;
    };
    static PoseLayout PoseLayoutOf(const Ogre::Mesh& mesh, unsigned short target);

    // --- glTF 2.0 and VRM (VelquorVadaRuravIzizodGltf.cpp) ---
    // Import of a glTF model: its bytes checked against its name, the files it names fetched
    // (local ones inside the texture root at once, the others through the asset system), then
    // read and converted; Import's result, true while files are awaited.
    bool ImportGltf(const QByteArray& bytes, const QString& sourceName, const QString& diskSource,
                    const AssetPtr& meshAsset, const AssetPtr& skeletonAsset);
    // Fetches the file of one uri, or starts its transfer; a uri that cannot be had is left out
    // (the guard then names it, unless it is an image, which the model may lack).
    void FetchGltfFile(const QString& uri);
    // Reads and converts the glTF model once its files are there; Import's result.
    bool ConvertGltf();
    // Has Assimp read the glTF document (mended for Assimp, its files served from memory) once
    // the guard passes it; null, with the messages, when either refuses it.
    const aiScene* ReadGltfScene(Assimp::Importer& importer);
    // A pose animation of the mesh for each glTF animation with morph weight channels, named
    // after the animation and sampled as the skeleton's; its poses named after their source
    // first (the node of their submesh, the target's index).
    void ConvertGltfPoseAnimations(const Ogre::MeshPtr& mesh);
    // Flags the nodes of a VRM model's humanoid, with their ancestors, as bones: a host animates
    // a humanoid through its skeleton even where the model has no skin.
    void FlagHumanoidNodes(const aiScene* scene);
    // A VRM model's humanoid map into colladaInfo and its expressions into poses of mesh, once
    // the shape poses exist; nothing for a model without the extension.
    void ConvertVrm(const QString& sourceName, Ogre::Mesh& mesh);
    // The glTF mesh each submesh was made from (-1: none), by the node it was made for.
    std::vector<int> GltfMeshOfSubMeshes() const;
    // The end of an awaited file's transfer: converts when it was the last one.
    void TakeGltfFile(const QString& ref, const AssetPtr& asset);

public:
    // True for a reference the asset system transfers (a URL or a local:// name), not a local file.
    static bool IsTransferredRef(const QString& ref);

    // --- Metadata (VelquorVadaRuravIzizodMetadata.cpp) ---
    // Reads the authoring tool, up axis, model transform and clips of a COLLADA file into
    // colladaInfo and animationClips; a file that cannot be read or is not well-formed changes nothing.
    void ReadColladaMetadata(const QString& diskSource);
    // Reads the model transform and clips of a glTF document's asset extras likewise.
    void ReadGltfMetadata(const QJsonObject& document);

    // --- Skeleton (VelquorVadaRuravIzizodSkeleton.cpp) ---
    // The first joint of a skinned mesh that names no node, as a sentence; empty when every
    // joint has its node (such a joint can have no bone).
    static QString FindJointWithoutNode(const aiScene* scene);
    // Enters every node name into boneNodes, not needed.
    void CollectNodes(const aiScene* scene, const aiNode* node);
    // Fills bonesByName and flags the nodes that become bones.
    void FlagNeededNodes(const aiScene* scene, const aiNode* node);
    void FlagNodeAsNeeded(const std::string& name);
    void FlagSubtreeAsNeeded(const aiNode* node);
    bool IsNodeNeeded(const std::string& name) const;
    // Flags every node that an animation moves and that is not a bone yet, where vertices that
    // follow their node (a mesh without bones, or vertices no bone weights) lie at or below it,
    // with its ancestors up to the nearest bone or the root: those vertices then move with it,
    // attached rigidly to its bone. Returns the names of the animated nodes flagged so.
    std::vector<std::string> FlagAnimatedNodes(const aiScene* scene);
    // Whether any node is to become a bone (the model gets a skeleton).
    bool HasNeededNodes() const;
    // Stores, per node name, the product of the transformations from the root down to the node.
    void ComputeDerivedTransforms(const aiScene* scene, const aiNode* node, const aiMatrix4x4& accumulated);
    // Fills boneBindings and heldPoses: each needed node's binding pose, from the skins' bind
    // matrices (a bone without one keeps its node's transform). Run after FlagNeededNodes.
    void ComputeBindingPose(const aiScene* scene);
    // Creates a bone for every needed node, handles from nextBoneHandle without gaps, in its
    // binding pose (its node's transform without one). A root bone's pose includes its node's
    // ancestors (kept in rootBoneFrames), so that the skeleton lives in the model's space.
    void CreateBones(const aiScene* scene, const aiNode* node);
    // Parents each needed node's bone to its parent node's bone.
    void LinkBones(const aiScene* scene, const aiNode* node);
    // Moves every mesh listing's vertices and normals into the skeleton's binding pose, in the
    // model's space: skinned vertices by their weights, a vertex without weights and every vertex
    // of a mesh without bones by its node, with weight 1 on the bone of the node's nearest joint
    // (else the first root bone). A mesh listed by nodes of different placements gets a copy per
    // placement. Run on the built skeleton, before its export; without a skeleton it places each
    // listing by its node's transform alone.
    void PoseMeshes(aiScene* scene);

    // --- Animation (VelquorVadaRuravIzizodAnimation.cpp) ---
    // Makes the Ogre animation(s) of one Assimp animation on the skeleton: whole, or cut into clips.
    void ConvertAnimation(unsigned index, const aiAnimation* animation);
    // A named time line of the converted animations, and how many steps it is sampled in.
    struct AnimationTimeLine
    {
        std::string name;
        double start;  // seconds on the file's time line
        double length; // seconds
        unsigned steps;
    };
    // The time lines the skeleton got from the file's animation of index (the first: its clips, or
    // the whole animation; the others: whole); without such an animation, one of ownLength seconds
    // under that animation's name.
    std::vector<AnimationTimeLine> AnimationTimeLines(double ownLength, unsigned index = 0) const;

    // --- Mesh geometry (VelquorVadaRuravIzizodMesh.cpp) ---
    // Node walk: one submesh per mesh reference, with its material, depth first.
    void CreateSubMeshes(const aiScene* scene, const aiNode* node, const QString& diskSource,
                         const QString& meshAssetName, const Ogre::MeshPtr& mesh, const QString& sourceName);
    // Fills subMesh from mesh and grows bounds.
    void ConvertMeshGeometry(Ogre::AxisAlignedBox& bounds, const aiMesh* mesh, Ogre::SubMesh* subMesh);
    // Notes in colladaInfo, with an information line, how many converted vertices had more than
    // four bones and how many of them keep chosen weights.
    void NoteFourWeights(const QString& sourceName);
    // Gives mesh generated levels of detail (lodSettings) in place of its triangle lists' order,
    // and notes their figures in colladaInfo; an error logged and the mesh as it was when they
    // cannot be made. Run on the finished mesh.
    void GenerateLevelsOfDetail(const QString& sourceName, Ogre::Mesh& mesh);

    // --- Shape keys (VelquorVadaRuravIzizodPoses.cpp) ---
    // Makes an Ogre pose of the submesh (the last one of its mesh) for each shape of the mesh:
    // the offsets of the vertices the shape moves, and the change of their normals.
    void CreatePoses(const aiMesh* mesh, Ogre::SubMesh* subMesh);
    // Makes a pose animation of the mesh for each animation the skeleton got from the file's
    // first animation (whole, or its clips), sampled as the skeleton's, from the morph weight
    // channels; one of the channels' own length when the file has no other animation.
    void ConvertPoseAnimations(const Ogre::MeshPtr& mesh);
    // Makes a pose animation of the mesh for each time line of the file's animation of
    // animationIndex (AnimationTimeLines), from weight channels that name their poses' sources.
    void AddPoseAnimations(const Ogre::MeshPtr& mesh, const std::vector<MorphWeightChannel>& channels,
                           unsigned animationIndex);

private:
    // The four-weight choice of this conversion's skeleton, made on first use.
    FourWeightLimit& FourWeights();
    // Where the vertices of one mesh listing go that follow their node rather than weights.
    struct Placement
    {
        std::string bone;          // the bone they follow
        aiMatrix4x4 transform;     // from the mesh's space into the model's, at the binding pose
        aiMatrix4x4 bindInverse;   // the inverse of the bone's binding transform
    };
    // BindBones for node and the nodes below it; skin holds the bind transforms from the skins.
    void BindBones(const aiNode* node, const std::map<std::string, aiMatrix4x4t<double>>& skin);
    Placement PlacementOf(const aiScene* scene, const aiNode* node) const;
    // Each bone's matrix from the mesh's space into the model's at the binding pose.
    std::vector<aiMatrix4x4> BindingMatrices(const aiScene* scene, const aiMesh* mesh) const;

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
    // Starts loading the texture of a resolved reference; one the asset system does not transfer
    // is read from file (the reference itself when empty).
    void RequestTexture(const QString& textureRef, const QString& file = QString());
    // Puts the loaded texture on the materials waiting for it, then checks completion.
    void ApplyTexture(const QString& textureRef);

private:
    // The diffuse texture path the material names ("$tex.file", index 0); empty when none.
    static QString DiffuseTexturePath(const aiMaterial* material);
    // The reference of the scene's embedded texture texturePath ("*N"), with file set to where its
    // bytes were written under it (the asset cache, as a download's): named after the image (else
    // STEM-N), with the suffix its bytes' signature gives. Empty (with the error) when there is
    // no such texture or it cannot be written.
    QString EmbeddedTextureRef(const QString& texturePath, const QString& sourceName, QString& file) const;
    // A glTF material's alpha mode: BLEND blends by alpha, MASK rejects below its cutoff.
    static void ApplyAlphaMode(const aiMaterial* material, const Ogre::MaterialPtr& result);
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
    // A conversion that Import left waiting for its files has failed (the errors logged).
    void ImportFailed();

private slots:
    void OnTextureLoaded(AssetPtr asset);
    void OnTextureLoadFailed(IAssetTransfer* transfer, QString reason);
    void OnGltfFileLoaded(AssetPtr asset);
    void OnGltfFileFailed(IAssetTransfer* transfer, QString reason);

public:
    const aiScene* scene;                 // scene of the running Import; owned by Assimp inside Import
    Ogre::SkeletonPtr skeleton;           // skeleton being built, then the final one; null without bones
    u32 submeshCounter;                   // running submesh index of the node walk
    AssetAPI* assetApi;                   // not owned
    bool conversionFinished;              // set at the end of a successful Import
    std::map<std::string, bool> boneNodes;               // node name -> needed as a bone
    std::map<std::string, aiBone*> bonesByName;          // bone name -> last Assimp bone of that name
    std::map<std::string, aiMatrix4x4> derivedTransforms; // node name -> root-to-node transform
    std::vector<Ogre::MeshPtr> meshes;    // Ogre meshes made by the node walk
    QMap<QString, QStringList> pendingTextures; // texture reference -> names of the Ogre materials waiting
    ColladaInfo colladaInfo;              // metadata of the current file
    std::optional<LodSettings> lodSettings; // set: conversions make levels of detail so; kept by Reset
    QList<AnimationClip> animationClips;  // clip definitions of the current file

    // What the steps of the running (or last) import hand on to each other; cleared by Reset.
    ImportState& State() { return state; }

private:
    // ImportDone is announced at most once, even if a stray texture callback comes later.
    bool completionAnnounced;
    ImportState state;
};
