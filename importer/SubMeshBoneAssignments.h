#pragma once

#include "framework/CoreTypes.h"
#include "importer/WeightsByVertex.h"

#include <OgreSubMesh.h>

#include <functional>
#include <vector>

struct aiMesh;

// Gives a submesh the bone assignments of an Assimp mesh's weights and compiles them, leaving
// what addBoneAssignment for each weight and _compileBoneAssignments leave: the same list in
// the same order, weights normalised the same way, the same blend elements, buffer and blend
// index map. It takes time linear in the weights: Ogre 1.12's compile
// (Mesh::_rationaliseBoneAssignments, then Mesh::compileBoneAssignments) searches the list three
// times per vertex, a tenth of the conversion of a large avatar. What this does not repeat exactly
// (a vertex without weights or with more than Ogre keeps, more bones than a blend index holds,
// a declaration not led by positions) is compiled by Ogre.
class SubMeshBoneAssignments
{
public:
    // Rewrites in place the count assignments of a vertex (its index given) that has more than
    // Ogre holds, and returns how many of the first it keeps (at most Ogre's four).
    using FourWeights = std::function<unsigned(unsigned vertex, Ogre::VertexBoneAssignment* entries, unsigned count)>;

    // handles[b] is the skeleton bone handle of mesh.mBones[b]; absent bones and weights past
    // the submesh's vertices are skipped. Vertices of more assignments than Ogre holds keep
    // those chooseFour leaves them (when given; otherwise Ogre keeps the largest).
    static void Assign(Ogre::SubMesh& subMesh, const aiMesh& mesh, const std::vector<u16>& handles,
                       const FourWeights& chooseFour = {});

private:
    // The assignments grouped by vertex, in the order Ogre's list keeps them.
    using Grouped = WeightsByVertex<Ogre::VertexBoneAssignment>;

    // The used bone handles in increasing order, which are the blend indices' bones.
    static Ogre::SubMesh::IndexMap UsedBones(const Grouped& grouped);
    static bool CompilesLikeOgre(const Ogre::SubMesh& subMesh, const Grouped& grouped,
                                 const Ogre::SubMesh::IndexMap& usedBones);
    // The most assignments that one vertex has.
    static unsigned MostPerVertex(const Grouped& grouped);
    // Scales each vertex's weights to a sum of one, unless it is one within a float's epsilon.
    static void Normalise(Grouped& grouped);
    static void FillList(Ogre::SubMesh& subMesh, const Grouped& grouped);
    // Adds the blend index and weight elements behind the elements of the positions' source, in
    // a buffer of their own, and fills it.
    static void AddBlendBuffer(Ogre::SubMesh& subMesh, const Grouped& grouped, const Ogre::SubMesh::IndexMap& usedBones);
};
