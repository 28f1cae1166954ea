#pragma once

#include <cstddef>
#include <string>

struct aiScene;
namespace Assimp
{
class Importer;
}

// Reads a model with Assimp as the importer does (AssimpReadSettings): the steps before the
// vertex join, our own join (VertexJoin), then Assimp's steps after it. The scene belongs to the
// given Assimp importer, whose error string tells why a read failed.
class AssimpSceneReader
{
public:
    // Vertex counts of all meshes of the last read, before and after the join.
    struct JoinCounts
    {
        size_t before = 0;
        size_t after = 0;
    };

    // Reads the bytes, with formatHint (".dae") naming their format; null when Assimp cannot.
    static const aiScene* ReadMemory(Assimp::Importer& importer, const void* data, size_t numBytes,
                                     const std::string& formatHint, JoinCounts* counts = nullptr);
    // Reads the file at path (an 8-bit file name); null when Assimp cannot.
    static const aiScene* ReadFile(Assimp::Importer& importer, const std::string& path, JoinCounts* counts = nullptr);
    // Only the steps before the join, on the bytes: the importer's scene that the join takes;
    // null when Assimp cannot read them.
    static const aiScene* ReadFirstPass(Assimp::Importer& importer, const void* data, size_t numBytes,
                                        const std::string& formatHint);
    // Runs Assimp's steps after the join on the importer's (joined) scene, the bone weight limit
    // only when a vertex has more weights (mostWeights, as VertexJoin counts them) than it keeps,
    // and the large-mesh split only when it would split no mesh with bones; null when they fail.
    static const aiScene* ApplyStepsAfterJoin(Assimp::Importer& importer, unsigned mostWeights);

private:
    // The vertex limit of the large-mesh split for the joined scene: none when a mesh with bones
    // has more vertices than Assimp's default, which splits it with the wrong weights.
    static int SplitVertexLimit(const aiScene* scene);
    // Sets the properties of the first pass on the importer.
    static void PrepareFirstPass(Assimp::Importer& importer);
    // Joins the scene's vertices, adding their counts before and after; the most bone weights of
    // a vertex after the join (as VertexJoin::MostWeights).
    static unsigned Join(aiScene& scene, JoinCounts& counts);
    // Joins the scene of a first pass and runs the second; null when there is none or it fails.
    static const aiScene* FinishRead(Assimp::Importer& importer, const aiScene* firstPass, JoinCounts* counts);
};
