/*
 * Decodes one Draco buffer into a mesh it keeps, then copies attributes out of that mesh as flat
 * lists of doubles, point after point. Decode comes first: until one succeeds there are 0 points
 * and Values returns an empty list.
 */
#include "verify/GltfDracoPrimitive.h"

#include <draco/compression/decode.h>
#include <draco/core/decoder_buffer.h>
#include <draco/mesh/mesh.h>

GltfDracoPrimitive::GltfDracoPrimitive() = default;

// Defined here because unique_ptr needs the full draco::Mesh to delete it, and the header only
// declares that class.
GltfDracoPrimitive::~GltfDracoPrimitive() = default;

QString GltfDracoPrimitive::Decode(const QByteArray& bytes)
{
    draco::DecoderBuffer buffer;
    buffer.Init(bytes.constData(), static_cast<size_t>(bytes.size()));
    draco::Decoder decoder;
    auto decoded = decoder.DecodeMeshFromBuffer(&buffer);
    if (!decoded.ok())
        return QStringLiteral("its Draco data does not decode: %1")
            .arg(QString::fromStdString(decoded.status().error_msg_string()));
    mesh = std::move(decoded).value();
    return QString();
}

size_t GltfDracoPrimitive::Points() const
{
    return mesh ? mesh->num_points() : 0;
}

std::vector<double> GltfDracoPrimitive::Values(int id, int components) const
{
    const draco::PointAttribute* attribute = mesh && id >= 0 ? mesh->GetAttributeByUniqueId(static_cast<uint32_t>(id)) : nullptr;
    // 16 is the size of the point buffer below.
    if (!attribute || components <= 0 || components > 16)
        return {};
    std::vector<double> values;
    values.reserve(Points() * static_cast<size_t>(components));
    float point[16];
    for (draco::PointIndex p(0); p < mesh->num_points(); ++p)
    {
        std::fill(point, point + components, 0.0f);
        // Points can share one stored value, so the point index is first mapped to the attribute's
        // own index.
        attribute->ConvertValue<float>(attribute->mapped_index(p), static_cast<int8_t>(components), point);
        values.insert(values.end(), point, point + components);
    }
    return values;
}
