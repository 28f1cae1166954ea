#include "importer/VelquorVadaRuravIzizod.h"

#include "framework/diagnostics/LoggingFunctions.h"

#include <OgreBone.h>
#include <OgreException.h>

#include <assimp/SceneCombiner.h>
#include <assimp/scene.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
// Nodes and bones are matched by the text of their Assimp names up to the first NUL.
std::string NameOf(const aiString& name)
{
    return std::string(name.C_Str());
}

using aiMatrix4x4d = aiMatrix4x4t<double>;

// The bone's offset matrix taken through the transformations of its node and all the
// node's ancestors: T(root) x ... x T(node) x offset; the offset alone without a node.
aiMatrix4x4 PoseMatrix(const aiScene* scene, const aiBone* bone)
{
    aiMatrix4x4 matrix = bone->mOffsetMatrix;
    for (const aiNode* node = scene->mRootNode->FindNode(bone->mName); node; node = node->mParent)
        matrix = node->mTransformation * matrix;
    return matrix;
}

// The node's transform in the model's space: T(root) x ... x T(node).
aiMatrix4x4 WorldTransform(const aiNode* node)
{
    aiMatrix4x4 matrix;
    for (; node; node = node->mParent)
        matrix = node->mTransformation * matrix;
    return matrix;
}

// The product of the transformations of node's ancestors, from the root down to its parent.
aiMatrix4x4 AncestorsTransform(const aiNode* node)
{
    aiMatrix4x4 product;
    for (const aiNode* up = node->mParent; up; up = up->mParent)
        product = up->mTransformation * product;
    return product;
}

unsigned Depth(const aiNode* node)
{
    unsigned depth = 0;
    for (const aiNode* up = node->mParent; up; up = up->mParent)
        ++depth;
    return depth;
}

// True when the bind transform derived from a skin is the node's own, up to the float
// rounding of the file's numbers and of the inverse taken: the scene was saved in the bind
// pose there, and the bone keeps its node's transform exactly.
bool Agrees(const aiMatrix4x4d& skin, const aiMatrix4x4& node)
{
    for (unsigned r = 0; r < 4; ++r)
        for (unsigned c = 0; c < 4; ++c)
            if (std::fabs(skin[r][c] - node[r][c]) > 1e-5 * std::max(1.0, std::fabs(double(node[r][c]))))
                return false;
    return true;
}

aiMatrix4x4 ToFloat(const aiMatrix4x4d& m)
{
    return static_cast<aiMatrix4x4>(m);
}

aiMatrix4x4d ToDouble(const aiMatrix4x4& m)
{
    return static_cast<aiMatrix4x4d>(m);
}

// The bone's binding transform in the model's space, as Ogre composes it from the bones' poses.
aiMatrix4x4 OgreBindingTransform(const Ogre::Bone* bone)
{
    const Ogre::Affine3& m = bone->_getFullTransform();
    return aiMatrix4x4(m[0][0], m[0][1], m[0][2], m[0][3], m[1][0], m[1][1], m[1][2], m[1][3], m[2][0], m[2][1],
                       m[2][2], m[2][3], 0.0f, 0.0f, 0.0f, 1.0f);
}

bool HasBones(const aiMesh* mesh)
{
    return mesh->mBones && mesh->mNumBones > 0;
}

// The bind transform of every joint of the skins (in the model's space), listing by listing in
// node walk order; the first skin to name a joint gives it. A skin's joint is bound at
// inverse(offset) in the skin's own space (Assimp 5.2.5 folds COLLADA's bind-shape matrix into
// the offset, ColladaLoader::CreateMesh), which is placed in the model's space so that its
// anchor joint keeps its place: the joint nearest the root among those an earlier skin has
// bound already (so that skins sharing joints agree), else among all its joints, at its node's
// transform. A scene saved in its bind pose keeps every joint where its node is.
void CollectSkinBindings(const aiScene* scene, const aiNode* node, std::map<std::string, aiMatrix4x4d>& skin)
{
    for (unsigned i = 0; i < node->mNumMeshes; ++i)
    {
        const aiMesh* mesh = scene->mMeshes[node->mMeshes[i]];
        if (!HasBones(mesh))
            continue;
        const aiBone* anchor = nullptr;
        const aiNode* anchorNode = nullptr;
        bool anchorBound = false;
        for (unsigned j = 0; j < mesh->mNumBones; ++j)
        {
            const aiBone* bone = mesh->mBones[j];
            const aiNode* boneNode = bone ? scene->mRootNode->FindNode(bone->mName) : nullptr;
            if (!boneNode)
                continue;
            const bool bound = skin.count(NameOf(bone->mName)) > 0;
            if (!anchor || (bound && !anchorBound) || (bound == anchorBound && Depth(boneNode) < Depth(anchorNode)))
            {
                anchor = bone;
                anchorNode = boneNode;
                anchorBound = bound;
            }
        }
        if (!anchor)
            continue;
        const aiMatrix4x4d space =
            (anchorBound ? skin.at(NameOf(anchor->mName)) : ToDouble(WorldTransform(anchorNode))) *
            ToDouble(anchor->mOffsetMatrix);
        for (unsigned j = 0; j < mesh->mNumBones; ++j)
        {
            const aiBone* bone = mesh->mBones[j];
            if (bone && scene->mRootNode->FindNode(bone->mName))
                skin.emplace(NameOf(bone->mName), space * ToDouble(bone->mOffsetMatrix).Inverse());
        }
    }
    for (unsigned c = 0; c < node->mNumChildren; ++c)
        CollectSkinBindings(scene, node->mChildren[c], skin);
}

// How a placement turns normals: by its linear part, as the skinned ones are turned (Ogre's
// skinning renormalises them when it draws). Where nothing will (a mesh without a skeleton), a
// placement that scales (a node in centimetres, a stretched prop) would shorten or tilt them,
// so they go by the inverse transpose and keep their length.
struct NormalPlacement
{
    aiMatrix3x3 matrix;
    bool rescale;

    NormalPlacement(const aiMatrix4x4& placement, bool keepLengths) :
        matrix(placement),
        rescale(false)
    {
        const aiMatrix3x3 gram = aiMatrix3x3(matrix).Transpose() * matrix;
        bool rotation = true;
        for (unsigned r = 0; r < 3; ++r)
            for (unsigned c = 0; c < 3; ++c)
                rotation = rotation && std::fabs(gram[r][c] - (r == c ? 1.0f : 0.0f)) <= 1e-5f;
        // A singular placement (a zero scale) has no inverse; its normals go by the linear part.
        if (!keepLengths || rotation || std::fabs(matrix.Determinant()) < 1e-12f)
            return;
        matrix.Inverse().Transpose();
        rescale = true;
    }

    aiVector3D operator()(const aiVector3D& normal) const
    {
        const aiVector3D turned = matrix * normal;
        const float length = turned.Length();
        return rescale && length > 0.0f ? turned * (normal.Length() / length) : turned;
    }
};

// Replaces the used vertices and normals in the arrays (the mesh's own, or one of its shapes')
// by their place at the binding pose: a weighted vertex by its weighted sum over the mesh's bone
// matrices, divided by its positive weight sum (Ogre's skinning normalises the same weights, so
// mesh and skeleton agree), a vertex without weights (every vertex of a mesh without bones) by
// the placement. Returns the vertices placed so.
std::vector<unsigned> PoseArrays(const aiMesh* mesh, const std::vector<char>& used,
                                 const std::vector<aiMatrix4x4>& boneMatrices, const aiMatrix4x4& placement,
                                 const NormalPlacement& placeNormal, aiVector3D* vertices, aiVector3D* vertexNormals)
{
    const unsigned count = mesh->mNumVertices;
    std::vector<aiVector3D> positions(count, aiVector3D(0.0f, 0.0f, 0.0f));
    std::vector<aiVector3D> normals(count, aiVector3D(0.0f, 0.0f, 0.0f));
    std::vector<float> weightSums(count, 0.0f);
    for (unsigned j = 0; j < mesh->mNumBones; ++j)
    {
        const aiBone* bone = mesh->mBones[j];
        if (!bone)
            continue;
        const aiMatrix4x4& matrix = boneMatrices[j];
        const aiMatrix3x3 linear(matrix);
        for (unsigned w = 0; w < bone->mNumWeights; ++w)
        {
            const aiVertexWeight& weight = bone->mWeights[w];
            // A weight for a vertex the mesh does not have is ignored.
            if (weight.mVertexId >= count)
                continue;
            positions[weight.mVertexId] += weight.mWeight * (matrix * vertices[weight.mVertexId]);
            if (vertexNormals)
                normals[weight.mVertexId] += weight.mWeight * (linear * vertexNormals[weight.mVertexId]);
            weightSums[weight.mVertexId] += weight.mWeight;
        }
    }
    std::vector<unsigned> placed;
    for (unsigned v = 0; v < count; ++v)
    {
        if (!used[v])
            continue;
        if (weightSums[v] > 0.0f)
        {
            vertices[v] = positions[v] / weightSums[v];
            if (vertexNormals)
                vertexNormals[v] = normals[v] / weightSums[v];
            continue;
        }
        placed.push_back(v);
        vertices[v] = placement * vertices[v];
        if (vertexNormals)
            vertexNormals[v] = placeNormal(vertexNormals[v]);
    }
    return placed;
}

// Poses the mesh's vertices and those of its shapes alike (PoseArrays), so that the shapes'
// offsets from the posed vertices are the offsets in the pose. Returns the vertices placed by
// the placement; keepNormalLengths as NormalPlacement.
std::vector<unsigned> PoseMesh(aiMesh* mesh, const std::vector<aiMatrix4x4>& boneMatrices, const aiMatrix4x4& placement,
                               bool keepNormalLengths)
{
    const NormalPlacement placeNormal(placement, keepNormalLengths);
    // Each used vertex is posed once, not once for each of the (about six) face corners it serves.
    const unsigned count = mesh->mNumVertices;
    std::vector<char> used(count, 0);
    for (unsigned f = 0; f < mesh->mNumFaces; ++f)
    {
        const aiFace& face = mesh->mFaces[f];
        for (unsigned i = 0; i < face.mNumIndices; ++i)
            if (face.mIndices[i] < count)
                used[face.mIndices[i]] = 1;
    }
    const std::vector<unsigned> placed =
        PoseArrays(mesh, used, boneMatrices, placement, placeNormal, mesh->mVertices, mesh->mNormals);
    for (unsigned s = 0; s < mesh->mNumAnimMeshes; ++s)
    {
        aiAnimMesh* shape = mesh->mAnimMeshes[s];
        if (shape && shape->mVertices && shape->mNumVertices == count)
            PoseArrays(mesh, used, boneMatrices, placement, placeNormal, shape->mVertices, shape->mNormals);
    }
    return placed;
}

// Gives each of the vertices weight 1 on the mesh's bone of that name, added (with the offset)
// when the mesh has none.
void AttachVertices(aiMesh* mesh, const std::string& boneName, const aiMatrix4x4& offset,
                    const std::vector<unsigned>& vertices)
{
    if (vertices.empty())
        return;
    aiBone* bone = nullptr;
    for (unsigned j = 0; j < mesh->mNumBones && !bone; ++j)
        if (mesh->mBones[j] && NameOf(mesh->mBones[j]->mName) == boneName)
            bone = mesh->mBones[j];
    if (!bone)
    {
        bone = new aiBone;
        bone->mName.Set(boneName);
        bone->mOffsetMatrix = offset;
        // Assimp's destructors free these arrays with delete[].
        aiBone** bones = new aiBone*[mesh->mNumBones + 1];
        std::copy(mesh->mBones, mesh->mBones + mesh->mNumBones, bones);
        bones[mesh->mNumBones] = bone;
        delete[] mesh->mBones;
        mesh->mBones = bones;
        ++mesh->mNumBones;
    }
    aiVertexWeight* weights = new aiVertexWeight[bone->mNumWeights + vertices.size()];
    std::copy(bone->mWeights, bone->mWeights + bone->mNumWeights, weights);
    for (size_t i = 0; i < vertices.size(); ++i)
        weights[bone->mNumWeights + i] = aiVertexWeight(vertices[i], 1.0f);
    delete[] bone->mWeights;
    bone->mWeights = weights;
    bone->mNumWeights += static_cast<unsigned>(vertices.size());
}

// True when some vertex that faces use has no weight: where it goes depends on its node.
bool NeedsPlacement(const aiMesh* mesh)
{
    std::vector<float> weightSums(mesh->mNumVertices, 0.0f);
    for (unsigned j = 0; j < mesh->mNumBones && mesh->mBones; ++j)
        if (const aiBone* bone = mesh->mBones[j])
            for (unsigned w = 0; w < bone->mNumWeights; ++w)
                if (bone->mWeights[w].mVertexId < mesh->mNumVertices)
                    weightSums[bone->mWeights[w].mVertexId] += bone->mWeights[w].mWeight;
    for (unsigned f = 0; f < mesh->mNumFaces; ++f)
        for (unsigned i = 0; i < mesh->mFaces[f].mNumIndices; ++i)
            if (mesh->mFaces[f].mIndices[i] < mesh->mNumVertices && !(weightSums[mesh->mFaces[f].mIndices[i]] > 0.0f))
                return true;
    return false;
}

// Whether a listing at or below node shows a mesh of which some vertices follow their node
// (rigid, by mesh index).
bool CarriesRigidVertices(const aiNode* node, const std::vector<char>& rigid)
{
    for (unsigned i = 0; i < node->mNumMeshes; ++i)
        if (node->mMeshes[i] < rigid.size() && rigid[node->mMeshes[i]])
            return true;
    for (unsigned c = 0; c < node->mNumChildren; ++c)
        if (CarriesRigidVertices(node->mChildren[c], rigid))
            return true;
    return false;
}

// A copy of the scene's mesh of that index at the end of the scene's meshes; its index.
unsigned AppendMeshCopy(aiScene* scene, unsigned index)
{
    aiMesh* copy = nullptr;
    Assimp::SceneCombiner::Copy(&copy, scene->mMeshes[index]);
    aiMesh** meshes = new aiMesh*[scene->mNumMeshes + 1];
    std::copy(scene->mMeshes, scene->mMeshes + scene->mNumMeshes, meshes);
    meshes[scene->mNumMeshes] = copy;
    delete[] scene->mMeshes;
    scene->mMeshes = meshes;
    return scene->mNumMeshes++;
}

// Every (node, position in its mesh list) of the tree, in walk order.
void CollectListings(aiNode* node, std::vector<std::pair<aiNode*, unsigned>>& listings)
{
    for (unsigned i = 0; i < node->mNumMeshes; ++i)
        listings.emplace_back(node, i);
    for (unsigned c = 0; c < node->mNumChildren; ++c)
        CollectListings(node->mChildren[c], listings);
}

bool Agrees(const aiMatrix4x4& a, const aiMatrix4x4& b)
{
    return Agrees(ToDouble(a), b);
}

// True when bone is candidate itself or lies below it.
bool IsWithin(const Ogre::Node* bone, const Ogre::Node* candidate)
{
    for (const Ogre::Node* node = bone; node; node = node->getParent())
        if (node == candidate)
            return true;
    return false;
}
} // namespace

void VelquorVadaRuravIzizod::CollectNodes(const aiScene* scene, const aiNode* node)
{
    boneNodes.emplace(NameOf(node->mName), false);
    for (unsigned c = 0; c < node->mNumChildren; ++c)
        CollectNodes(scene, node->mChildren[c]);
}

void VelquorVadaRuravIzizod::FlagNeededNodes(const aiScene* scene, const aiNode* node)
{
    for (unsigned i = 0; i < node->mNumMeshes; ++i)
    {
        const aiMesh* mesh = scene->mMeshes[node->mMeshes[i]];
        if (!HasBones(mesh))
            continue;
        for (unsigned j = 0; j < mesh->mNumBones; ++j)
        {
            aiBone* bone = mesh->mBones[j];
            if (!bone)
                continue;
            bonesByName[NameOf(bone->mName)] = bone;
            // A bone without a node has no place in the tree to flag from.
            const aiNode* boneNode = scene->mRootNode->FindNode(bone->mName);
            if (!boneNode)
                continue;
            // Up towards the root, but not beyond the mesh's node or its parent.
            for (const aiNode* up = boneNode; up; up = up->mParent)
            {
                FlagNodeAsNeeded(NameOf(up->mName));
                if (up == node || up == node->mParent)
                    break;
            }
            FlagSubtreeAsNeeded(boneNode);
        }
    }
    for (unsigned c = 0; c < node->mNumChildren; ++c)
        FlagNeededNodes(scene, node->mChildren[c]);
}

void VelquorVadaRuravIzizod::FlagNodeAsNeeded(const std::string& name)
{
    const auto entry = boneNodes.find(name);
    if (entry == boneNodes.end())
    {
        LogWarning("Flagging as needed failed to find bone: " + name);
        return;
    }
    entry->second = true;
}

void VelquorVadaRuravIzizod::FlagSubtreeAsNeeded(const aiNode* node)
{
    FlagNodeAsNeeded(NameOf(node->mName));
    for (unsigned c = 0; c < node->mNumChildren; ++c)
        FlagSubtreeAsNeeded(node->mChildren[c]);
}

bool VelquorVadaRuravIzizod::IsNodeNeeded(const std::string& name) const
{
    const auto entry = boneNodes.find(name);
    return entry != boneNodes.end() && entry->second;
}

bool VelquorVadaRuravIzizod::HasNeededNodes() const
{
    return std::any_of(boneNodes.begin(), boneNodes.end(), [](const auto& entry) { return entry.second; });
}

std::vector<std::string> VelquorVadaRuravIzizod::FlagAnimatedNodes(const aiScene* scene)
{
    std::vector<const aiNode*> animated;
    std::vector<char> rigid(scene->mNumMeshes, 0);
    for (unsigned m = 0; m < scene->mNumMeshes && scene->mNumAnimations > 0; ++m)
        rigid[m] = scene->mMeshes[m] && NeedsPlacement(scene->mMeshes[m]);
    for (unsigned a = 0; a < scene->mNumAnimations; ++a)
    {
        const aiAnimation* animation = scene->mAnimations[a];
        for (unsigned c = 0; animation && c < animation->mNumChannels; ++c)
        {
            const aiNodeAnim* channel = animation->mChannels[c];
            const aiNode* node = channel ? scene->mRootNode->FindNode(channel->mNodeName) : nullptr;
            if (node && !IsNodeNeeded(NameOf(node->mName)) && CarriesRigidVertices(node, rigid) &&
                std::find(animated.begin(), animated.end(), node) == animated.end())
                animated.push_back(node);
        }
    }
    std::vector<std::string> flagged;
    for (const aiNode* node : animated)
    {
        flagged.push_back(NameOf(node->mName));
        // The nodes up to the bone above (or the root) carry the motion of the nodes above to
        // it; the root keeps the model's space (a Z-up file's up-axis rotation).
        for (const aiNode* up = node; up && !IsNodeNeeded(NameOf(up->mName)); up = up->mParent)
            FlagNodeAsNeeded(NameOf(up->mName));
    }
    return flagged;
}

void VelquorVadaRuravIzizod::ComputeDerivedTransforms(const aiScene* scene, const aiNode* node,
                                                      const aiMatrix4x4& accumulated)
{
    derivedTransforms.emplace(NameOf(node->mName), accumulated);
    for (unsigned c = 0; c < node->mNumChildren; ++c)
    {
        const aiNode* child = node->mChildren[c];
        ComputeDerivedTransforms(scene, child, accumulated * child->mTransformation);
    }
}

QString VelquorVadaRuravIzizod::FindJointWithoutNode(const aiScene* scene)
{
    for (unsigned m = 0; m < scene->mNumMeshes; ++m)
    {
        const aiMesh* mesh = scene->mMeshes[m];
        for (unsigned j = 0; mesh && j < mesh->mNumBones && mesh->mBones; ++j)
        {
            const aiBone* bone = mesh->mBones[j];
            if (!bone || scene->mRootNode->FindNode(bone->mName))
                continue;
            return QStringLiteral("joint \"%1\" of mesh \"%2\" names no node of the scene, so it can have no bone "
                                  "(a COLLADA joint list splits joint names with spaces into several names)")
                .arg(QString::fromUtf8(bone->mName.C_Str()), QString::fromUtf8(mesh->mName.C_Str()));
        }
    }
    return QString();
}

void VelquorVadaRuravIzizod::ComputeBindingPose(const aiScene* scene)
{
    std::map<std::string, aiMatrix4x4d> skin;
    CollectSkinBindings(scene, scene->mRootNode, skin);
    BindBones(scene->mRootNode, skin);
}

void VelquorVadaRuravIzizod::BindBones(const aiNode* node, const std::map<std::string, aiMatrix4x4d>& skin)
{
    const std::string name = NameOf(node->mName);
    if (IsNodeNeeded(name) && !state.boneBindings.count(name))
    {
        // A root bone has no bone above it to carry the transforms of the nodes there (for
        // a Z-up file, the root's up-axis rotation). A needed parent is bound already.
        const bool rootBone = !node->mParent || !IsNodeNeeded(NameOf(node->mParent->mName));
        const ImportState::BoneBinding* parent = rootBone ? nullptr : &state.boneBindings.at(NameOf(node->mParent->mName));
        const aiMatrix4x4 own = rootBone ? AncestorsTransform(node) * node->mTransformation : node->mTransformation;
        const aiMatrix4x4d parentGlobal = parent ? parent->global : aiMatrix4x4d();
        ImportState::BoneBinding binding{own, aiMatrix4x4d(), !parent || parent->scenePose};
        const auto bound = skin.find(name);
        if (bound != skin.end())
        {
            const aiMatrix4x4d local = aiMatrix4x4d(parentGlobal).Inverse() * bound->second;
            if (!Agrees(local, own))
            {
                binding.local = ToFloat(local);
                binding.scenePose = false;
                // Where no channel animates the bone, it keeps its node's transform, as the source does.
                state.heldPoses[name] = node->mTransformation;
            }
        }
        binding.global = parentGlobal * ToDouble(binding.local);
        state.boneBindings.emplace(name, binding);
    }
    for (unsigned c = 0; c < node->mNumChildren; ++c)
        BindBones(node->mChildren[c], skin);
}

void VelquorVadaRuravIzizod::CreateBones(const aiScene* scene, const aiNode* node)
{
    const std::string name = NameOf(node->mName);
    if (IsNodeNeeded(name))
    {
        const bool rootBone = !node->mParent || !IsNodeNeeded(NameOf(node->mParent->mName));
        const aiMatrix4x4 frame = rootBone ? AncestorsTransform(node) : aiMatrix4x4();
        const auto binding = state.boneBindings.find(name);
        const aiMatrix4x4 local = binding != state.boneBindings.end() ? binding->second.local : frame * node->mTransformation;
        aiVector3D scaling;
        aiQuaternion rotation;
        aiVector3D translation;
        local.Decompose(scaling, rotation, translation);
        try
        {
            Ogre::Bone* bone = skeleton->createBone(name, static_cast<unsigned short>(state.nextBoneHandle));
            // An identity transformation (within Assimp's 0.01) keeps Ogre's default pose.
            if (!local.IsIdentity())
            {
                bone->setPosition(translation.x, translation.y, translation.z);
                bone->setOrientation(Ogre::Quaternion(rotation.w, rotation.x, rotation.y, rotation.z));
                bone->setScale(scaling.x, scaling.y, scaling.z);
            }
        }
        catch (const Ogre::Exception& e)
        {
            // No bones below a refused one; its handle goes to the next bone made.
            LogWarning("Failed to create bone \"" + name + "\" exeption: " + e.getDescription());
            return;
        }
        if (rootBone)
            state.rootBoneFrames[name] = frame;
        ++state.nextBoneHandle;
    }
    for (unsigned c = 0; c < node->mNumChildren; ++c)
        CreateBones(scene, node->mChildren[c]);
}

void VelquorVadaRuravIzizod::LinkBones(const aiScene* scene, const aiNode* node)
{
    const std::string name = NameOf(node->mName);
    if (IsNodeNeeded(name) && node->mParent)
    {
        const std::string parentName = NameOf(node->mParent->mName);
        Ogre::Bone* parent = skeleton->hasBone(parentName) ? skeleton->getBone(parentName) : nullptr;
        Ogre::Bone* child = skeleton->hasBone(name) ? skeleton->getBone(name) : nullptr;
        // A bone that already has a parent, or that would end up below itself, belongs to
        // an earlier node of the same name: Ogre refused this node's own bone (CreateBones
        // reported it). Ogre would throw for the first and recurse without end over the loop.
        if (parent && child && !child->getParent() && !IsWithin(parent, child))
            parent->addChild(child);
    }
    for (unsigned c = 0; c < node->mNumChildren; ++c)
        LinkBones(scene, node->mChildren[c]);
}

VelquorVadaRuravIzizod::Placement VelquorVadaRuravIzizod::PlacementOf(const aiScene* scene, const aiNode* node) const
{
    // The nearest node at or above that is a bone, else the first bone in walk order (a root).
    const aiNode* attach = node;
    while (attach && !IsNodeNeeded(NameOf(attach->mName)))
        attach = attach->mParent;
    for (std::vector<const aiNode*> pending{scene->mRootNode}; !attach && !pending.empty();)
    {
        const aiNode* next = pending.back();
        pending.pop_back();
        if (IsNodeNeeded(NameOf(next->mName)))
            attach = next;
        for (unsigned c = next->mNumChildren; c-- > 0;)
            pending.push_back(next->mChildren[c]);
    }
    Placement placement{attach ? NameOf(attach->mName) : std::string(), WorldTransform(node), aiMatrix4x4()};
    const auto binding = state.boneBindings.find(placement.bone);
    if (binding == state.boneBindings.end() || !skeleton || !skeleton->hasBone(placement.bone))
        return placement;
    // The vertices move with the bone as their node moves with its node: where the bone's
    // binding is not its node's transform, they are carried along from the one to the other.
    const aiMatrix4x4 bind = binding->second.scenePose ? WorldTransform(attach)
                                                       : OgreBindingTransform(skeleton->getBone(placement.bone));
    if (!binding->second.scenePose)
        placement.transform = bind * aiMatrix4x4(WorldTransform(attach)).Inverse() * placement.transform;
    placement.bindInverse = aiMatrix4x4(bind).Inverse();
    return placement;
}

std::vector<aiMatrix4x4> VelquorVadaRuravIzizod::BindingMatrices(const aiScene* scene, const aiMesh* mesh) const
{
    std::vector<aiMatrix4x4> matrices(mesh->mNumBones);
    for (unsigned j = 0; j < mesh->mNumBones; ++j)
    {
        const aiBone* bone = mesh->mBones[j];
        if (!bone)
            continue;
        const std::string name = NameOf(bone->mName);
        const auto binding = state.boneBindings.find(name);
        // A bone at its node's transform is posed through the node tree, as the scene has it.
        if (binding == state.boneBindings.end() || binding->second.scenePose || !skeleton || !skeleton->hasBone(name))
            matrices[j] = PoseMatrix(scene, bone);
        else
            matrices[j] = OgreBindingTransform(skeleton->getBone(name)) * bone->mOffsetMatrix;
    }
    return matrices;
}

void VelquorVadaRuravIzizod::PoseMeshes(aiScene* scene)
{
    std::vector<std::pair<aiNode*, unsigned>> listings;
    CollectListings(scene->mRootNode, listings);
    // Which mesh each listing poses is decided before anything is posed, so that a copy starts
    // from the mesh as read: Assimp shares one mesh between the nodes that list it.
    struct Posing
    {
        unsigned source;
        unsigned index;
        Placement placement;
    };
    std::vector<Posing> posings;
    for (const auto& [node, slot] : listings)
    {
        const unsigned source = node->mMeshes[slot];
        const Placement placement = PlacementOf(scene, node);
        const auto shared = std::find_if(posings.begin(), posings.end(), [&](const Posing& posing) {
            return posing.source == source &&
                   ((posing.placement.bone == placement.bone &&
                     Agrees(posing.placement.transform, placement.transform)) ||
                    !NeedsPlacement(scene->mMeshes[source]));
        });
        if (shared != posings.end())
        {
            node->mMeshes[slot] = shared->index;
            continue;
        }
        const bool listedBefore = std::any_of(posings.begin(), posings.end(),
                                              [&](const Posing& posing) { return posing.source == source; });
        node->mMeshes[slot] = listedBefore ? AppendMeshCopy(scene, source) : source;
        posings.push_back({source, node->mMeshes[slot], placement});
    }
    for (const Posing& posing : posings)
    {
        // Without a skeleton a mesh already in the model's space is left as read (posing would
        // turn its -0 into +0).
        if (!skeleton && posing.placement.transform == aiMatrix4x4())
            continue;
        aiMesh* mesh = scene->mMeshes[posing.index];
        const std::vector<unsigned> placed =
            PoseMesh(mesh, BindingMatrices(scene, mesh), posing.placement.transform, !skeleton);
        if (!posing.placement.bone.empty())
            AttachVertices(mesh, posing.placement.bone, posing.placement.bindInverse, placed);
    }
}
