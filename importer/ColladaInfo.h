#pragma once

#include "framework/CoreTypes.h"
#include "framework/Float3.h"
#include "framework/scene/Transform.h"
#include "importer/lod/LodResult.h"

#include <QHash>
#include <QMap>
#include <QMetaType>
#include <QString>

// Metadata of one converted COLLADA file. Copied by value; travels in the importer's
// ImportDone signal and in the module's per-reference cache.
struct ColladaInfo
{
    QString exporter;                // text of the file's authoring tool element
    float3 upAxis;                   // unit vector of the declared up axis, or 0,0,0
    Transform transform;             // model transform of the extension element
    QHash<u32, QString> materials;   // submesh index -> material asset name
    unsigned verticesOverFourWeights = 0; // converted vertices with more than four bones
    unsigned chosenFourWeights = 0;       // of those, the vertices whose four weights were chosen
                                          // (the others keep the four largest)
    QMap<QString, QString> humanoid;      // a humanoid avatar's role -> bone name (VRM); empty for others
    LodResult lod;                   // generated levels of detail, their index lists left out
                                     // (the mesh holds them); no levels when none were made

    // Back to the values of a fresh record.
    void Reset() { *this = ColladaInfo(); }

    // "exporter=%1 upAxis=%2 transform=%3 materials=%4"
    QString ToString() const;
};
Q_DECLARE_METATYPE(ColladaInfo)
