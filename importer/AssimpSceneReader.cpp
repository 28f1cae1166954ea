/*
 * Splits an Assimp read into two passes over one importer, with the vertex join between them. Both
 * full reads set the importer's properties, load with the pre-join flags and pass the scene to
 * FinishRead, which joins it in place and starts the second pass. The importer carries the state:
 * a property set for the first pass stays in force for the second unless replaced.
 */
#include "importer/AssimpSceneReader.h"

#include "importer/AssimpReadSettings.h"
#include "importer/VertexJoin.h"

#include <assimp/Importer.hpp>
#include <assimp/scene.h>

const aiScene* AssimpSceneReader::ReadMemory(Assimp::Importer& importer, const void* data, size_t numBytes,
                                             const std::string& formatHint, JoinCounts* counts)
{
    return FinishRead(importer, ReadFirstPass(importer, data, numBytes, formatHint), counts);
}

const aiScene* AssimpSceneReader::ReadFile(Assimp::Importer& importer, const std::string& path, JoinCounts* counts)
{
    PrepareFirstPass(importer);
    return FinishRead(importer, importer.ReadFile(path, AssimpReadSettings::beforeJoinFlags), counts);
}

const aiScene* AssimpSceneReader::ReadFirstPass(Assimp::Importer& importer, const void* data, size_t numBytes,
                                                const std::string& formatHint)
{
    PrepareFirstPass(importer);
    return importer.ReadFileFromMemory(data, numBytes, AssimpReadSettings::beforeJoinFlags, formatHint.c_str());
}

const aiScene* AssimpSceneReader::ApplyStepsAfterJoin(Assimp::Importer& importer, unsigned mostWeights)
{
    // Needs the joined scene, since the limit depends on vertex counts after the join; it replaces
    // the value PrepareFirstPass set.
    importer.SetPropertyInteger(AssimpReadSettings::splitVertexLimitProperty, SplitVertexLimit(importer.GetScene()));
    unsigned flags = AssimpReadSettings::afterJoinFlags;
    // A vertex with exactly keptBoneWeights weights has nothing to trim, so equality drops the
    // step too.
    if (mostWeights <= AssimpReadSettings::keptBoneWeights)
        flags &= ~aiProcess_LimitBoneWeights;
    return importer.ApplyPostProcessing(flags);
}

int AssimpSceneReader::SplitVertexLimit(const aiScene* scene)
{
    // The limit is one property for the whole scene, so a single oversized mesh with bones also
    // leaves boneless meshes unsplit. A null scene gets the default.
    for (unsigned m = 0; scene && m < scene->mNumMeshes; ++m)
        if (scene->mMeshes[m] && scene->mMeshes[m]->mNumBones > 0 &&
            scene->mMeshes[m]->mNumVertices > static_cast<unsigned>(AssimpReadSettings::splitVertexLimit))
            return AssimpReadSettings::noSplitVertexLimit;
    return AssimpReadSettings::splitVertexLimit;
}

void AssimpSceneReader::PrepareFirstPass(Assimp::Importer& importer)
{
    importer.SetPropertyInteger(AssimpReadSettings::removedPrimitivesProperty, AssimpReadSettings::removedPrimitives);
    importer.SetPropertyInteger(AssimpReadSettings::splitVertexLimitProperty, AssimpReadSettings::noSplitVertexLimit);
    // Kept for the second pass too, where the split's triangle half runs again.
    importer.SetPropertyInteger(AssimpReadSettings::splitTriangleLimitProperty,
                                AssimpReadSettings::noSplitTriangleLimit);
}

const aiScene* AssimpSceneReader::FinishRead(Assimp::Importer& importer, const aiScene* firstPass, JoinCounts* counts)
{
    // On this path the caller's counts stay untouched.
    if (!firstPass)
        return nullptr;
    // Starts at zero because Join adds to it, so a reused caller struct holds this read alone.
    JoinCounts joined;
    // The scene is the importer's, and Assimp's own steps change it in place the same way.
    const unsigned mostWeights = Join(*const_cast<aiScene*>(firstPass), joined);
    // Stored before the second pass, so the counts are set even when that pass returns null.
    if (counts)
        *counts = joined;
    return ApplyStepsAfterJoin(importer, mostWeights);
}

unsigned AssimpSceneReader::Join(aiScene& scene, JoinCounts& counts)
{
    // The join's tables are freed on return, so that Assimp's later steps can use their memory.
    VertexJoin join;
    join.JoinScene(scene, &counts.before, &counts.after);
    return join.MostWeights();
}
