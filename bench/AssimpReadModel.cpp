// Reads a model with Assimp and the importer's settings, and nothing else: the reference the
// program benchmark compares velquor-avatar with.
#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: assimp-read-model MODEL\n");
        return 2;
    }
    // The importer's flags and primitive removal (points and lines).
    const unsigned flags = aiProcess_JoinIdenticalVertices | aiProcess_Triangulate | aiProcess_GenSmoothNormals |
                           aiProcess_SplitLargeMeshes | aiProcess_LimitBoneWeights | aiProcess_ImproveCacheLocality |
                           aiProcess_RemoveRedundantMaterials | aiProcess_SortByPType | aiProcess_FindInvalidData |
                           aiProcess_OptimizeMeshes | aiProcess_FlipUVs;
    Assimp::Importer importer;
    importer.SetPropertyInteger(AI_CONFIG_PP_SBP_REMOVE, aiPrimitiveType_POINT | aiPrimitiveType_LINE);
    const aiScene* scene = importer.ReadFile(argv[1], flags);
    if (!scene)
    {
        std::fprintf(stderr, "assimp-read-model: %s\n", importer.GetErrorString());
        return 1;
    }
    std::printf("%u meshes\n", scene->mNumMeshes);
    return 0;
}
