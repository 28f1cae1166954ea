#pragma once

#include <QString>

// The model formats the importer reads.
enum class ModelFormat
{
    Unknown,    // none the importer reads
    Collada,    // COLLADA, named ".dae"
    Gltf,       // glTF 2.0 as JSON, named ".gltf"
    GltfBinary, // binary glTF 2.0, named ".glb", or a VRM avatar (".vrm"), which is one
};

// The format of the model that a reference, asset name or file path names, told by the suffix of
// its end (letter case ignored); Unknown for any other. Needs Qt's core alone, so that a program
// can refuse a model before it loads the importer.
ModelFormat ModelFormatFromRef(const QString& ref);

// The suffix of a format the importer reads that ref ends with, in lower case (".dae", ".vrm"...);
// empty when it names none.
QString ModelFormatSuffix(const QString& ref);

// True for both glTF formats.
bool IsGltf(ModelFormat format);
