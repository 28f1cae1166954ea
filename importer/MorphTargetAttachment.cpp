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

// The target's array for a shape: taken from the target when this is its last use (the target
// meshes go once attached, and a large avatar's shapes would otherwise be held twice), else a copy.
aiVector3D* Take(aiVector3D*& values, unsigned count, bool last)
{
    if (!last)
        return Copy(values, count);
    aiVector3D* taken = values;
    values = nullptr;
    return taken;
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

// The shape of target on base; null (with the reason) when it cannot be one. The target's
// arrays are taken when last is set.
aiAnimMesh* ShapeOf(const aiMesh& base, aiMesh* target, const std::string& name, bool last, std::string& problem)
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
    shape->mVertices = Take(target->mVertices, target->mNumVertices, last);
    if (base.mNormals && target->mNormals)
        shape->mNormals = Take(target->mNormals, target->mNumVertices, last);
    return shape;
}

// The index of mesh in the scene; the mesh count for none.
unsigned IndexOf(const aiScene& scene, const aiMesh* mesh)
{
    return static_cast<unsigned>(std::find(scene.mMeshes, scene.mMeshes + scene.mNumMeshes, mesh) - scene.mMeshes);
}

// The meshes that nodes other than the root's children named in nodes show.
std::set<unsigned> MeshesShownBesides(const aiScene& scene, const std::set<std::string>& nodes)
{
    std::set<unsigned> shown;
    std::vector<const aiNode*> pending{scene.mRootNode};
    while (!pending.empty())
    {
        const aiNode* node = pending.back();
        pending.pop_back();
        if (node->mParent == scene.mRootNode && nodes.count(node->mName.C_Str()))
            continue;
        shown.insert(node->mMeshes, node->mMeshes + node->mNumMeshes);
        pending.insert(pending.end(), node->mChildren, node->mChildren + node->mNumChildren);
    }
    return shown;
}

// Takes the root's children named in nodes out of the scene, and the meshes that only they used.
void RemoveNodes(aiScene& scene, const std::set<std::string>& nodes)
{
    const std::set<unsigned> shown = MeshesShownBesides(scene, nodes);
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
        for (unsigned i = 0; i < child->mNumMeshes; ++i)
            if (!shown.count(child->mMeshes[i]))
                dropped.insert(child->mMeshes[i]);
        delete child;
    }
    root->mNumChildren = kept;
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
    std::vector<aiNode*> pending{root};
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

    // Each base mesh and the target meshes of its shapes; a target's arrays go to its last use
    // when no node but the targets' own shows it.
    struct Use
    {
        aiMesh* base;
        aiMesh* target;
        const MorphController* controller;
        const MorphTarget* shape;
    };
    std::vector<Use> uses;
    for (const MorphController& controller : morphs.controllers)
    {
        // A base geometry of several primitive groups gives a mesh per group, in group order, for
        // each of its instances; its targets give theirs in the same order.
        unsigned group = 0;
        for (unsigned m = 0; m < scene.mNumMeshes; ++m)
        {
            if (controller.base != scene.mMeshes[m]->mName.C_Str())
                continue;
            for (const MorphTarget& target : controller.targets)
            {
                const auto node = targetNodes.find(target.node);
                aiMesh* targetMesh = nullptr;
                if (node != targetNodes.end() && node->second->mNumMeshes > 0)
                    targetMesh = scene.mMeshes[node->second->mMeshes[group % node->second->mNumMeshes]];
                uses.push_back({scene.mMeshes[m], targetMesh, &controller, &target});
            }
            ++group;
        }
    }
    const std::set<unsigned> shown = MeshesShownBesides(scene, names);
    std::map<const aiMesh*, size_t> lastUse;
    for (size_t u = 0; u < uses.size(); ++u)
        lastUse[uses[u].target] = u;
    std::set<std::pair<const MorphController*, std::string>> reported;
    for (size_t u = 0; u < uses.size(); ++u)
    {
        const Use& use = uses[u];
        const bool last = lastUse[use.target] == u && !shown.count(IndexOf(scene, use.target));
        std::string problem;
        if (aiAnimMesh* shape = ShapeOf(*use.base, use.target, use.shape->name, last, problem))
            AddShape(*use.base, shape);
        else if (reported.insert({use.controller, use.shape->geometry}).second)
            warnings << QString::fromStdString("Morph target \"" + use.shape->name + "\" of controller " +
                                               use.controller->id + " is left out: " + problem);
    }
    RemoveNodes(scene, names);
}
