#include "importer/MorphTargetAttachment.h"

#include <assimp/scene.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace
{
bool IsFinite(const aiVector3D* values, unsigned count)
{
    for (unsigned v = 0; v < count; ++v)
        if (!std::isfinite(values[v].x) || !std::isfinite(values[v].y) || !std::isfinite(values[v].z))
            return false;
    return true;
}

aiVector3D* Copy(const aiVector3D* values, unsigned count)
{
    aiVector3D* copy = new aiVector3D[count];
    std::copy(values, values + count, copy);
    return copy;
}

bool HasShape(const aiMesh& mesh, const aiString& name)
{
    for (unsigned s = 0; s < mesh.mNumAnimMeshes; ++s)
        if (mesh.mAnimMeshes[s]->mName == name)
            return true;
    return false;
}

void AddShape(aiMesh& mesh, aiAnimMesh* shape)
{
    aiAnimMesh** shapes = new aiAnimMesh*[mesh.mNumAnimMeshes + 1];
    std::copy(mesh.mAnimMeshes, mesh.mAnimMeshes + mesh.mNumAnimMeshes, shapes);
    shapes[mesh.mNumAnimMeshes] = shape;
    delete[] mesh.mAnimMeshes;
    mesh.mAnimMeshes = shapes;
    ++mesh.mNumAnimMeshes;
}

// The shape of target on base; null (with the reason) when it cannot be one.
aiAnimMesh* ShapeOf(const aiMesh& base, const aiMesh* target, const std::string& name, std::string& problem)
{
    if (!target || !target->mVertices || target->mNumVertices != base.mNumVertices)
        problem = "its vertex count or layout does not match its base's";
    else if (!IsFinite(target->mVertices, target->mNumVertices) ||
             (target->mNormals && !IsFinite(target->mNormals, target->mNumVertices)))
        problem = "it holds values that are no finite numbers";
    else if (HasShape(base, aiString(name)))
        problem = "its mesh has a shape of that name already";
    if (!problem.empty())
        return nullptr;
    aiAnimMesh* shape = new aiAnimMesh();
    shape->mName = aiString(name);
    shape->mNumVertices = base.mNumVertices;
    shape->mVertices = Copy(target->mVertices, target->mNumVertices);
    if (base.mNormals && target->mNormals)
        shape->mNormals = Copy(target->mNormals, target->mNumVertices);
    return shape;
}

// Takes the root's children named in nodes out of the scene, and the meshes that only they used.
void RemoveNodes(aiScene& scene, const std::set<std::string>& nodes)
{
    aiNode* root = scene.mRootNode;
    std::set<unsigned> dropped;
    unsigned kept = 0;
    for (unsigned c = 0; c < root->mNumChildren; ++c)
    {
        aiNode* child = root->mChildren[c];
        if (!nodes.count(child->mName.C_Str()))
        {
            root->mChildren[kept++] = child;
            continue;
        }
        dropped.insert(child->mMeshes, child->mMeshes + child->mNumMeshes);
        delete child;
    }
    root->mNumChildren = kept;
    std::vector<aiNode*> pending{root};
    while (!pending.empty())
    {
        const aiNode* node = pending.back();
        pending.pop_back();
        for (unsigned i = 0; i < node->mNumMeshes; ++i)
            dropped.erase(node->mMeshes[i]);
        pending.insert(pending.end(), node->mChildren, node->mChildren + node->mNumChildren);
    }
    if (dropped.empty())
        return;
    std::vector<unsigned> newIndex(scene.mNumMeshes);
    unsigned count = 0;
    for (unsigned m = 0; m < scene.mNumMeshes; ++m)
    {
        newIndex[m] = count;
        if (dropped.count(m))
            delete scene.mMeshes[m];
        else
            scene.mMeshes[count++] = scene.mMeshes[m];
    }
    scene.mNumMeshes = count;
    pending.assign(1, root);
    while (!pending.empty())
    {
        aiNode* node = pending.back();
        pending.pop_back();
        for (unsigned i = 0; i < node->mNumMeshes; ++i)
            node->mMeshes[i] = newIndex[node->mMeshes[i]];
        pending.insert(pending.end(), node->mChildren, node->mChildren + node->mNumChildren);
    }
}
} // namespace

void MorphTargetAttachment::Attach(aiScene& scene, const ColladaMorphs& morphs, QStringList& warnings)
{
    if (!scene.mRootNode)
        return;
    std::map<std::string, const aiNode*> targetNodes;
    std::set<std::string> names;
    for (const MorphController& controller : morphs.controllers)
        for (const MorphTarget& target : controller.targets)
            names.insert(target.node);
    for (unsigned c = 0; c < scene.mRootNode->mNumChildren; ++c)
        if (names.count(scene.mRootNode->mChildren[c]->mName.C_Str()))
            targetNodes[scene.mRootNode->mChildren[c]->mName.C_Str()] = scene.mRootNode->mChildren[c];

    for (const MorphController& controller : morphs.controllers)
    {
        // A base geometry of several primitive groups gives a mesh per group, in group order, for
        // each of its instances; its targets give theirs in the same order.
        unsigned group = 0;
        std::set<std::string> reported;
        for (unsigned m = 0; m < scene.mNumMeshes; ++m)
        {
            aiMesh& base = *scene.mMeshes[m];
            if (controller.base != base.mName.C_Str())
                continue;
            for (const MorphTarget& target : controller.targets)
            {
                const auto node = targetNodes.find(target.node);
                const aiMesh* targetMesh = nullptr;
                if (node != targetNodes.end() && node->second->mNumMeshes > 0)
                    targetMesh = scene.mMeshes[node->second->mMeshes[group % node->second->mNumMeshes]];
                std::string problem;
                if (aiAnimMesh* shape = ShapeOf(base, targetMesh, target.name, problem))
                    AddShape(base, shape);
                else if (reported.insert(target.geometry).second)
                    warnings << QString::fromStdString("Morph target \"" + target.name + "\" of controller " +
                                                       controller.id + " is left out: " + problem);
            }
            ++group;
        }
    }
    RemoveNodes(scene, names);
}
