#pragma once

#include "importer/lod/LodInput.h"

// Small meshes made in code for the level-of-detail tests.
namespace LodTestMeshes
{
// A closed cylinder along z (radius 1, height 4, from z = 0) of rings x segments quads on its
// side and a fan on each cap. Its side has a UV seam (the first column repeated at u = 1), the
// caps are normal seams at their rims. Bone 0 holds it below 40 % of its height, bone 1 above
// 60 %, blended in between; with sharpSplit, bone 0 holds the lower half and bone 1 the upper.
LodSubMesh SkinnedCylinder(int rings, int segments, bool sharpSplit = false);

// Skinning matrices of the cylinder's two bones: bone 0 stays, bone 1 turns by degrees about
// the x axis through the cylinder's middle.
std::vector<LodMatrix> BentCylinder(float degrees);

// A unit sphere of rings x segments (a single vertex at each pole), unskinned; each
// simplification shows in its error.
LodSubMesh Sphere(int rings, int segments);

// A flat square in the xy plane of quads x quads, two triangles each.
LodSubMesh FlatGrid(int quads);

// A quad of two triangles.
LodSubMesh TwoTriangles();

// Three vertices and no triangle.
LodSubMesh NoTriangles();
} // namespace LodTestMeshes
