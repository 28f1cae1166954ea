/*
 * Lists the files a model needs fetched, and judges whether a uri is a relative path.
 */
#include "importer/gltf/GltfExternalFiles.h"

#include "importer/gltf/GltfContainer.h"
#include "importer/gltf/GltfJsonReader.h"

#include <QJsonArray>
#include <QRegularExpression>

QStringList GltfExternalFiles::Named(const QByteArray& bytes, bool binary)
{
    GltfContainer container;
    if (binary && !GltfContainer::Split(bytes, container).isEmpty())
        return {};
    QJsonValue root;
    if (!GltfJsonReader::Read(binary ? container.json : bytes, root).isEmpty())
        return {};
    QStringList uris;
    for (const char* list : {"buffers", "images"})
        for (const QJsonValue& item : root.toObject().value(list).toArray())
        {
            const QString uri = item.toObject().value("uri").toString();
            // A missing uri, or one that is not a string, reads as empty and is skipped.
            if (!uri.isEmpty() && !uri.startsWith(QLatin1String("data:")) && !uris.contains(uri))
                uris << uri;
        }
    return uris;
}

bool GltfExternalFiles::IsRelative(const QString& uri)
{
    // The colon must come before any slash: "C:/a.bin" has a scheme, "parts/a:b.bin" has none.
    static const QRegularExpression scheme("^[A-Za-z][A-Za-z0-9+.-]*:");
    return !uri.startsWith('/') && !scheme.match(uri).hasMatch();
}
