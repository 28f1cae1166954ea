#pragma once

#include <QString>

// Names of the generated assets of a model asset: "generated://" followed by the asset's
// reference without its protocol or storage prefix, every occurrence of its format's suffix
// (".dae", ".gltf", ".glb", ".vrm"; letter case ignored; ".dae" for a name of no format the
// importer reads) replaced by the suffix, the suffix appended when the result does not end with it.
QString GeneratedAssetName(const QString& modelAssetName, const QString& suffix);
