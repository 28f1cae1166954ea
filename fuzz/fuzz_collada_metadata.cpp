// Feeds arbitrary bytes to the COLLADA metadata pre-scan: it must either reject the text
// as not well-formed with an empty result, or report clips that are valid.
#include "importer/collada/ColladaMetadataReader.h"

#include <QBuffer>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<int>(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    ColladaMetadataReader reader;
    const bool wellFormed = reader.Read(buffer);
    const ColladaMetadataReader::Result& result = reader.Metadata();
    if (!wellFormed && (!result.clips.isEmpty() || !result.messages.isEmpty()))
        std::abort();
    for (const AnimationClip& clip : result.clips)
        if (clip.name.trimmed().isEmpty() || !(clip.duration >= 0.0))
            std::abort();
    return 0;
}
