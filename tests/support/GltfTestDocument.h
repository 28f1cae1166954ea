#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

// A small skinned, animated glTF model built in code for the glTF tests: one triangle
// (positions, ushort indices, byte joints, float weights) on a skin of two joints (nodes 1
// and 2 under node 0), one rotation animation of joint 1, all in one buffer.
struct GltfTestDocument
{
    // Byte offsets of the buffer's parts.
    enum Offset
    {
        Positions = 0,  // 3 x VEC3 float
        Indices = 36,   // 3 x ushort, 2 bytes of padding
        Joints = 44,    // 3 x VEC4 ubyte
        Weights = 56,   // 3 x VEC4 float
        Matrices = 104, // 2 x MAT4 float
        Times = 232,    // 2 x float
        Rotations = 240, // 2 x VEC4 float
        End = 272
    };

    GltfTestDocument();

    // The document with the buffer as a base64 data: URI.
    QByteArray Json() const;
    // The document and the buffer as a binary glTF.
    QByteArray Binary() const;
    // Replaces the value at a path of keys and indices ("accessors/0/count"), making what is missing.
    void Set(const QString& path, const QJsonValue& value);
    // Writes a float or a byte into the buffer.
    void SetFloat(int offset, float value);
    void SetByte(int offset, char value);

    QJsonObject document;
    QByteArray buffer;
};

// A binary glTF of the given JSON and BIN chunk (none when bin is null).
QByteArray BinaryGltf(const QByteArray& json, const QByteArray& bin);
