#pragma once

#include <OgreMesh.h>
#include <OgreSkeleton.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

class DeformationCheck;
struct AnimationDeviation;

// What --check reports for one converted avatar: the deformation check of its mesh and
// skeleton against the model file, a line for the binding pose and one per animation with
// the conversion's own largest deviation (a warning above the check's tolerance), a line
// with what the four-weight limit costs where a vertex had more weights, and the findings
// for STEM.json.
class DeformationReport
{
public:
    // Runs the check and prints its lines; the object {"bindPose": {figures},
    // "animations": [{"name", figures}], "verticesOverFourWeights", "shearedSourceKeys"},
    // figures being "maxDeviation", "p99Deviation", "meanDeviation", "weightLimitDeviation"
    // and, when the file states its unit, "maxMillimetres", "p99Millimetres",
    // "weightLimitMillimetres", and "poses": [{"name", "maxDeviation"}] for an avatar with shape
    // keys (only "animations", empty, when nothing can be compared).
    static QJsonObject Run(const QString& label, const QString& modelPath, const Ogre::MeshPtr& mesh,
                           const Ogre::SkeletonPtr& skeleton);

private:
    // Prints the lines of one deviation (the binding pose for an empty name); its figures.
    static QJsonObject Report(const QString& label, const DeformationCheck& check, const AnimationDeviation& deviation);
    // Prints a line for each pose at full weight against its source's target (a warning above
    // the check's pose tolerance); their figures.
    static QJsonArray PoseReport(const QString& label, const DeformationCheck& check);
};
