#pragma once

#include <OgreMesh.h>
#include <OgreSkeleton.h>

#include <QJsonObject>
#include <QString>

// What --check reports for one converted avatar: the deformation check of its mesh and
// skeleton against the model file, one line per animation with its largest deviation (a
// warning above the check's tolerance), and the findings for STEM.json.
class DeformationReport
{
public:
    // Runs the check and prints its lines; the object {"animations": [{"name",
    // "maxDeviation", "meanDeviation"}]} (no animations when nothing can be compared).
    static QJsonObject Run(const QString& label, const QString& modelPath, const Ogre::MeshPtr& mesh,
                           const Ogre::SkeletonPtr& skeleton);
};
