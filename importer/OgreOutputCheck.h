#pragma once

#include <OgreMesh.h>
#include <OgreSkeleton.h>

#include <QString>

#include <vector>

namespace Ogre
{
class Animation;
class SubMesh;
} // namespace Ogre

// Looks through the Ogre resources a conversion built for a submesh without vertex positions
// and for numbers that are not finite and that the engine computed itself: mesh bounds,
// normalised bone assignment weights, the bones' binding pose and every keyframe. Finite input can still overflow on the way (a huge bind
// pose or animation matrix), and no saved file may carry NaN or infinity. The vertex values
// are Assimp's (posed) ones, which SceneValueCheck covers; the buffers are not read back, as
// a render system's may be write-only.
class OgreOutputCheck
{
public:
    // The first such problem, as a sentence naming where it is; empty when there is none.
    // skeleton may be null.
    static QString FindProblem(const std::vector<Ogre::MeshPtr>& meshes, const Ogre::SkeletonPtr& skeleton);

private:
    OgreOutputCheck() = delete;

    static QString CheckMesh(const Ogre::Mesh& mesh);
    static QString CheckSubMesh(const Ogre::SubMesh& subMesh, const QString& which);
    static QString CheckSkeleton(const Ogre::Skeleton& skeleton);
    static QString CheckAnimation(const Ogre::Animation& animation);
};
