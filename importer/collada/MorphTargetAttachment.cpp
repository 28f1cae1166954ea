/*
 * Turns morph targets, held as lists of positions and normals, into shapes on the scene's meshes.
 * Attach finds the texture coordinate sets in which a mesh's vertices carry their source indices,
 * matches controllers to the mesh by name, and has ShapeOf look up a position and a normal for
 * each vertex. The index sets serve all the targets of a mesh, so they are taken out only after
 * its last controller. A target that cannot become a shape leaves the mesh's shapes as they were.
 */
#include "importer/collada/MorphTargetAttachment.h"

#include <assimp/scene.h>

#include <algorithm>
#include <set>
#include <string>

namespace
{
// The texture coordinate set of the mesh whose first vertex carries mark; the set count when none.
unsigned IndexSet(const aiMesh& mesh, float mark)
{
    // Only a set of three components can match, since the mark sits in z beside the index in x. A
    // mesh without vertices has no first vertex to look at, so it gets the set count.
    for (unsigned set = 0; set < AI_MAX_NUMBER_OF_TEXTURECOORDS; ++set)
        if (mesh.mTextureCoords[set] && mesh.mNumVertices > 0 && mesh.mNumUVComponents[set] == 3 &&
            mesh.mTextureCoords[set][0].z == mark)
            return set;
    return AI_MAX_NUMBER_OF_TEXTURECOORDS;
}

// The values of the vectors (x, y, z packed) at each vertex's index; null when an index lies
// beyond them.
aiVector3D* Gather(const std::vector<float>& vectors, const aiVector3D* indices, unsigned count)
{
    aiVector3D* gathered = new aiVector3D[count];
    for (unsigned v = 0; v < count; ++v)
    {
        // The index travels as a float in x. Index 4 reads floats 12 to 14, so a list of 15 floats
        // is just long enough for it.
        const size_t index = static_cast<size_t>(indices[v].x);
        if (3 * index + 2 >= vectors.size())
        {
            delete[] gathered;
            return nullptr;
        }
        gathered[v] = aiVector3D(vectors[3 * index], vectors[3 * index + 1], vectors[3 * index + 2]);
    }
    return gathered;
}

bool HasShape(const aiMesh& mesh, const aiString& name)
{
    for (unsigned s = 0; s < mesh.mNumAnimMeshes; ++s)
        if (mesh.mAnimMeshes[s]->mName == name)
            return true;
    return false;
}

void AddShape(aiMesh& mesh, aiAnimMesh* shape)
{
    // The shapes themselves move over by pointer; only the old pointer array is freed. For a
    // mesh's first shape the old array is null with a count of 0, so the copy and the delete do
    // nothing.
    aiAnimMesh** shapes = new aiAnimMesh*[mesh.mNumAnimMeshes + 1];
    std::copy(mesh.mAnimMeshes, mesh.mAnimMeshes + mesh.mNumAnimMeshes, shapes);
    shapes[mesh.mNumAnimMeshes] = shape;
    delete[] mesh.mAnimMeshes;
    mesh.mAnimMeshes = shapes;
    ++mesh.mNumAnimMeshes;
}

// The shape of target on mesh; null (with the reason) when it cannot be one.
aiAnimMesh* ShapeOf(const aiMesh& mesh, const MorphTarget& target, unsigned positions, unsigned normals,
                    std::string& problem)
{
    const aiString name(target.name);
    if (HasShape(mesh, name))
    {
        problem = "its mesh has a shape of that name already";
        return nullptr;
    }
    aiAnimMesh* shape = new aiAnimMesh();
    shape->mName = name;
    shape->mNumVertices = mesh.mNumVertices;
    shape->mVertices = Gather(target.positions, mesh.mTextureCoords[positions], mesh.mNumVertices);
    // Normals are optional: when the set is missing or an index lies beyond the target's normals,
    // mNormals stays null and the shape is still used.
    if (mesh.mNormals && normals < AI_MAX_NUMBER_OF_TEXTURECOORDS && !target.normals.empty())
        shape->mNormals = Gather(target.normals, mesh.mTextureCoords[normals], mesh.mNumVertices);
    if (!shape->mVertices)
    {
        // Deleting the shape also frees the normals it may have received by now.
        delete shape;
        problem = "its vertex count or layout does not match its base's";
        return nullptr;
    }
    return shape;
}

// Takes a set out of the mesh, moving the later ones down so that the sets stay contiguous.
void RemoveSet(aiMesh& mesh, unsigned set)
{
    delete[] mesh.mTextureCoords[set];
    for (unsigned s = set; s + 1 < AI_MAX_NUMBER_OF_TEXTURECOORDS; ++s)
    {
        mesh.mTextureCoords[s] = mesh.mTextureCoords[s + 1];
        mesh.mNumUVComponents[s] = mesh.mNumUVComponents[s + 1];
    }
    // The last slot still holds the pointer just moved down (or just freed), so it must be cleared
    // or the mesh would free that array twice.
    mesh.mTextureCoords[AI_MAX_NUMBER_OF_TEXTURECOORDS - 1] = nullptr;
    mesh.mNumUVComponents[AI_MAX_NUMBER_OF_TEXTURECOORDS - 1] = 0;
}

void RemoveIndexSets(aiMesh& mesh)
{
    for (float mark : {ColladaMorphs::NormalIndexMark, ColladaMorphs::PositionIndexMark})
    {
        // The set is looked up anew for each mark, because taking one out moves the later ones
        // down: with marks in sets 2 and 3, removing set 2 brings the other to 2.
        const unsigned set = IndexSet(mesh, mark);
        if (set < AI_MAX_NUMBER_OF_TEXTURECOORDS)
            RemoveSet(mesh, set);
    }
}
} // namespace

void MorphTargetAttachment::Attach(aiScene& scene, const ColladaMorphs& morphs, QStringList& warnings)
{
    // Meshes of the same name each meet the same controllers, so a target's failure is reported
    // once per controller and geometry.
    std::set<std::pair<std::string, std::string>> reported;
    for (unsigned m = 0; m < scene.mNumMeshes; ++m)
    {
        aiMesh& mesh = *scene.mMeshes[m];
        const unsigned positions = IndexSet(mesh, ColladaMorphs::PositionIndexMark);
        const unsigned normals = IndexSet(mesh, ColladaMorphs::NormalIndexMark);
        for (const MorphController& controller : morphs.controllers)
        {
            if (controller.base != mesh.mName.C_Str())
                continue;
            for (const MorphTarget& target : controller.targets)
            {
                std::string problem = "the texture coordinate sets of its base leave no room for its indices";
                aiAnimMesh* shape = positions < AI_MAX_NUMBER_OF_TEXTURECOORDS
                                        ? ShapeOf(mesh, target, positions, normals, problem)
                                        : nullptr;
                if (shape)
                    AddShape(mesh, shape);
                else if (reported.insert({controller.id, target.geometry}).second)
                    warnings << QString::fromStdString("Morph target \"" + target.name + "\" of controller " +
                                                       controller.id + " is left out: " + problem);
            }
        }
        RemoveIndexSets(mesh);
    }
}
