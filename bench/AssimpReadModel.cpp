// Reads a model with Assimp alone: the references the program benchmark compares velquor-avatar
// with. "--bare" reads without any post-processing (every face corner its own vertex); otherwise
// the read has Assimp's own steps with the importer's full flag set and primitive removal.
// Prints the mesh and vertex counts of the scene.
#include "importer/assimp/AssimpReadSettings.h"

#include <assimp/Importer.hpp>
#include <assimp/scene.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    const bool bare = argc == 3 && std::strcmp(argv[1], "--bare") == 0;
    if (argc != 2 && !bare)
    {
        std::fprintf(stderr, "usage: assimp-read-model [--bare] MODEL\n");
        return 2;
    }
    Assimp::Importer importer;
    importer.SetPropertyInteger(AssimpReadSettings::removedPrimitivesProperty, AssimpReadSettings::removedPrimitives);
    const aiScene* scene = importer.ReadFile(argv[argc - 1], bare ? 0u : AssimpReadSettings::postProcessFlags);
    if (!scene)
    {
        std::fprintf(stderr, "assimp-read-model: %s\n", importer.GetErrorString());
        return 1;
    }
    unsigned long vertices = 0;
    for (unsigned m = 0; m < scene->mNumMeshes; ++m)
        vertices += scene->mMeshes[m]->mNumVertices;
    std::printf("%u meshes, %lu vertices\n", scene->mNumMeshes, vertices);
    return 0;
}
