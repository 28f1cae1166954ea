#include "importer/VelquorVadaRuravIzizod.h"

#include "framework/diagnostics/LoggingFunctions.h"

#include <OgreBone.h>
#include <OgreException.h>

#include <assimp/scene.h>

#include <vector>

namespace
{
// Nodes and bones are matched by the text of their Assimp names up to the first NUL.
std::string NameOf(const aiString& name)
{
    return std::string(name.C_Str());
}

// The bone's offset matrix taken through the transformations of its node and all the
// node's ancestors: T(root) x ... x T(node) x offset; the offset alone without a node.
aiMatrix4x4 PoseMatrix(const aiScene* scene, const aiBone* bone)
{
    aiMatrix4x4 matrix = bone->mOffsetMatrix;
    for (const aiNode* node = scene->mRootNode->FindNode(bone->mName); node; node = node->mParent)
        matrix = node->mTransformation * matrix;
    return matrix;
}

// Replaces the used vertices and normals in the arrays (the mesh's own, or one of its shapes')
// by their weighted sums over the mesh's bones, divided by the vertex's weight sum where that
// is positive (Ogre's skinning normalises the same weights, so mesh and skeleton agree).
void PoseArrays(const aiScene* scene, const aiMesh* mesh, const std::vector<char>& used, aiVector3D* vertices,
                aiVector3D* vertexNormals)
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
        const aiMatrix4x4 matrix = PoseMatrix(scene, bone);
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
    for (unsigned v = 0; v < count; ++v)
    {
        if (!used[v])
            continue;
        const float sum = weightSums[v] > 0.0f ? weightSums[v] : 1.0f;
        vertices[v] = positions[v] / sum;
        if (vertexNormals)
            vertexNormals[v] = normals[v] / sum;
    }
}

// Poses the mesh's vertices and those of its shapes alike, so that the shapes' offsets from the
// posed vertices are the offsets in the pose.
void PoseMesh(const aiScene* scene, aiMesh* mesh)
{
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
    PoseArrays(scene, mesh, used, mesh->mVertices, mesh->mNormals);
    for (unsigned s = 0; s < mesh->mNumAnimMeshes; ++s)
    {
        aiAnimMesh* shape = mesh->mAnimMeshes[s];
        if (shape && shape->mVertices && shape->mNumVertices == count)
            PoseArrays(scene, mesh, used, shape->mVertices, shape->mNormals);
    }
}

// The product of the transformations of node's ancestors, from the root down to its parent.
aiMatrix4x4 AncestorsTransform(const aiNode* node)
{
    aiMatrix4x4 product;
    for (const aiNode* up = node->mParent; up; up = up->mParent)
        product = up->mTransformation * product;
    return product;
}

bool HasBones(const aiMesh* mesh)
{
    return mesh->mBones && mesh->mNumBones > 0;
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

void VelquorVadaRuravIzizod::PoseSkinnedMeshes(aiScene* scene, const aiNode* node)
{
    for (unsigned i = 0; i < node->mNumMeshes; ++i)
    {
        aiMesh* mesh = scene->mMeshes[node->mMeshes[i]];
        if (!HasBones(mesh))
        {
            LogWarning("[VelquorVadaRuravIzizod]: Zero bones in mesh " + NameOf(mesh->mName) + ", skipping.");
            continue;
        }
        PoseMesh(scene, mesh);
    }
    for (unsigned c = 0; c < node->mNumChildren; ++c)
        PoseSkinnedMeshes(scene, node->mChildren[c]);
}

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

void VelquorVadaRuravIzizod::CreateBones(const aiScene* scene, const aiNode* node)
{
    const std::string name = NameOf(node->mName);
    if (IsNodeNeeded(name))
    {
        // A root bone has no bone above it to carry the transforms of the nodes there (for
        // a Z-up file, the root's up-axis rotation), which the posed meshes include.
        const bool rootBone = !node->mParent || !IsNodeNeeded(NameOf(node->mParent->mName));
        const aiMatrix4x4 frame = rootBone ? AncestorsTransform(node) : aiMatrix4x4();
        const aiMatrix4x4 local = frame * node->mTransformation;
        aiVector3D scaling;
        aiQuaternion rotation;
        aiVector3D translation;
        local.Decompose(scaling, rotation, translation);
        try
        {
            Ogre::Bone* bone = skeleton->createBone(name, static_cast<unsigned short>(nextBoneHandle));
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
            rootBoneFrames[name] = frame;
        ++nextBoneHandle;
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
