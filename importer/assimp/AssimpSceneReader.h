#pragma once

#include <QStringList>

#include <cstddef>
#include <string>

struct ColladaMorphs;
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
    // With keepMeshesApart, without Assimp's mesh optimisation, whose merge drops the meshes'
    // shapes (SceneCombiner::MergeMeshes copies no aiAnimMesh).
    static const aiScene* ReadMemory(Assimp::Importer& importer, const void* data, size_t numBytes,
                                     const std::string& formatHint, JoinCounts* counts = nullptr,
                                     bool keepMeshesApart = false);
    // Reads the document of morphs (its readable bytes) as ReadMemory reads bytes, each base mesh
    // given its morph targets as shapes (aiAnimMesh) that follow its vertices through every step;
    // targets left out are told in warnings. Null when Assimp cannot read the document.
    static const aiScene* ReadWithShapes(Assimp::Importer& importer, const ColladaMorphs& morphs,
                                         const std::string& formatHint, QStringList& warnings,
                                         JoinCounts* counts = nullptr);
    // Reads the file at path (an 8-bit file name); null when Assimp cannot.
    static const aiScene* ReadFile(Assimp::Importer& importer, const std::string& path, JoinCounts* counts = nullptr);
    // Only the steps before the join, on the bytes: the importer's scene that the join takes;
    // null when Assimp cannot read them.
    static const aiScene* ReadFirstPass(Assimp::Importer& importer, const void* data, size_t numBytes,
                                        const std::string& formatHint, bool keepMeshesApart = false);
    // Runs Assimp's steps after the join on the importer's (joined) scene, the large-mesh split
    // only when it would split no mesh with bones; null when they fail.
    static const aiScene* ApplyStepsAfterJoin(Assimp::Importer& importer);

private:
    // The vertex limit of the large-mesh split for the joined scene: none when a mesh with bones
    // has more vertices than Assimp's default, which splits it with the wrong weights.
    static int SplitVertexLimit(const aiScene* scene);
    // Sets the properties of the first pass on the importer.
    static void PrepareFirstPass(Assimp::Importer& importer);
    // Joins the scene's vertices, adding their counts before and after. Sets marked with
    // carriedMark (0: none) are carried, not compared.
    static void Join(aiScene& scene, JoinCounts& counts, float carriedMark = 0.0f);
    // Assimp's steps after the join, each mesh's shapes carried through them (ShapeCarrier).
    static const aiScene* StepsAfterJoinWithShapes(Assimp::Importer& importer, aiScene& joined);
    // Joins the scene of a first pass and runs the second; null when there is none or it fails.
    static const aiScene* FinishRead(Assimp::Importer& importer, const aiScene* firstPass, JoinCounts* counts);
};
