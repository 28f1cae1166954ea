/*
 * Takes what a model file says about its placement, up axis, exporter and animation clips into
 * colladaInfo and animationClips. The COLLADA path reads the file on disk, the glTF path an
 * already parsed document; both hand their result to Apply, which logs its messages and copies the
 * values it holds.
 */
#include "importer/VelquorVadaRuravIzizod.h"

#include "framework/diagnostics/LoggingFunctions.h"
#include "importer/collada/ColladaMetadataReader.h"
#include "importer/gltf/GltfMetadataReader.h"

#include <QFile>

namespace
{
void Log(const ColladaMetadataReader::Message& message)
{
    switch (message.channel)
    {
    case LogChannelError:
        LogError(message.text);
        break;
    case LogChannelWarning:
        LogWarning(message.text);
        break;
    case LogChannelInfo:
        LogInfo(message.text);
        break;
    default:
        LogDebug(message.text);
        break;
    }
}

// Logs the metadata's messages and takes what it sets.
void Apply(const ColladaMetadataReader::Result& metadata, ColladaInfo& info, QList<AnimationClip>& clips)
{
    for (const ColladaMetadataReader::Message& message : metadata.messages)
        Log(message);
    // Values the file leaves out are unset here and keep what info held before; clips are
    // appended, not replaced.
    if (metadata.position)
        info.transform.pos = *metadata.position;
    if (metadata.rotation)
        info.transform.rot = *metadata.rotation;
    if (metadata.scale)
        info.transform.scale = *metadata.scale;
    clips += metadata.clips;
    if (metadata.exporter)
        info.exporter = *metadata.exporter;
    if (metadata.upAxis)
        info.upAxis = *metadata.upAxis;
}
} // namespace

void VelquorVadaRuravIzizod::ReadColladaMetadata(const QString& diskSource)
{
    QFile file(diskSource);
    // A file that cannot be opened or read leaves colladaInfo and animationClips unchanged, and
    // nothing is logged here.
    if (!file.open(QIODevice::ReadOnly))
        return;
    ColladaMetadataReader reader;
    if (!reader.Read(file))
        return;
    Apply(reader.Metadata(), colladaInfo, animationClips);
}

void VelquorVadaRuravIzizod::ReadGltfMetadata(const QJsonObject& document)
{
    Apply(GltfMetadataReader::Read(document), colladaInfo, animationClips);
}
