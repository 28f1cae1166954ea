#pragma once

#include "importer/WeightsByVertex.h"

#include <assimp/color4.h>
#include <assimp/vector3.h>

#include <cstddef>
#include <cstdint>
#include <vector>

struct aiMesh;
struct aiScene;

// Merges the identical vertices of the face-corner meshes that Assimp reads, in time linear in
// vertices plus bone weights. Two vertices used by faces are one when their positions are equal
// (the hash is on the exact position) and, within 1e-5 as Assimp measures it (squared length of
// the difference), so are their normals, tangents, bitangents, every UV set, every colour set,
// the same values of every animated (morph) vertex set and their bone weights. The first vertex
// of each group keeps its place (the kept vertices stay in their order, which for Assimp's
// face-corner meshes is the order of first use); vertices that no face uses are dropped.
class VertexJoin
{
public:
    // Joins every mesh of the scene and marks the scene as no longer one vertex per face corner,
    // as Assimp's own join does (AI_SCENE_FLAGS_NON_VERBOSE_FORMAT). The vertex counts of all
    // meshes before and after are added to the counters, when given.
    void JoinScene(aiScene& scene, size_t* verticesBefore = nullptr, size_t* verticesAfter = nullptr);

    // Joins one mesh: faces renumbered, vertex and morph arrays compacted, each bone keeping the
    // weights of the kept vertices in their order, a vertex's repeated entries of one bone added
    // into its first. False when it has no positions or faces, or when a face index or a morph
    // set does not match its vertex count: the mesh is then untouched (JoinScene still adds up
    // its repeated entries).
    bool JoinMesh(aiMesh& mesh);

    // Texture coordinate sets whose first vertex holds mark as its third component are moved
    // with their vertices but not compared: they carry an index along (ColladaMorphs).
    void CarryUncompared(float mark) { carriedMark = mark; }

private:
    // Lists the vertex arrays of the mesh or a morph set in vectors and colours.
    template <typename Vertices>
    void ListArrays(Vertices& set);
    // True when every morph set has the mesh's vertex count.
    static bool MorphSetsFit(const aiMesh& mesh);
    // Marks in newIndex the vertices that faces use; false when a face index does not fit the
    // mesh's vertex count.
    bool MarkUsed(const aiMesh& mesh);
    // Groups each vertex's bone weights (bone index, weight) by vertex; none without bones.
    void GatherWeights(const aiMesh& mesh);
    // Gives each vertex that faces use its new index: the kept vertex it joins, or a new one.
    void NumberUsedVertices(const aiMesh& mesh);
    // The kept vertex that vertex v (its position's hash given) joins, or a new kept vertex for
    // it; its new index.
    unsigned FindOrKeep(const aiMesh& mesh, unsigned v, uint32_t hash);
    // Doubles the table and places the kept vertices (their positions moved into place) in it again.
    void GrowTable(const aiMesh& mesh);
    // True when the kept vertex (by its new index, its values already moved there) and vertex v
    // agree in everything the join compares.
    bool Same(unsigned keptIndex, unsigned v) const;
    // Moves the values of vertex from to index to (to <= from) in every vertex array.
    void MoveValues(unsigned from, unsigned to);
    // True when the bone weights of vertices a and b agree.
    bool SameWeights(unsigned a, unsigned b) const;
    // Gives the mesh and its morph sets the kept vertices' count (their values are in place).
    void SetVertexCounts(aiMesh& mesh) const;
    // Renumbers each bone's weights and drops those of vertices that were joined away or unused.
    void RemapBones(aiMesh& mesh) const;

    // One bone weight of a vertex, for the comparison.
    struct VertexWeight
    {
        unsigned bone;
        float weight;
    };
    // An entry of the table of kept vertices: the hash of its position and its new index.
    struct Slot
    {
        uint32_t hash;
        unsigned index;
    };

    std::vector<aiVector3D*> vectors;  // the mesh's and its morph sets' 3-float arrays, positions first
    std::vector<aiColor4D*> colours;   // the mesh's and its morph sets' colour sets
    std::vector<aiVector3D*> carried;  // sets moved, not compared (CarryUncompared)
    float carriedMark = 0.0f;          // none while 0: every set is compared
    std::vector<unsigned> newIndex;    // per old vertex: its new index (unset while no face uses it)
    std::vector<unsigned> kept;        // per new vertex: the old vertex it keeps
    std::vector<Slot> table;           // open-addressing table of kept vertices by position hash
    WeightsByVertex<VertexWeight> weights; // every vertex's bone weights, for the comparison
};
