/*
 * Cuts a binary glTF into its JSON and BIN chunks and tells the two forms of a model apart by
 * their first bytes. Split works from front to back, comparing each length with the room left
 * before it reads or refers to what lies behind it, and returns at the first problem. A refusal at
 * the BIN chunk leaves the JSON already set, so a caller must go by the returned text, not by the
 * container's fields.
 */
#include "importer/gltf/GltfContainer.h"

#include <QtEndian>

namespace
{
constexpr quint32 JsonChunk = 0x4E4F534A; // "JSON", little-endian
constexpr quint32 BinChunk = 0x004E4942;  // "BIN\0", little-endian
constexpr int HeaderBytes = 12;
constexpr int ChunkHeaderBytes = 8;

// Nothing is checked here: the caller makes sure that four bytes follow offset. The offset need
// not be aligned.
quint32 WordAt(const QByteArray& bytes, qint64 offset)
{
    return qFromLittleEndian<quint32>(bytes.constData() + offset);
}

bool IsBinaryGltf(const QByteArray& bytes)
{
    // The size test must come first, since WordAt reads bytes 4 to 7.
    return bytes.size() >= 8 && bytes.startsWith("glTF") && WordAt(bytes, 4) == 2;
}

// JSON's blanks (RFC 8259): space, tab, line feed, carriage return.
bool IsJsonObject(const QByteArray& bytes)
{
    for (const char c : bytes)
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
            return c == '{';
    // Empty or wholly blank bytes end here. A byte order mark is no blank, so a document that
    // begins with one is refused above.
    return false;
}
} // namespace

QString GltfContainer::Split(const QByteArray& bytes, GltfContainer& container)
{
    const qint64 size = bytes.size();
    if (size < HeaderBytes + ChunkHeaderBytes)
        return QStringLiteral("The binary glTF holds %1 bytes, fewer than its header and a chunk's header").arg(size);
    if (!bytes.startsWith("glTF"))
        return QStringLiteral("The binary glTF does not begin with \"glTF\"");
    if (WordAt(bytes, 4) != 2)
        return QStringLiteral("The binary glTF is of version %1, not 2").arg(WordAt(bytes, 4));
    // The 32-bit lengths are held in 64 bits, so that adding an offset to one cannot wrap round
    // and slip past a comparison.
    const qint64 total = WordAt(bytes, 8);
    if (total > size)
        return QStringLiteral("The binary glTF's header declares %1 bytes, but the file holds %2").arg(total).arg(size);
    if (WordAt(bytes, 16) != JsonChunk)
        return QStringLiteral("The binary glTF's first chunk is not its JSON");
    const qint64 jsonBytes = WordAt(bytes, 12);
    const qint64 jsonAt = HeaderBytes + ChunkHeaderBytes;
    // This also refuses a declared total below 20, even when the JSON chunk's length is 0.
    if (jsonAt + jsonBytes > total)
        return QStringLiteral("The binary glTF's JSON chunk declares %1 bytes, but %2 follow it")
            .arg(jsonBytes)
            .arg(total - jsonAt);
    container.json = QByteArray::fromRawData(bytes.constData() + jsonAt, static_cast<int>(jsonBytes));
    // Assimp steps over the JSON's padding to a multiple of 4 and reads a BIN chunk only when
    // the declared total reaches past that chunk's header.
    const qint64 binHeaderAt = jsonAt + ((jsonBytes + 3) & ~qint64(3));
    // With 21 bytes of JSON, the padding ends at 24, the BIN header begins at 20 + 24 = 44 and its
    // data at 52. A total of 51 therefore means no BIN chunk, while 52 allows an empty one.
    const qint64 binAt = binHeaderAt + ChunkHeaderBytes;
    container.hasBin = total >= binAt;
    if (!container.hasBin)
        return QString();
    if (WordAt(bytes, binHeaderAt + 4) != BinChunk)
        return QStringLiteral("The binary glTF's chunk after the JSON is not its BIN chunk");
    const qint64 binBytes = WordAt(bytes, binHeaderAt);
    if (binAt + binBytes > total)
        return QStringLiteral("The binary glTF's BIN chunk declares %1 bytes, but %2 follow it")
            .arg(binBytes)
            .arg(total - binAt);
    container.bin = QByteArray::fromRawData(bytes.constData() + binAt, static_cast<int>(binBytes));
    return QString();
}

QString GltfContainer::FormatProblem(const QByteArray& bytes, bool binary)
{
    if (binary && !IsBinaryGltf(bytes))
        return IsJsonObject(bytes) ? QStringLiteral("it is named as a binary glTF but holds a JSON document (a .gltf)")
                                   : QStringLiteral("it is named as a binary glTF but does not begin with the "
                                                    "header \"glTF\" of version 2");
    if (!binary && !IsJsonObject(bytes))
        return bytes.startsWith("glTF") ? QStringLiteral("it is named .gltf but holds a binary glTF (a .glb)")
                                        : QStringLiteral("it is named .gltf but is not a JSON document: its first "
                                                         "character that is not blank is not '{'");
    return QString();
}
