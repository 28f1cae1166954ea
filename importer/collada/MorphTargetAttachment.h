#pragma once

#include "importer/collada/ColladaMorphs.h"

#include <QStringList>

struct aiScene;

// Gives each mesh of a morph's base geometry its morph targets as Assimp's own shapes
// (aiAnimMesh, named after the target): each vertex takes the target's position and normal of
// the indices its corner carries in the index sets that ColladaMorphReader added; then takes
// those sets out again. Runs after the vertex join, which keeps corners of different position
// indices apart (their sets differ) and carries the normal index of each vertex's first corner.
class MorphTargetAttachment
{
public:
    // A shape whose name the mesh has already, or a mesh whose corners carry no indices, is
    // left out with a sentence in warnings.
    static void Attach(aiScene& scene, const ColladaMorphs& morphs, QStringList& warnings);
};
