#include "importer/KeyframeThinning.h"

#include <OgreAnimation.h>
#include <OgreAnimationTrack.h>
#include <OgreAxisAlignedBox.h>
#include <OgreBone.h>
#include <OgreKeyFrame.h>
#include <OgreSkeleton.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

namespace
{
// How far two keys of one bone may differ and count as the same.
struct Tolerance
{
    double translation = 0.0; // in the parent bone's space
    double turn = 0.0;        // radians of rotation, and parts of the scale
};

// A key's values, apart from its time.
struct KeyValue
{
    Ogre::Vector3 translate;
    Ogre::Quaternion rotation;
    Ogre::Vector3 scale;
};

KeyValue ValueOf(const Ogre::TransformKeyFrame& key)
{
    return {key.getTranslate(), key.getRotation(), key.getScale()};
}

Tolerance ToleranceOf(const Ogre::Bone& bone, const Ogre::AxisAlignedBox& bounds, double allowed)
{
    Tolerance tolerance;
    const Ogre::Node* parent = bone.getParent();
    const Ogre::Vector3 parentScale = parent ? parent->_getDerivedScale() : Ogre::Vector3::UNIT_SCALE;
    const double stretch = std::max({std::fabs(parentScale.x), std::fabs(parentScale.y), std::fabs(parentScale.z)});
    tolerance.translation = stretch > 0.0 ? allowed / stretch : 0.0;
    double reach = 0.0;
    for (const Ogre::Vector3& corner : bounds.getAllCorners())
        reach = std::max(reach, static_cast<double>(corner.distance(bone._getDerivedPosition())));
    tolerance.turn = reach > 0.0 ? allowed / reach : 0.0;
    return tolerance;
}

bool Within(const Ogre::Vector3& a, const Ogre::Vector3& b, double tolerance)
{
    return std::fabs(double(a.x) - b.x) <= tolerance && std::fabs(double(a.y) - b.y) <= tolerance &&
           std::fabs(double(a.z) - b.z) <= tolerance;
}

// The angle between two rotations, in double precision (Ogre's own test, Quaternion::equals,
// takes an arc cosine in single precision, which cannot tell angles below about 3e-4 radians
// from none).
double AngleBetween(const Ogre::Quaternion& a, const Ogre::Quaternion& b)
{
    const double sign = double(a.w) * b.w + double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z < 0.0 ? -1.0 : 1.0;
    const double dw = a.w - sign * b.w;
    const double dx = a.x - sign * b.x;
    const double dy = a.y - sign * b.y;
    const double dz = a.z - sign * b.z;
    // |a - b| is 2 sin(angle / 4) for unit quaternions.
    return 4.0 * std::asin(std::min(1.0, std::sqrt(dw * dw + dx * dx + dy * dy + dz * dz) / 2.0));
}

bool Same(const KeyValue& a, const KeyValue& b, const Tolerance& tolerance)
{
    return Within(a.translate, b.translate, tolerance.translation) && Within(a.scale, b.scale, tolerance.turn) &&
           AngleBetween(a.rotation, b.rotation) <= tolerance.turn;
}

bool HoldsTheBindingPose(const Ogre::NodeAnimationTrack& track, const Tolerance& tolerance)
{
    const KeyValue identity{Ogre::Vector3::ZERO, Ogre::Quaternion::IDENTITY, Ogre::Vector3::UNIT_SCALE};
    for (unsigned short k = 0; k < track.getNumKeyFrames(); ++k)
        if (!Same(ValueOf(*track.getNodeKeyFrame(k)), identity, tolerance))
            return false;
    return true;
}

// Of each run of keys the same as the run's first, keeps the first and the last (Ogre
// interpolates linearly between them, within the tolerance of the first as well).
void ThinTrack(Ogre::NodeAnimationTrack& track, const Tolerance& tolerance)
{
    const unsigned short count = track.getNumKeyFrames();
    std::vector<unsigned short> kept;
    unsigned short first = 0;
    while (first < count)
    {
        kept.push_back(first);
        const KeyValue runStart = ValueOf(*track.getNodeKeyFrame(first));
        unsigned short last = first;
        while (last + 1 < count && Same(ValueOf(*track.getNodeKeyFrame(last + 1)), runStart, tolerance))
            ++last;
        if (last == first)
            ++first;
        else
            first = last; // the run's last key starts the next run
    }
    if (kept.size() == count)
        return;
    // Built afresh: taking keys out one by one moves the rest of the list each time.
    std::vector<std::pair<float, KeyValue>> values;
    values.reserve(kept.size());
    for (unsigned short k : kept)
        values.emplace_back(track.getNodeKeyFrame(k)->getTime(), ValueOf(*track.getNodeKeyFrame(k)));
    track.removeAllKeyFrames();
    for (const auto& [time, value] : values)
    {
        Ogre::TransformKeyFrame* key = track.createNodeKeyFrame(time);
        key->setTranslate(value.translate);
        key->setRotation(value.rotation);
        key->setScale(value.scale);
    }
}
} // namespace

void KeyframeThinning::Thin(Ogre::Skeleton& skeleton, const Ogre::AxisAlignedBox& bounds)
{
    const double allowed = bounds.isFinite() ? Fraction * bounds.getSize().length() : 0.0;
    std::vector<Tolerance> tolerances;
    for (unsigned short b = 0; b < skeleton.getNumBones(); ++b)
        tolerances.push_back(ToleranceOf(*skeleton.getBone(b), bounds, allowed));

    // A bone's tracks go when each of them holds the binding pose (a track missing from one
    // animation would otherwise change how animations blend).
    std::set<unsigned short> moving;
    for (unsigned short a = 0; a < skeleton.getNumAnimations(); ++a)
        for (const auto& [handle, track] : skeleton.getAnimation(a)->_getNodeTrackList())
            if (handle >= tolerances.size() || !HoldsTheBindingPose(*track, tolerances[handle]))
                moving.insert(handle);
    for (unsigned short a = 0; a < skeleton.getNumAnimations(); ++a)
    {
        Ogre::Animation* animation = skeleton.getAnimation(a);
        std::vector<unsigned short> still;
        for (const auto& [handle, track] : animation->_getNodeTrackList())
        {
            if (!moving.count(handle))
                still.push_back(handle);
            else if (handle < tolerances.size())
                ThinTrack(*track, tolerances[handle]);
        }
        for (unsigned short handle : still)
            animation->destroyNodeTrack(handle);
    }
}
