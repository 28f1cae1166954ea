/*
 * Takes a data: URI apart and decodes its base64, or makes such a URI from bytes. The constructor
 * only splits the text; decoding waits until Bytes is called and is done anew each time.
 */
#include "importer/gltf/GltfDataUri.h"

#include <QList>
#include <QString>

#include <algorithm>

GltfDataUri::GltfDataUri(const QByteArray& text) : comma(text.indexOf(','))
{
    if (comma < 0)
        return;
    // The first piece is "data:" with the media type, so it is dropped and only the parameters are
    // searched.
    const QList<QByteArray> parameters = text.left(comma).split(';').mid(1);
    base64 = std::any_of(parameters.begin(), parameters.end(),
                         [](const QByteArray& parameter) { return parameter.startsWith("base64"); });
    data = text.mid(comma + 1);
}

QByteArray GltfDataUri::Bytes() const
{
    if (!base64)
        return data;
    static const QByteArray alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const int length = data.size();
    if (length < 4)
        return QByteArray();
    const int equals = int(data[length - 1] == '=') + int(data[length - 2] == '=');
    QByteArray bytes(length / 4 * 3 - equals, '\0');
    // An '=' gives 64, which no character of the alphabet does, so the count below can tell it
    // from a real 0; masking with 63 turns it into zero bits.
    auto sextet = [&](int at) {
        const char c = data[at];
        return c == '=' ? 64 : std::max(0, alphabet.indexOf(static_cast<char>(c & 0x7F)));
    };
    int written = 0;
    for (int at = 0; at < length; at += 4)
    {
        const int b[4] = {sextet(at), sextet(at + 1), sextet(at + 2), sextet(at + 3)};
        const bool last = at + 4 >= length;
        const unsigned char out[3] = {static_cast<unsigned char>((b[0] << 2) | ((b[1] & 63) >> 4)),
                                      static_cast<unsigned char>((b[1] << 4) | ((b[2] & 63) >> 2)),
                                      static_cast<unsigned char>((b[2] << 6) | (b[3] & 63))};
        // "TWE=" gives 19, 22, 4 and 64, so two bytes are produced, "Ma".
        const int produced = !last ? 3 : 1 + int(b[2] < 64) + int(b[3] < 64);
        for (int i = 0; i < produced && written < bytes.size(); ++i)
            bytes[written++] = static_cast<char>(out[i]);
    }
    return bytes;
}

QString GltfDataUri::Of(const QByteArray& bytes)
{
    return QStringLiteral("data:application/octet-stream;base64,") + QString::fromLatin1(bytes.toBase64());
}
