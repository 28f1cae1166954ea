#include "importer/assimp/AssimpSceneReader.h"

#include "importer/assimp/AssimpReadSettings.h"
#include "importer/assimp/ShapeCarrier.h"
#include "importer/assimp/VertexJoin.h"
#include "importer/collada/ColladaMorphs.h"
#include "importer/collada/MorphTargetAttachment.h"

#include <assimp/Importer.hpp>
#include <assimp/scene.h>

const aiScene* AssimpSceneReader::ReadMemory(Assimp::Importer& importer, const void* data, size_t numBytes,
                                             const std::string& formatHint, JoinCounts* counts, bool keepMeshesApart)
{
    return FinishRead(importer, ReadFirstPass(importer, data, numBytes, formatHint, keepMeshesApart), counts);
}

const aiScene* AssimpSceneReader::ReadWithShapes(Assimp::Importer& importer, const ColladaMorphs& morphs,
                                                 const std::string& formatHint, QStringList& warnings,
                                                 JoinCounts* counts)
{
    PrepareFirstPass(importer);
    const aiScene* read =
        importer.ReadFileFromMemory(morphs.readable.data(), morphs.readable.size(), 0, formatHint.c_str());
    // Assimp 5.2.5's mesh optimisation merges meshes without bones and leaves their shapes
    // behind (SceneCombiner::MergeMeshes copies no aiAnimMesh), so a document with shapes is
    // read without it.
    if (read)
        read = importer.ApplyPostProcessing(AssimpReadSettings::beforeJoinFlags & ~aiProcess_OptimizeMeshes);
    if (!read)
        return nullptr;
    aiScene& scene = *const_cast<aiScene*>(read);
    // Two corners of one position index have the same target positions, so the shapes are made
    // once the vertices are joined, a copy for each vertex rather than for each face corner; the
    // normal index rides along with the first corner of each vertex.
    JoinCounts joined;
    Join(scene, joined, ColladaMorphs::NormalIndexMark);
    if (counts)
        *counts = joined;
    MorphTargetAttachment::Attach(scene, morphs, warnings);
    return StepsAfterJoinWithShapes(importer, scene);
}

const aiScene* AssimpSceneReader::ReadFile(Assimp::Importer& importer, const std::string& path, JoinCounts* counts)
{
    PrepareFirstPass(importer);
    return FinishRead(importer, importer.ReadFile(path, AssimpReadSettings::beforeJoinFlags), counts);
}

const aiScene* AssimpSceneReader::ReadFirstPass(Assimp::Importer& importer, const void* data, size_t numBytes,
                                                const std::string& formatHint, bool keepMeshesApart)
{
    PrepareFirstPass(importer);
    const unsigned flags = AssimpReadSettings::beforeJoinFlags & ~(keepMeshesApart ? aiProcess_OptimizeMeshes : 0u);
    return importer.ReadFileFromMemory(data, numBytes, flags, formatHint.c_str());
}

const aiScene* AssimpSceneReader::ApplyStepsAfterJoin(Assimp::Importer& importer)
{
    importer.SetPropertyInteger(AssimpReadSettings::splitVertexLimitProperty, SplitVertexLimit(importer.GetScene()));
    return importer.ApplyPostProcessing(AssimpReadSettings::afterJoinFlags);
}

int AssimpSceneReader::SplitVertexLimit(const aiScene* scene)
{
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
    if (!firstPass)
        return nullptr;
    JoinCounts joined;
    // The scene is the importer's, and Assimp's own steps change it in place the same way.
    Join(*const_cast<aiScene*>(firstPass), joined);
    if (counts)
        *counts = joined;
    return StepsAfterJoinWithShapes(importer, *const_cast<aiScene*>(firstPass));
}

const aiScene* AssimpSceneReader::StepsAfterJoinWithShapes(Assimp::Importer& importer, aiScene& joined)
{
    ShapeCarrier shapes;
    shapes.Stash(joined);
    const aiScene* read = ApplyStepsAfterJoin(importer);
    if (read)
        shapes.Restore(*const_cast<aiScene*>(read));
    return read;
}

void AssimpSceneReader::Join(aiScene& scene, JoinCounts& counts, float carriedMark)
{
    // The join's tables are freed on return, so that Assimp's later steps can use their memory.
    VertexJoin join;
    join.CarryUncompared(carriedMark);
    join.JoinScene(scene, &counts.before, &counts.after);
}
