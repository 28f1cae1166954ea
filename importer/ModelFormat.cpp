#include "importer/ModelFormat.h"

ModelFormat ModelFormatFromRef(const QString& ref)
{
    const struct
    {
        const char* suffix;
        ModelFormat format;
    } suffixes[] = {{".dae", ModelFormat::Collada},
                    {".gltf", ModelFormat::Gltf},
                    {".glb", ModelFormat::GltfBinary},
                    {".vrm", ModelFormat::GltfBinary}};
    for (const auto& entry : suffixes)
        if (ref.endsWith(QLatin1String(entry.suffix), Qt::CaseInsensitive))
            return entry.format;
    return ModelFormat::Unknown;
}

bool IsGltf(ModelFormat format)
{
    return format == ModelFormat::Gltf || format == ModelFormat::GltfBinary;
}
