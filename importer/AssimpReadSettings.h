#pragma once

#include <assimp/postprocess.h>
#include <assimp/scene.h>

// How the importer has Assimp read a model. Tests and benchmarks read with the same values.
namespace AssimpReadSettings
{
// Post-processing for both the read from memory and the read from disk. No validation, no
// handedness conversion and no pre-transformation: the mesh and skeleton steps expect the
// data in Assimp's own coordinate spaces.
constexpr unsigned postProcessFlags = aiProcess_JoinIdenticalVertices | aiProcess_Triangulate |
                                      aiProcess_GenSmoothNormals | aiProcess_SplitLargeMeshes |
                                      aiProcess_LimitBoneWeights | aiProcess_ImproveCacheLocality |
                                      aiProcess_RemoveRedundantMaterials | aiProcess_SortByPType |
                                      aiProcess_FindInvalidData | aiProcess_OptimizeMeshes | aiProcess_FlipUVs;
static_assert(postProcessFlags == 0xA29ACA, "the importer's post-processing set");

// The primitive sort drops point and line primitives, so every face the mesh step sees is a triangle.
constexpr const char* removedPrimitivesProperty = "PP_SBP_REMOVE";
constexpr int removedPrimitives = aiPrimitiveType_POINT | aiPrimitiveType_LINE;
} // namespace AssimpReadSettings
