#include "importer/assimp/ShapeCarrier.h"

#include <assimp/scene.h>

namespace
{
// The third component of a tag: no texture coordinate set of a real file holds this in every vertex.
const float TagMark = -7919.25f;

// The first empty texture coordinate set of the mesh (Assimp's steps stop at the first empty
// one); AI_MAX_NUMBER_OF_TEXTURECOORDS when all are in use.
unsigned FreeSet(const aiMesh& mesh)
{
    unsigned set = 0;
    while (set < AI_MAX_NUMBER_OF_TEXTURECOORDS && mesh.mTextureCoords[set])
        ++set;
    return set;
}

// The set holding tags: the last one in use, when its first vertex carries the mark.
unsigned TagSet(const aiMesh& mesh)
{
    const unsigned free = FreeSet(mesh);
    if (free == 0 || mesh.mNumVertices == 0 || mesh.mNumUVComponents[free - 1] != 3 ||
        mesh.mTextureCoords[free - 1][0].z != TagMark)
        return AI_MAX_NUMBER_OF_TEXTURECOORDS;
    return free - 1;
}

aiVector3D* Gather(const aiVector3D* values, const aiVector3D* tags, unsigned count)
{
    if (!values)
        return nullptr;
    aiVector3D* gathered = new aiVector3D[count];
    for (unsigned v = 0; v < count; ++v)
        gathered[v] = values[static_cast<unsigned>(tags[v].y)];
    return gathered;
}

void DeleteShapes(aiAnimMesh** shapes, unsigned count)
{
    for (unsigned s = 0; s < count; ++s)
        delete shapes[s];
    delete[] shapes;
}
} // namespace

ShapeCarrier::~ShapeCarrier()
{
    for (const Stashed& entry : stashed)
        DeleteShapes(entry.shapes, entry.count);
}

void ShapeCarrier::Stash(aiScene& scene)
{
    stashed.assign(scene.mNumMeshes, Stashed());
    for (unsigned m = 0; m < scene.mNumMeshes; ++m)
    {
        aiMesh& mesh = *scene.mMeshes[m];
        const unsigned set = FreeSet(mesh);
        // Tags are exact in a float up to 2^24 vertices and meshes.
        if (mesh.mNumAnimMeshes == 0 || set == AI_MAX_NUMBER_OF_TEXTURECOORDS || mesh.mNumVertices > (1u << 24))
            continue;
        stashed[m] = {mesh.mAnimMeshes, mesh.mNumAnimMeshes, mesh.mNumVertices};
        mesh.mAnimMeshes = nullptr;
        mesh.mNumAnimMeshes = 0;
        mesh.mTextureCoords[set] = new aiVector3D[mesh.mNumVertices];
        mesh.mNumUVComponents[set] = 3;
        for (unsigned v = 0; v < mesh.mNumVertices; ++v)
            mesh.mTextureCoords[set][v] = aiVector3D(static_cast<float>(m), static_cast<float>(v), TagMark);
    }
}

void ShapeCarrier::Restore(aiScene& scene)
{
    for (unsigned m = 0; m < scene.mNumMeshes; ++m)
    {
        aiMesh& mesh = *scene.mMeshes[m];
        const unsigned set = TagSet(mesh);
        if (set == AI_MAX_NUMBER_OF_TEXTURECOORDS)
            continue;
        const aiVector3D* tags = mesh.mTextureCoords[set];
        const unsigned source = static_cast<unsigned>(tags[0].x);
        if (source < stashed.size() && stashed[source].shapes)
        {
            const Stashed& entry = stashed[source];
            mesh.mAnimMeshes = new aiAnimMesh*[entry.count];
            mesh.mNumAnimMeshes = entry.count;
            for (unsigned s = 0; s < entry.count; ++s)
            {
                const aiAnimMesh& from = *entry.shapes[s];
                aiAnimMesh* shape = new aiAnimMesh();
                shape->mName = from.mName;
                shape->mWeight = from.mWeight;
                shape->mNumVertices = mesh.mNumVertices;
                shape->mVertices = Gather(from.mVertices, tags, mesh.mNumVertices);
                shape->mNormals = Gather(from.mNormals, tags, mesh.mNumVertices);
                mesh.mAnimMeshes[s] = shape;
            }
        }
        delete[] mesh.mTextureCoords[set];
        mesh.mTextureCoords[set] = nullptr;
        mesh.mNumUVComponents[set] = 0;
    }
    for (Stashed& entry : stashed)
    {
        DeleteShapes(entry.shapes, entry.count);
        entry = Stashed();
    }
}
