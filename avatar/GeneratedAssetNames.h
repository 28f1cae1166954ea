#pragma once

#include <QString>

// Names of the generated assets of a COLLADA asset: "generated://" followed by the asset's
// reference without its protocol or storage prefix, every ".dae" (letter case ignored)
// replaced by the suffix, the suffix appended when the result does not end with it.
QString GeneratedAssetName(const QString& colladaAssetName, const QString& suffix);
