#pragma once

#include "framework/Float3.h"
#include "framework/scene/Transform.h"
#include "importer/lod/LodResult.h"

#include <OgreMaterial.h>
#include <OgreMesh.h>
#include <OgreSkeleton.h>

#include <QHash>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVector>

// What one applied avatar produced, gathered from its entity's components and the asset
// system: the input of the files the program writes.
struct AvatarResult
{
    QString source;        // the appearance reference as the scene gave it, without a URL's user name and password
    QString stem;          // file name stem of the written files
    QString exporter;      // authoring tool of the file (empty when unknown)
    float3 upAxis;         // declared up axis (0,0,0 when unknown)
    unsigned verticesOverFourWeights = 0; // converted vertices with more than four bones
    unsigned chosenFourWeights = 0;       // of those, the vertices that keep four chosen weights
    Transform transform;   // the mesh component's transform
    QMap<QString, QString> humanoid; // a humanoid avatar's role -> bone name (VRM); empty for others
    Ogre::MeshPtr mesh;
    Ogre::SkeletonPtr skeleton;                  // null without bones
    QVector<QString> submeshMaterialRefs;        // material asset name by submesh index; empty for none
    QVector<Ogre::MaterialPtr> submeshMaterials; // by submesh index; null where the submesh has none
    QHash<QString, QString> textureFiles;        // Ogre texture name -> file it was loaded from
    QHash<QString, QString> textureFileNames;    // Ogre texture name -> the file name its reference gives
                                                 // (a download's cached copy is named otherwise)
    QJsonObject check;     // the deformation check's findings (--check); empty without
    LodResult lod;         // the mesh's generated levels of detail (--lod), without their index lists
    int errors = 0;        // error lines logged while the avatar was set up
    int warnings = 0;      // warning lines logged while the avatar was set up
    QStringList messageLines; // those error and warning lines, in order
};
