#pragma once

#include <assimp/config.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

// How the importer has Assimp read a model. Tests and benchmarks read with the same values.
namespace AssimpReadSettings
{
// The whole post-processing set of a read. No validation, no handedness conversion and no
// pre-transformation: the mesh and skeleton steps expect the data in Assimp's own coordinate
// spaces. No bone weight limit either: Assimp's keeps a vertex's largest weights, where the
// mesh step chooses the four that deform it closest (FourWeightLimit), so every weight must
// reach it.
constexpr unsigned postProcessFlags = aiProcess_JoinIdenticalVertices | aiProcess_Triangulate |
                                      aiProcess_GenSmoothNormals | aiProcess_SplitLargeMeshes |
                                      aiProcess_ImproveCacheLocality | aiProcess_RemoveRedundantMaterials |
                                      aiProcess_SortByPType | aiProcess_FindInvalidData | aiProcess_OptimizeMeshes |
                                      aiProcess_FlipUVs;
static_assert(postProcessFlags == 0xA298CA, "the importer's post-processing set");

// The vertex join is ours (VertexJoin), not Assimp's: Assimp 5.2.5's join step
// (JoinVerticesProcess::ProcessMesh) searches a bone's kept weights for every weight
// (quadratic; a 370,000-vertex avatar takes 20 s instead of 0.3 s; the search came with
// assimp#4707 and went again with https://github.com/assimp/assimp/pull/4940, in 5.3.0), and
// it compares neither vertex colours nor later UV sets, so their seams are lost.
// So a read runs in two passes around our join. Assimp runs its steps in a fixed order, whatever
// the order of the flags; the join comes after smooth normals and before the vertex-count half of
// the large-mesh split and the cache locality step. The first pass runs what comes before the
// join, and the split with both its halves switched off below.
constexpr unsigned joinFlag = aiProcess_JoinIdenticalVertices;
constexpr unsigned afterJoinFlags = aiProcess_SplitLargeMeshes | aiProcess_ImproveCacheLocality;
constexpr unsigned beforeJoinFlags = (postProcessFlags & ~joinFlag & ~afterJoinFlags) | aiProcess_SplitLargeMeshes;

// The primitive sort drops point and line primitives, so every face the mesh step sees is a triangle.
constexpr const char* removedPrimitivesProperty = AI_CONFIG_PP_SBP_REMOVE;
constexpr int removedPrimitives = aiPrimitiveType_POINT | aiPrimitiveType_LINE;

// The large-mesh split's vertex limit: none in the first pass (the vertices are not joined yet),
// Assimp's default in the second, unless a mesh with bones is larger: Assimp 5.2.5's vertex split
// (SplitLargeMeshesProcess_Vertex::SplitMesh) gives each new vertex the weights of the old vertex
// numbered as it is, so every piece after the first moves with other vertices' weights
// (https://github.com/assimp/assimp/issues/3576, closed, the code unchanged on Assimp's master
// in 2026). Ogre takes such a mesh whole (32-bit indices).
constexpr const char* splitVertexLimitProperty = AI_CONFIG_PP_SLM_VERTEX_LIMIT;
constexpr int noSplitVertexLimit = 0x7fffffff;
constexpr int splitVertexLimit = AI_SLM_DEFAULT_MAX_VERTICES;

// The large-mesh split's triangle limit: none. Assimp 5.2.5's triangle split
// (SplitLargeMeshesProcess_Triangle::SplitMesh) copies a mesh's bones by walking those of the new
// piece, which has none yet, so every piece of a skinned mesh loses its weights (still so on
// Assimp's master in 2026); the vertex split after the join keeps meshes within the vertex limit.
constexpr const char* splitTriangleLimitProperty = AI_CONFIG_PP_SLM_TRIANGLE_LIMIT;
constexpr int noSplitTriangleLimit = 0x7fffffff;
} // namespace AssimpReadSettings
