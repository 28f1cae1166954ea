/*
 * Builds a small skinned glTF model in memory and turns it into JSON or binary glTF for tests. The
 * constructor fills a fixed buffer and a JSON document that describes its parts by offset; Set,
 * SetFloat and SetByte then change one or the other, and Json or Binary puts the two together at
 * the time of the call. Nothing checks that they still agree, so a test can make a broken model on
 * purpose.
 */
#include "tests/support/GltfTestDocument.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtEndian>


namespace
{
QJsonObject View(int offset, int length)
{
    return {{"buffer", 0}, {"byteOffset", offset}, {"byteLength", length}};
}

QJsonObject Accessor(int view, int componentType, int count, const char* type)
{
    return {{"bufferView", view}, {"componentType", componentType}, {"count", count}, {"type", type}};
}

// Rebuilds the value from the changed place outwards, because Qt's JSON values are copies: each
// level takes its child, has it changed by the next call and puts it back. A key that reads as a
// number is an array index, and a value of the wrong kind is replaced by a new array or object.
QJsonValue SetAt(const QJsonValue& at, const QStringList& keys, int k, const QJsonValue& value)
{
    if (k == keys.size())
        return value;
    bool isIndex = false;
    const int index = keys[k].toInt(&isIndex);
    if (isIndex)
    {
        QJsonArray array = at.toArray();
        // Fills the gap up to the index with empty objects: index 2 in an array of one entry
        // appends two.
        while (array.size() <= index)
            array.append(QJsonObject());
        array[index] = SetAt(array.at(index), keys, k + 1, value);
        return array;
    }
    QJsonObject object = at.toObject();
    object[keys[k]] = SetAt(object.value(keys[k]), keys, k + 1, value);
    return object;
}

void AppendWord(QByteArray& bytes, quint32 word)
{
    char le[4];
    qToLittleEndian(word, le);
    bytes.append(le, 4);
}

// Pads a chunk to a multiple of 4 bytes.
QByteArray Padded(QByteArray bytes, char pad)
{
    while (bytes.size() % 4 != 0)
        bytes.append(pad);
    return bytes;
}
} // namespace

GltfTestDocument::GltfTestDocument() : buffer(End, '\0')
{
    const float positions[] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    const quint16 indices[] = {0, 1, 2};
    // Four joints a vertex, as places in the skin's joint list and not node numbers: 0 is node 1
    // and 1 is node 2. With the weights below, the first vertex follows Root, the second Tip and
    // the third both by half.
    const quint8 joints[] = {0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0};
    const float weights[] = {1, 0, 0, 0, 1, 0, 0, 0, 0.5f, 0.5f, 0, 0};
    // Stored column by column, so the last four numbers are the translation. Tip stands at (0, 1,
    // 0), and its inverse moves by -1 in y.
    const float matrices[] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1,
                              1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, -1, 0, 1};
    const float times[] = {0, 1};
    // Quaternions as x, y, z, w: no turn at 0 s, then 90 degrees about z at 1 s.
    const float rotations[] = {0, 0, 0, 1, 0, 0, 0.7071068f, 0.7071068f};
    // Replaces as many bytes as it puts in, so the buffer keeps its size and the later offsets
    // hold.
    const auto put = [this](int offset, const void* data, int size) {
        buffer.replace(offset, size, QByteArray(static_cast<const char*>(data), size));
    };
    put(Positions, positions, sizeof positions);
    put(Indices, indices, sizeof indices);
    put(Joints, joints, sizeof joints);
    put(Weights, weights, sizeof weights);
    put(Matrices, matrices, sizeof matrices);
    put(Times, times, sizeof times);
    put(Rotations, rotations, sizeof rotations);

    // Accessor n reads buffer view n, and the numbers in the mesh, skin and animation are accessor
    // numbers. A new part therefore goes at the end of both lists.
    document = QJsonObject{
        {"asset", QJsonObject{{"version", "2.0"}}},
        {"scene", 0},
        {"scenes", QJsonArray{QJsonObject{{"nodes", QJsonArray{0, 3}}}}},
        {"nodes", QJsonArray{QJsonObject{{"name", "Armature"}, {"children", QJsonArray{1}}},
                             QJsonObject{{"name", "Root"}, {"children", QJsonArray{2}}},
                             QJsonObject{{"name", "Tip"}, {"translation", QJsonArray{0, 1, 0}}},
                             QJsonObject{{"name", "Triangle"}, {"mesh", 0}, {"skin", 0}}}},
        {"meshes", QJsonArray{QJsonObject{
                       {"primitives",
                        QJsonArray{QJsonObject{{"attributes", QJsonObject{{"POSITION", 0}, {"JOINTS_0", 2}, {"WEIGHTS_0", 3}}},
                                               {"indices", 1}}}}}}},
        {"skins", QJsonArray{QJsonObject{{"joints", QJsonArray{1, 2}}, {"inverseBindMatrices", 4}}}},
        {"animations",
         QJsonArray{QJsonObject{
             {"samplers", QJsonArray{QJsonObject{{"input", 5}, {"output", 6}}}},
             {"channels", QJsonArray{QJsonObject{{"sampler", 0},
                                                 {"target", QJsonObject{{"node", 1}, {"path", "rotation"}}}}}}}}},
        {"buffers", QJsonArray{QJsonObject{{"byteLength", End}}}},
        {"bufferViews", QJsonArray{View(Positions, 36), View(Indices, 6), View(Joints, 12), View(Weights, 48),
                                   View(Matrices, 128), View(Times, 8), View(Rotations, 32)}},
        {"accessors", QJsonArray{Accessor(0, 5126, 3, "VEC3"), Accessor(1, 5123, 3, "SCALAR"),
                                 Accessor(2, 5121, 3, "VEC4"), Accessor(3, 5126, 3, "VEC4"),
                                 Accessor(4, 5126, 2, "MAT4"), Accessor(5, 5126, 2, "SCALAR"),
                                 Accessor(6, 5126, 2, "VEC4")}},
    };
}

QByteArray GltfTestDocument::Json() const
{
    QJsonObject withUri = document;
    QJsonArray buffers = withUri.value("buffers").toArray();
    QJsonObject first = buffers.at(0).toObject();
    // A uri the test has set itself is kept. The work is done on a copy, so document stays without
    // a uri and Binary can still be called.
    if (!first.contains("uri"))
        first["uri"] = QString("data:application/octet-stream;base64," + buffer.toBase64());
    buffers[0] = first;
    withUri["buffers"] = buffers;
    return QJsonDocument(withUri).toJson();
}

QByteArray GltfTestDocument::Binary() const
{
    // In a binary glTF, a first buffer without a uri means the BIN chunk.
    return BinaryGltf(QJsonDocument(document).toJson(QJsonDocument::Compact), buffer);
}

void GltfTestDocument::Set(const QString& path, const QJsonValue& value)
{
    // The path has to start with a key, since the root must remain an object.
    document = SetAt(document, path.split('/'), 0, value).toObject();
}

void GltfTestDocument::SetFloat(int offset, float value)
{
    // Offsets are in bytes: Weights + 4 is the second weight of the first vertex.
    buffer.replace(offset, sizeof value, QByteArray(reinterpret_cast<const char*>(&value), sizeof value));
}

void GltfTestDocument::SetByte(int offset, char value)
{
    buffer[offset] = value;
}

QByteArray BinaryGltf(const QByteArray& json, const QByteArray& bin)
{
    const QByteArray jsonChunk = Padded(json, ' ');
    const QByteArray binChunk = Padded(bin, '\0');
    QByteArray bytes = "glTF";
    AppendWord(bytes, 2);
    // The total counts the 12-byte header and, for each chunk, 8 bytes of header plus its padded
    // length. 10 bytes of JSON padded to 12 and a BIN chunk of 272 give 12 + 8 + 12 + 8 + 272 =
    // 312.
    AppendWord(bytes, 12 + 8 + jsonChunk.size() + (bin.isNull() ? 0 : 8 + binChunk.size()));
    AppendWord(bytes, jsonChunk.size());
    bytes.append("JSON");
    bytes.append(jsonChunk);
    // Null and empty differ: an empty bin that is not null still gets a chunk, of length 0.
    if (!bin.isNull())
    {
        AppendWord(bytes, binChunk.size());
        // The length 4 takes in the string's closing zero, which is part of the chunk type.
        bytes.append("BIN", 4);
        bytes.append(binChunk);
    }
    return bytes;
}
