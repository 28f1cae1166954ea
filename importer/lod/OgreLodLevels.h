#pragma once

#include "importer/lod/LodResult.h"

namespace Ogre
{
class Mesh;
}

// Puts generated levels into an Ogre mesh as its generated levels of detail (index lists over
// each submesh's own vertices) with the distance strategy, so that entities switch between them
// and the mesh serializer writes them; the full level's triangles are replaced by their
// vertex-cache order. False, with an error logged and the mesh left as it was, when the levels
// do not fit the mesh's submeshes.
class OgreLodLevels
{
public:
    static bool Apply(const LodResult& result, Ogre::Mesh& mesh);
};
