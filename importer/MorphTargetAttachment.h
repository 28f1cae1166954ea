#pragma once

#include "importer/ColladaMorphs.h"

#include <QStringList>

struct aiScene;

// Gives each base mesh its morph targets as Assimp's own shapes (aiAnimMesh, named after the
// target), from the meshes Assimp built for the targets' nodes (ColladaMorphReader), which have
// the same corners as their base when the target is laid out as the base. Then takes those
// nodes, and the meshes no other node uses, out of the scene. Runs before any post-processing,
// while every mesh still has one vertex per face corner.
class MorphTargetAttachment
{
public:
    // A target whose vertex count differs from its base's, that holds a value that is no finite
    // number, or whose name the mesh has already, is left out with a sentence in warnings.
    static void Attach(aiScene& scene, const ColladaMorphs& morphs, QStringList& warnings);
};
