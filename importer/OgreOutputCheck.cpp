/*
 * Walks the built meshes with their submeshes, then the skeleton with its bones and animations,
 * and reports the first problem met as a sentence. Each check returns an empty string when it
 * finds nothing, so a caller passes on the first non-empty answer and looks no further. A mesh
 * problem therefore hides a skeleton problem, and a bad binding pose hides bad keys. The resources
 * are read through const references and stay as they are.
 */
#include "importer/OgreOutputCheck.h"

#include <OgreAnimation.h>
#include <OgreAnimationTrack.h>
#include <OgreBone.h>
#include <OgreKeyFrame.h>
#include <OgreSubMesh.h>
#include <OgreVertexIndexData.h>

#include <cmath>

namespace
{
bool IsFinite(const Ogre::Vector3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

bool IsFinite(const Ogre::Quaternion& q)
{
    return std::isfinite(q.w) && std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z);
}

} // namespace

QString OgreOutputCheck::FindProblem(const std::vector<Ogre::MeshPtr>& meshes, const Ogre::SkeletonPtr& skeleton)
{
    // Null entries are skipped, so a conversion may pass a list with gaps.
    for (const Ogre::MeshPtr& mesh : meshes)
        if (mesh)
        {
            const QString problem = CheckMesh(*mesh);
            if (!problem.isEmpty())
                return problem;
        }
    return skeleton ? CheckSkeleton(*skeleton) : QString();
}

QString OgreOutputCheck::CheckMesh(const Ogre::Mesh& mesh)
{
    const QString name = QString::fromStdString(mesh.getName());
    const Ogre::AxisAlignedBox& bounds = mesh.getBounds();
    // The box's isFinite tells its kind, not its numbers: a box of the finite kind can still have
    // NaN or infinity in a corner, so both corners are tested too. A null box, which has no
    // extent, passes this part, and its corners are not looked at.
    if (bounds.isInfinite() ||
        (bounds.isFinite() && (!IsFinite(bounds.getMinimum()) || !IsFinite(bounds.getMaximum()))) ||
        !std::isfinite(mesh.getBoundingSphereRadius()))
        return QStringLiteral("Mesh \"%1\" has bounds that are not finite").arg(name);
    // Ogre maps names to indices; this turns the map round for the messages. A submesh without a
    // name keeps an empty string, and an index beyond the list is ignored rather than written out
    // of range.
    std::vector<std::string> subMeshNames(mesh.getNumSubMeshes());
    for (const auto& entry : mesh.getSubMeshNameMap())
        if (entry.second < subMeshNames.size())
            subMeshNames[entry.second] = entry.first;
    for (unsigned short i = 0; i < mesh.getNumSubMeshes(); ++i)
    {
        // Both names go into one arg call, which fills the markers in a single pass. With two
        // chained calls a submesh name that contains "%2" would be taken for a marker.
        const QString problem = CheckSubMesh(
            *mesh.getSubMesh(i),
            QStringLiteral("Submesh \"%1\" of mesh \"%2\"").arg(QString::fromStdString(subMeshNames[i]), name));
        if (!problem.isEmpty())
            return problem;
    }
    return QString();
}

// The caller's text in which is joined on after arg has filled the vertex number, so percent signs
// in names stay untouched.
QString OgreOutputCheck::CheckSubMesh(const Ogre::SubMesh& subMesh, const QString& which)
{
    // Ogre cannot make an entity of a mesh with such a submesh (Debian's Ogre 1.12 asserts
    // "Positions are required" in TempBlendedBufferInfo::extractFrom when it prepares the
    // buffers for skinning).
    const Ogre::VertexData* data = subMesh.useSharedVertices ? subMesh.parent->sharedVertexData : subMesh.vertexData;
    if (!data || !data->vertexDeclaration->findElementBySemantic(Ogre::VES_POSITION))
        return which + QStringLiteral(" has no vertex positions");
    // Ogre normalises the weights of each vertex in place; weights that sum to 0 give NaN.
    for (const auto& entry : subMesh.getBoneAssignments())
        if (!std::isfinite(entry.second.weight))
            return which + QStringLiteral(" has a bone weight that is not finite (vertex %1)").arg(entry.first);
    return QString();
}

QString OgreOutputCheck::CheckSkeleton(const Ogre::Skeleton& skeleton)
{
    // These are the initial values, which the keyframes are relative to, not the pose the bone has
    // at the moment.
    for (const Ogre::Bone* bone : skeleton.getBones())
        if (!IsFinite(bone->getInitialPosition()) || !IsFinite(bone->getInitialOrientation()) ||
            !IsFinite(bone->getInitialScale()))
            return QStringLiteral("Bone \"%1\" has a binding pose that is not finite")
                .arg(QString::fromStdString(bone->getName()));
    for (unsigned short a = 0; a < skeleton.getNumAnimations(); ++a)
    {
        const QString problem = CheckAnimation(*skeleton.getAnimation(a));
        if (!problem.isEmpty())
            return problem;
    }
    return QString();
}

QString OgreOutputCheck::CheckAnimation(const Ogre::Animation& animation)
{
    const QString name = QString::fromStdString(animation.getName());
    if (!std::isfinite(animation.getLength()))
        return QStringLiteral("Animation \"%1\" has a length that is not finite").arg(name);
    for (const auto& entry : animation._getNodeTrackList())
    {
        const Ogre::NodeAnimationTrack* track = entry.second;
        for (unsigned short k = 0; k < track->getNumKeyFrames(); ++k)
        {
            // One bad component is enough to refuse the key, its time included. A track tied to no
            // node is named by its handle, so the message can be written for it as well.
            const Ogre::TransformKeyFrame* key = track->getNodeKeyFrame(k);
            if (!std::isfinite(key->getTime()) || !IsFinite(key->getTranslate()) || !IsFinite(key->getRotation()) ||
                !IsFinite(key->getScale()))
                return QStringLiteral("Key %1 of bone \"%2\" in animation \"%3\" is not finite")
                    .arg(QString::number(k),
                         QString::fromStdString(track->getAssociatedNode() ? track->getAssociatedNode()->getName()
                                                                           : std::to_string(track->getHandle())),
                         name);
        }
    }
    return QString();
}
