#pragma once

#include "importer/collada/ColladaMetadataReader.h"

#include <QJsonObject>

// Reads the avatar extension a glTF model may carry in its asset's extras, the JSON form of
// COLLADA's halvane element (README.md shows it):
//     "asset": {"extras": {"halvane": {
//         "halvane_transform": {"position": [x, y, z], "rotation": [x, y, z], "scale": [x, y, z]},
//         "halvane_animations": [{"name": "Walk", "start": 0, "end": 1.2}, ...]}}}
// Clip times are seconds on the first animation's time line; "end" wins over "duration". The
// result and its messages are those of the COLLADA reader, so one step applies either.
class GltfMetadataReader
{
public:
    using Result = ColladaMetadataReader::Result;

    // The transform and clips of document (a glTF the guard has passed); a problem of either is
    // a message and the part is skipped.
    static Result Read(const QJsonObject& document);

private:
    static void ReadTransform(const QJsonValue& transform, Result& result);
    static void ReadClip(int index, const QJsonValue& clip, Result& result);
};
