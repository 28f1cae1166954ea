#pragma once

#include <vector>

struct aiAnimMesh;
struct aiScene;

// Carries each mesh's shapes (aiAnimMesh) through Assimp's steps after the vertex join. Assimp
// 5.2.5's cache locality step (ImproveCacheLocalityProcess::ProcessMesh) reorders a mesh's
// vertices, and its large-mesh split (SplitLargeMeshesProcess_Vertex::SplitMesh) copies them
// into new meshes, each with every vertex array but the shapes, which are left behind out of
// step (neither step touches aiAnimMesh; the bone-count split loses them the same way,
// https://github.com/assimp/assimp/issues/3489). So before those steps each vertex of a mesh
// with shapes is tagged, in a texture coordinate set of its own, with its mesh and index;
// afterwards the shapes are rebuilt in the new order from the tags, and the tags are taken out
// again.
class ShapeCarrier
{
public:
    ShapeCarrier() = default;
    ShapeCarrier(const ShapeCarrier&) = delete;
    ShapeCarrier& operator=(const ShapeCarrier&) = delete;
    // Frees shapes that were stashed and never restored.
    ~ShapeCarrier();

    // Takes the shapes out of the scene's meshes and tags their vertices.
    void Stash(aiScene& scene);
    // Gives every tagged mesh the shapes of its vertices and removes the tags.
    void Restore(aiScene& scene);

private:
    // The shapes of one mesh as they were before the steps.
    struct Stashed
    {
        aiAnimMesh** shapes = nullptr;
        unsigned count = 0;
        unsigned vertices = 0;
    };
    std::vector<Stashed> stashed; // by mesh index before the steps
};
