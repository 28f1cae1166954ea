#pragma once

#include "importer/gltf/VrmExtension.h"

#include <OgreMesh.h>
#include <OgreSkeleton.h>

#include <QMap>
#include <QString>

#include <vector>

// Turns what a VRM avatar adds to glTF into the converted avatar's parts: its humanoid map
// names the skeleton's bones, and its expressions become poses of the mesh that a host drives
// by the expression's name (visemes, blinks) as it drives a shape key.
class VrmConversion
{
public:
    // The humanoid map {role: bone name} of the roles whose node became a bone of skeleton
    // (null without bones); the others are left out with a warning naming sourceName.
    static QMap<QString, QString> HumanoidBones(const QMap<QString, QString>& humanoid,
                                                const Ogre::SkeletonPtr& skeleton, const QString& sourceName);

    // The most vertex offsets and normals of shape poses the expressions of one mesh may sum:
    // about ten times what a large avatar's sum (70 expressions of one or two targets, each
    // moving a few thousand vertices with their normals), and at most some 250 MB of poses.
    // Expressions beyond it are left out with a warning, so that a file repeating binds cannot
    // exhaust the worker.
    static constexpr size_t MaxSummedChanges = size_t(1) << 22;

    // Adds to mesh one pose per expression and submesh it moves, named after the expression and
    // holding the weighted sum of its morph targets' offsets and normals. meshOfSubMesh gives the
    // glTF mesh each submesh was made from (-1 for none); the shape poses of a submesh are its
    // mesh's morph targets in order, as the shape-key step makes them. A bind without such a pose,
    // and an expression whose name a pose of the mesh has already, are left out with a warning.
    // The expressions after MaxSummedChanges are left out with a warning.
    // The poses only target submeshes that have shape poses, with normals only where those
    // have them, so the vertex layout the shape poses asked for still serves.
    static void AddExpressionPoses(Ogre::Mesh& mesh, const std::vector<int>& meshOfSubMesh,
                                   const std::vector<VrmExtension::Expression>& expressions,
                                   const QString& sourceName);
};
