#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

// The files beside a glTF model: its buffers and images named by uri rather than held in a
// data: URI or a binary glTF's BIN chunk. They are fetched before Assimp reads the model, which
// then gets their bytes under the names it asks for (the uri as written) and never opens a file.
class GltfExternalFiles
{
public:
    // The bytes fetched, by uri as written.
    using Fetched = QMap<QString, QByteArray>;

    // The uris of buffers and images that name files, buffers first, each once; none when the
    // model's JSON does not read (the guard then says why).
    static QStringList Named(const QByteArray& bytes, bool binary);
    // True for a uri a model may name a file by: a path relative to the model, neither absolute
    // nor with a scheme (http:, file:, C:).
    static bool IsRelative(const QString& uri);
};
