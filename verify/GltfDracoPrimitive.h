#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <vector>

namespace draco
{
class Mesh;
}

// The attributes of a glTF primitive compressed by KHR_draco_mesh_compression, decoded by the
// Draco library (the one Assimp decodes them with): the decoded points are the primitive's
// vertices, in their order.
class GltfDracoPrimitive
{
public:
    GltfDracoPrimitive();
    ~GltfDracoPrimitive();

    // Decodes the bytes of the extension's buffer view; the problem as a sentence, or empty.
    QString Decode(const QByteArray& bytes);

    // Vertices of the decoded primitive.
    size_t Points() const;
    // The values of the attribute the extension numbers id, components per point (integers
    // marked normalised mapped into [0, 1] or [-1, 1]); empty for an unknown id.
    std::vector<double> Values(int id, int components) const;

private:
    std::unique_ptr<draco::Mesh> mesh;
};
