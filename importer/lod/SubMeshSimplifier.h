#pragma once

#include "importer/lod/LodInput.h"
#include "importer/lod/PositionWeld.h"

#include <cstdint>
#include <vector>

// Simplifies one submesh's triangles with meshoptimizer; levels keep the submesh's vertices.
//
// The simplifier sees the surface with its vertices welded by position: meshoptimizer 0.18
// cannot move a position of more than two vertices (a flat-shaded mesh, where every corner has
// its own normal, would not simplify at all). Each corner of a simplified triangle then takes,
// of the vertices at its position, the one whose normal is nearest the new triangle's, and of
// those (a UV seam) the one whose triangles lie nearest it.
// What 0.18 cannot weigh (it weighs positions only) and would tear stays in place:
// - open borders (meshopt_SimplifyLockBorder): the submesh's own holes and the edges it shares
//   with other submeshes, which would otherwise part from their neighbours;
// - UV seams (a position whose vertices differ in UV), whose sides would smear the texture;
// - positions whose vertices carry different bone weights (a seam that would tear when posed).
// Normal seams are not kept: their corners take the normals of the nearest side.
// Changes of weight between neighbours lock nothing: the generator hands the simplifier the
// submesh at the pose where it bends most, where a blend between bones shows as a curve.
// 0.18 has no per-vertex lock, but it never moves a position that two or more vertices share
// and that it cannot classify as a seam; so each kept position gets one more copy of itself
// in the position stream, which no triangle uses.
class SubMeshSimplifier
{
public:
    SubMeshSimplifier(const LodSubMesh& subMesh, const PositionWeld& weld);

    // Triangles of indices (a list over the submesh's vertices) brought towards targetTriangles,
    // as far as the simplifier's error estimate stays within errorLimit; the simplifier sees the
    // vertices at shape (one position per vertex), or at their own positions when it is null.
    std::vector<std::uint32_t> Simplify(const std::vector<std::uint32_t>& indices, size_t targetTriangles,
                                        float errorLimit, const std::vector<LodPoint>* shape) const;

    // Half the sum of the differences of two vertices' normalised weights: 0 for the same
    // weights, 1 when they share no bone.
    static float WeightDifference(const LodBoneWeights& a, const LodBoneWeights& b);

private:
    void FileVerticesByPosition(size_t vertexCount);
    void MeasureTriangleCentres(const LodSubMesh& subMesh);
    // Per distinct position, whether it stays.
    std::vector<bool> Locks(const LodSubMesh& subMesh) const;
    // The vertex at distinct position p for a triangle of the given centre and normal (not unit).
    std::uint32_t VertexFor(std::uint32_t p, const LodPoint& centre, const LodPoint& normal) const;

    const PositionWeld& weld;
    std::vector<LodPoint> stream;            // the distinct positions, then a copy of each kept one
    std::vector<std::uint32_t> copied;       // the position of each copy
    std::vector<std::uint32_t> vertexStart;  // per distinct position, its first entry in vertices
    std::vector<std::uint32_t> vertices;     // the vertices of each distinct position
    std::vector<LodPoint> triangleCentre;    // per vertex, the mean centre of its triangles
    std::vector<LodPoint> normals;           // per vertex, or none
};
