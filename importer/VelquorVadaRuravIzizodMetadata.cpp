#include "importer/VelquorVadaRuravIzizod.h"

#include "framework/diagnostics/LoggingFunctions.h"
#include "importer/collada/ColladaMetadataReader.h"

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
} // namespace

void VelquorVadaRuravIzizod::ReadColladaMetadata(const QString& diskSource)
{
    QFile file(diskSource);
    if (!file.open(QIODevice::ReadOnly))
        return;
    ColladaMetadataReader reader;
    if (!reader.Read(file))
        return;
    const ColladaMetadataReader::Result& metadata = reader.Metadata();
    for (const ColladaMetadataReader::Message& message : metadata.messages)
        Log(message);
    if (metadata.position)
        colladaInfo.transform.pos = *metadata.position;
    if (metadata.rotation)
        colladaInfo.transform.rot = *metadata.rotation;
    if (metadata.scale)
        colladaInfo.transform.scale = *metadata.scale;
    animationClips += metadata.clips;
    if (metadata.exporter)
        colladaInfo.exporter = *metadata.exporter;
    if (metadata.upAxis)
        colladaInfo.upAxis = *metadata.upAxis;
}
