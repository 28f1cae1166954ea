/*
 * Tells a model's format by looking the end of its name up in one table of suffixes, which the
 * format and the suffix queries share, so a name known to one is known to the other.
 */
#include "importer/ModelFormat.h"

namespace
{
struct SuffixFormat
{
    const char* suffix;
    ModelFormat format;
};

// The entry whose suffix ref ends with (letter case ignored); null for none.
const SuffixFormat* EntryOf(const QString& ref)
{
    // ".vrm" has its own entry beside ".glb", so "Hat.VRM" gives GltfBinary as its format but
    // ".vrm" as its suffix, in the table's lower case.
    static const SuffixFormat suffixes[] = {{".dae", ModelFormat::Collada},
                                            {".gltf", ModelFormat::Gltf},
                                            {".glb", ModelFormat::GltfBinary},
                                            {".vrm", ModelFormat::GltfBinary}};
    for (const SuffixFormat& entry : suffixes)
        if (ref.endsWith(QLatin1String(entry.suffix), Qt::CaseInsensitive))
            return &entry;
    return nullptr;
}
} // namespace

ModelFormat ModelFormatFromRef(const QString& ref)
{
    const SuffixFormat* entry = EntryOf(ref);
    return entry ? entry->format : ModelFormat::Unknown;
}

QString ModelFormatSuffix(const QString& ref)
{
    const SuffixFormat* entry = EntryOf(ref);
    return entry ? QString::fromLatin1(entry->suffix) : QString();
}

bool IsGltf(ModelFormat format)
{
    return format == ModelFormat::Gltf || format == ModelFormat::GltfBinary;
}
