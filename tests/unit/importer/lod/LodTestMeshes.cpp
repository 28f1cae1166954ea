/*
 * Builds the meshes by appending positions, and the attributes a mesh has, to a LodSubMesh and
 * then joining them with triangle indices. The cylinder's bone weights follow from each vertex's
 * z, and the pose matrices turn about the middle of that same height, so weights and poses belong
 * together. Grid-like surfaces lay their vertices out row by row and use a small index lambda with
 * the shared quad helper. An attribute that a mesh does not have is left as an empty array.
 */
#include "tests/unit/importer/lod/LodTestMeshes.h"

#include <algorithm>
#include <cmath>

namespace
{
// Shared by the weights, the cylinder and the pose: the bend's pivot, height / 2 = 2, is also
// where the sharp split changes bones and where the middle blend is half and half.
const float height = 4;

// The weights sum to 1. The last two slots name bone 0 at weight 0, so they add nothing.
LodBoneWeights Blend(float bone1)
{
    LodBoneWeights weights;
    weights.bones = {0, 1, 0, 0};
    weights.weights = {1 - bone1, bone1, 0, 0};
    return weights;
}

// Depends on z alone, so vertices sharing a position, as at the UV seam and the cap rims, get
// equal weights and stay together in any pose.
float Bone1Share(float z, LodTestMeshes::Weighting weighting)
{
    const float t = z / height;
    switch (weighting)
    {
    // The comparison is strict: a ring at exactly half height belongs to bone 0. With 32 rings
    // that is ring 16 (z = 2), so the bend falls between rings 16 and 17.
    case LodTestMeshes::Weighting::SharpSplit:
        return t > 0.5f ? 1.0f : 0.0f;
    case LodTestMeshes::Weighting::WholeLength:
        return t;
    // MiddleBlend: z = 1.6 gives 0, z = 2 gives (0.5 - 0.4) / 0.2 = 0.5, and z = 2.4 gives 1. The
    // clamp holds the ends to a single bone.
    default:
        return std::clamp((t - 0.4f) / 0.2f, 0.0f, 1.0f);
    }
}

// Appends to all four arrays at once, which keeps them the same length, and returns the new
// vertex's index.
std::uint32_t AddVertex(LodSubMesh& mesh, LodPoint position, LodPoint normal, std::array<float, 2> uv,
                        LodTestMeshes::Weighting weighting)
{
    mesh.positions.push_back(position);
    mesh.normals.push_back(normal);
    mesh.uvs.push_back(uv);
    mesh.boneWeights.push_back(Blend(Bone1Share(position[2], weighting)));
    return std::uint32_t(mesh.positions.size() - 1);
}

// The corners go round the quad, counter-clockwise seen from the front. Both triangles share the
// diagonal a-c and wind the same way.
void AddQuad(LodSubMesh& mesh, std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d)
{
    mesh.indices.insert(mesh.indices.end(), {a, b, c, a, c, d});
}

LodPoint OnRim(int segment, int segments, float z)
{
    const float angle = float(2 * M_PI) * segment / segments;
    return {std::cos(angle), std::sin(angle), z};
}

// A cap's centre and rim, its triangles facing along direction (-1 or +1 in z).
void AddCap(LodSubMesh& mesh, int segments, float z, float direction, LodTestMeshes::Weighting weighting)
{
    // The cap has vertices of its own even at the rim, because its normal differs from the side's
    // at the same positions.
    const std::uint32_t centre = AddVertex(mesh, {0, 0, z}, {0, 0, direction}, {0.5f, 0.5f}, weighting);
    std::vector<std::uint32_t> rim;
    for (int s = 0; s < segments; ++s)
    {
        const LodPoint p = OnRim(s, segments, z);
        // Maps the unit circle to a circle of radius 0.5 about the middle of the UV square.
        rim.push_back(AddVertex(mesh, p, {0, 0, direction}, {0.5f + p[0] / 2, 0.5f + p[1] / 2}, weighting));
    }
    for (int s = 0; s < segments; ++s)
    {
        // The modulo closes the fan: with 32 segments the last triangle joins rim vertex 31 to 0.
        const std::uint32_t a = rim[s], b = rim[(s + 1) % segments];
        // The angle grows counter-clockwise seen from +z, so centre, a, b faces up; the bottom cap
        // swaps a and b to face down.
        if (direction > 0)
            mesh.indices.insert(mesh.indices.end(), {centre, a, b});
        else
            mesh.indices.insert(mesh.indices.end(), {centre, b, a});
    }
}
} // namespace

namespace LodTestMeshes
{
// Gives 2 * rings * segments triangles on the side and segments on each cap: 2048 + 64 = 2112 for
// 32 x 32.
LodSubMesh SkinnedCylinder(int rings, int segments, Weighting weighting)
{
    LodSubMesh mesh;
    // Columns 0 .. segments: the last repeats the first at u = 1 (the seam).
    for (int r = 0; r <= rings; ++r)
        for (int s = 0; s <= segments; ++s)
        {
            // The modulo gives the seam's second column exactly the first one's position. The sine
            // of a float 2 pi is not exactly 0, so without it the two columns would differ
            // slightly and the side would not close.
            const LodPoint p = OnRim(s % segments, segments, height * r / rings);
            AddVertex(mesh, p, {p[0], p[1], 0}, {float(s) / segments, float(r) / rings}, weighting);
        }
    // A row holds segments + 1 vertices, the seam's repeat included, so s + 1 needs no wrapping.
    const auto at = [segments](int r, int s) { return std::uint32_t(r * (segments + 1) + s); };
    for (int r = 0; r < rings; ++r)
        for (int s = 0; s < segments; ++s)
            AddQuad(mesh, at(r, s), at(r, s + 1), at(r + 1, s + 1), at(r + 1, s));
    AddCap(mesh, segments, 0, -1, weighting);
    AddCap(mesh, segments, height, 1, weighting);
    return mesh;
}

std::vector<LodMatrix> BentCylinder(float degrees)
{
    const float a = degrees * float(M_PI) / 180, c = std::cos(a), s = std::sin(a), z = height / 2;
    // Rotation about x through (0, 0, z): p' = R (p - z) + z.
    const LodMatrix identity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
    // Three rows of four, the translation last in each. At 90 degrees (c = 0, s = 1, z = 2) the
    // top's centre (0, 0, 4) goes to (0, -4 + 2, 2) = (0, -2, 2), while the pivot (0, 0, 2) stays.
    const LodMatrix bent{1, 0, 0, 0, 0, c, -s, s * z, 0, s, c, z - c * z};
    return {identity, bent};
}

// Has positions and indices only. 16 x 32 gives 15 * 32 + 2 = 482 vertices and 2 * 32 * 15 = 960
// triangles.
LodSubMesh Sphere(int rings, int segments)
{
    LodSubMesh mesh;
    mesh.positions.push_back({0, 0, 1});
    for (int r = 1; r < rings; ++r)
        for (int s = 0; s < segments; ++s)
        {
            const float polar = float(M_PI) * r / rings, around = float(2 * M_PI) * s / segments;
            mesh.positions.push_back({std::sin(polar) * std::cos(around), std::sin(polar) * std::sin(around),
                                      std::cos(polar)});
        }
    mesh.positions.push_back({0, 0, -1});
    const std::uint32_t south = std::uint32_t(mesh.positions.size() - 1);
    // Vertex 0 is the north pole, so ring 1 starts at index 1. The modulo joins the last segment
    // to the first without a seam: at(1, 32) is at(1, 0).
    const auto at = [segments](int r, int s) { return std::uint32_t(1 + (r - 1) * segments + s % segments); };
    for (int s = 0; s < segments; ++s)
    {
        mesh.indices.insert(mesh.indices.end(), {0, at(1, s), at(1, s + 1)});
        // Runs the other way round from the north fan, so that it too faces outwards.
        mesh.indices.insert(mesh.indices.end(), {south, at(rings - 1, s + 1), at(rings - 1, s)});
        for (int r = 1; r + 1 < rings; ++r)
            AddQuad(mesh, at(r, s), at(r + 1, s), at(r + 1, s + 1), at(r, s + 1));
    }
    return mesh;
}

LodSubMesh Unshared(const LodSubMesh& mesh)
{
    LodSubMesh flat;
    for (size_t t = 0; t + 2 < mesh.indices.size(); t += 3)
    {
        const LodPoint &a = mesh.positions[mesh.indices[t]], &b = mesh.positions[mesh.indices[t + 1]],
                       &c = mesh.positions[mesh.indices[t + 2]];
        const LodPoint u{b[0] - a[0], b[1] - a[1], b[2] - a[2]}, v{c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        // The cross product of two edges, which points to the side from which the triangle winds
        // counter-clockwise.
        LodPoint n{u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
        const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        for (float& coordinate : n)
            coordinate /= length;
        for (size_t k = 0; k < 3; ++k)
        {
            const std::uint32_t from = mesh.indices[t + k];
            flat.positions.push_back(mesh.positions[from]);
            flat.normals.push_back(n);
            // An absent attribute stays empty, so each array has either one value a vertex or
            // none.
            if (!mesh.uvs.empty())
                flat.uvs.push_back(mesh.uvs[from]);
            if (!mesh.boneWeights.empty())
                flat.boneWeights.push_back(mesh.boneWeights[from]);
            flat.indices.push_back(std::uint32_t(flat.positions.size() - 1));
        }
    }
    return flat;
}

// 6 * (quads + 1)^2 vertices and 12 * quads^2 triangles: 150 and 192 for 4 quads.
LodSubMesh HardEdgedCube(int quads)
{
    // Each face's normal and two directions along it whose cross product is the normal.
    const LodPoint faces[6][3] = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},  {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
                                  {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}},  {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
                                  {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}}};
    LodSubMesh mesh;
    for (const auto& face : faces)
    {
        // Each face's indices are offset by the vertices of the faces before it, so no vertex is
        // shared across an edge.
        const auto first = std::uint32_t(mesh.positions.size());
        for (int j = 0; j <= quads; ++j)
            for (int i = 0; i <= quads; ++i)
            {
                // Runs from -1 to 1: for 4 quads -1, -0.5, 0, 0.5, 1. Neighbouring faces compute
                // the same values along their common edge, so their positions there match.
                const float a = 2.0f * i / quads - 1, b = 2.0f * j / quads - 1;
                LodPoint p;
                for (int axis = 0; axis < 3; ++axis)
                    p[axis] = face[0][axis] + a * face[1][axis] + b * face[2][axis];
                mesh.positions.push_back(p);
                mesh.normals.push_back(face[0]);
            }
        const auto at = [first, quads](int i, int j) { return first + std::uint32_t(j * (quads + 1) + i); };
        for (int j = 0; j < quads; ++j)
            for (int i = 0; i < quads; ++i)
                AddQuad(mesh, at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1));
    }
    return mesh;
}

// Each quad is one unit wide, so the square's side is quads long: FlatGrid(8) spans 0 to 8 with 81
// vertices and 128 triangles.
LodSubMesh FlatGrid(int quads)
{
    LodSubMesh mesh;
    for (int y = 0; y <= quads; ++y)
        for (int x = 0; x <= quads; ++x)
        {
            mesh.positions.push_back({float(x), float(y), 0});
            mesh.normals.push_back({0, 0, 1});
            mesh.uvs.push_back({float(x) / quads, float(y) / quads});
        }
    const auto at = [quads](int x, int y) { return std::uint32_t(y * (quads + 1) + x); };
    for (int y = 0; y < quads; ++y)
        for (int x = 0; x < quads; ++x)
            AddQuad(mesh, at(x, y), at(x + 1, y), at(x + 1, y + 1), at(x, y + 1));
    return mesh;
}

// Has positions and indices only: the smallest case without normals, UVs or weights.
LodSubMesh TwoTriangles()
{
    LodSubMesh mesh;
    mesh.positions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    mesh.indices = {0, 1, 2, 0, 2, 3};
    return mesh;
}

LodSubMesh NoTriangles()
{
    LodSubMesh mesh;
    mesh.positions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
    return mesh;
}
} // namespace LodTestMeshes
