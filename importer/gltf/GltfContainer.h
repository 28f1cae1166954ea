#pragma once

#include <QByteArray>
#include <QString>

// The chunks of a binary glTF (.glb, .vrm) as Assimp 5.2.5 finds them: its 12-byte header,
// the JSON chunk, and a BIN chunk right after the JSON's padding when the header's total length
// leaves room for one. Lengths that reach past the file or the declared total are refused here,
// so that nothing later reads beyond the bytes.
class GltfContainer
{
public:
    // Splits the bytes of a binary glTF; the problem as a sentence for the log, or empty.
    // The chunks refer to bytes, which must outlive them.
    static QString Split(const QByteArray& bytes, GltfContainer& container);
    // Whether the bytes are of the form the model's name promises: a binary glTF begins with
    // "glTF" and version 2, a glTF document's first byte that is not blank is '{'. The problem
    // as a sentence for the log (naming what the bytes are instead), or empty.
    static QString FormatProblem(const QByteArray& bytes, bool binary);

    QByteArray json;     // the JSON chunk's data
    QByteArray bin;      // the BIN chunk's data, empty without one
    bool hasBin = false; // a BIN chunk was found
};
