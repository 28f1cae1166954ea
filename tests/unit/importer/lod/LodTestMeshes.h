#pragma once

#include "importer/lod/LodInput.h"

// Small meshes made in code for the level-of-detail tests.
namespace LodTestMeshes
{
// How the cylinder's two bones share it.
enum class Weighting
{
    MiddleBlend, // bone 0 below 40 % of the height, bone 1 above 60 %, blended in between
    SharpSplit,  // bone 0 the lower half, bone 1 the upper
    WholeLength, // bone 1's weight grows evenly from 0 at the bottom to 1 at the top
};

// A closed cylinder along z (radius 1, height 4, from z = 0) of rings x segments quads on its
// side and a fan on each cap. Its side has a UV seam (the first column, at angle 0, repeated at
// u = 1), the caps are normal seams at their rims.
LodSubMesh SkinnedCylinder(int rings, int segments, Weighting weighting = Weighting::MiddleBlend);

// Skinning matrices of the cylinder's two bones: bone 0 stays, bone 1 turns by degrees about
// the x axis through the cylinder's middle.
std::vector<LodMatrix> BentCylinder(float degrees);

// A unit sphere of rings x segments (a single vertex at each pole), unskinned; each
// simplification shows in its error.
LodSubMesh Sphere(int rings, int segments);

// mesh with a vertex of its own for each triangle's corner, its normal the triangle's (flat
// shading), its UV and weights those of the corner's vertex.
LodSubMesh Unshared(const LodSubMesh& mesh);

// A cube from -1 to 1 whose faces are quads x quads grids of their own vertices, each with its
// face's normal (hard edges).
LodSubMesh HardEdgedCube(int quads);

// A flat square in the xy plane of quads x quads, two triangles each.
LodSubMesh FlatGrid(int quads);

// A quad of two triangles.
LodSubMesh TwoTriangles();

// Three vertices and no triangle.
LodSubMesh NoTriangles();
} // namespace LodTestMeshes
