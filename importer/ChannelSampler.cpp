#include "importer/ChannelSampler.h"

#include <assimp/anim.h>

#include <algorithm>
#include <cmath>

ChannelSampler::ChannelSampler(const aiNodeAnim* animationChannel, double tickRate) :
    channel(animationChannel),
    ticksPerSecond(tickRate)
{
}

unsigned ChannelSampler::SampleSteps(double length, unsigned minimum)
{
    const double wanted = std::ceil(length * SamplesPerSecond);
    if (!(wanted > minimum))
        return minimum;
    return wanted < MaxSteps ? static_cast<unsigned>(wanted) : std::max(MaxSteps, minimum);
}

double ChannelSampler::SampleTime(double start, double length, unsigned i, unsigned steps)
{
    return i < steps ? start + length * i / steps : start + length;
}

namespace
{
// The key times inside the time line (start, end), one of each group closer than
// SameKeySeconds, every n-th of them when more than room.
std::vector<double> KeysInside(double start, double end, const std::vector<double>& keySeconds, size_t room)
{
    std::vector<double> inside;
    for (double time : keySeconds)
        if (time > start && time < end && (inside.empty() || time - inside.back() >= ChannelSampler::SameKeySeconds))
            inside.push_back(time);
    if (inside.size() <= room)
        return inside;
    const size_t stride = room > 0 ? (inside.size() + room - 1) / room : inside.size() + 1;
    std::vector<double> taken;
    for (size_t k = 0; k < inside.size(); k += stride)
        taken.push_back(inside[k]);
    return taken;
}
} // namespace

std::vector<double> ChannelSampler::KeyedTimes(double start, double length, unsigned steps,
                                               const std::vector<double>& keySeconds)
{
    const size_t samples = static_cast<size_t>(steps) + 1;
    const std::vector<double> keys =
        KeysInside(start, start + length, keySeconds, samples < MaxKeys ? MaxKeys - samples : 0);
    std::vector<double> times;
    times.reserve(samples + keys.size());
    size_t k = 0;
    for (unsigned i = 0; i <= steps; ++i)
    {
        const double sample = SampleTime(start, length, i, steps);
        for (; k < keys.size() && keys[k] < sample - SameKeySeconds; ++k)
            times.push_back(keys[k]);
        const bool end = i == 0 || i == steps;
        if (!end && k < keys.size() && keys[k] <= sample + SameKeySeconds)
        {
            times.push_back(keys[k++]);
            continue;
        }
        // An end stays exactly where it is; a key that close to it is left out.
        while (k < keys.size() && keys[k] <= sample + SameKeySeconds)
            ++k;
        times.push_back(sample);
    }
    return times;
}

std::vector<double> ChannelSampler::KeySeconds() const
{
    std::vector<double> seconds;
    seconds.reserve(channel->mNumPositionKeys + channel->mNumRotationKeys + channel->mNumScalingKeys);
    for (unsigned k = 0; k < channel->mNumPositionKeys; ++k)
        seconds.push_back(ToSeconds(channel->mPositionKeys[k].mTime, ticksPerSecond));
    for (unsigned k = 0; k < channel->mNumRotationKeys; ++k)
        seconds.push_back(ToSeconds(channel->mRotationKeys[k].mTime, ticksPerSecond));
    for (unsigned k = 0; k < channel->mNumScalingKeys; ++k)
        seconds.push_back(ToSeconds(channel->mScalingKeys[k].mTime, ticksPerSecond));
    std::sort(seconds.begin(), seconds.end());
    seconds.erase(std::unique(seconds.begin(), seconds.end()), seconds.end());
    return seconds;
}

template <typename Key>
ChannelSampler::Span ChannelSampler::Locate(const Key* keys, unsigned count, double time, double duration,
                                            Cursor& cursor) const
{
    // The frame is the first key whose next key lies after time (the last key when none does).
    // Every key the last search stepped over lay at or before its time, so at or before a
    // time not earlier as well.
    Span span;
    if (time >= cursor.time)
        span.frame = cursor.frame;
    while (span.frame + 1 < count && time >= ToSeconds(keys[span.frame + 1].mTime, ticksPerSecond))
        ++span.frame;
    cursor.time = time;
    cursor.frame = span.frame;
    span.next = (span.frame + 1) % count;
    const double frameTime = ToSeconds(keys[span.frame].mTime, ticksPerSecond);
    // Before its first key a channel holds that key, as the tools that write the keys show it
    // (the first gap would carry the motion on backwards).
    if (span.frame == 0 && time < frameTime)
        return span;
    double gap = ToSeconds(keys[span.next].mTime, ticksPerSecond) - frameTime;
    if (gap < 0.0)
        gap += duration;
    span.interpolate = gap > 0.0;
    if (span.interpolate)
        span.factor = (time - frameTime) / gap;
    return span;
}

aiMatrix4x4 ChannelSampler::At(double time, double duration) const
{
    aiVector3D position(0.0f, 0.0f, 0.0f);
    if (channel->mNumPositionKeys > 0)
    {
        const Span span = Locate(channel->mPositionKeys, channel->mNumPositionKeys, time, duration, positionCursor);
        const aiVector3D& from = channel->mPositionKeys[span.frame].mValue;
        const aiVector3D& to = channel->mPositionKeys[span.next].mValue;
        position = span.interpolate ? from + (to - from) * static_cast<float>(span.factor) : from;
    }
    aiQuaternion rotation;
    if (channel->mNumRotationKeys > 0)
    {
        const Span span = Locate(channel->mRotationKeys, channel->mNumRotationKeys, time, duration, rotationCursor);
        rotation = channel->mRotationKeys[span.frame].mValue;
        if (span.interpolate)
            aiQuaternion::Interpolate(rotation, channel->mRotationKeys[span.frame].mValue,
                                      channel->mRotationKeys[span.next].mValue, static_cast<float>(span.factor));
    }
    aiVector3D scale(1.0f, 1.0f, 1.0f);
    if (channel->mNumScalingKeys > 0)
    {
        const Span span = Locate(channel->mScalingKeys, channel->mNumScalingKeys, time, duration, scalingCursor);
        scale = channel->mScalingKeys[span.frame].mValue;
    }

    // Assimp's own scaling-rotation-position constructor scales the rows; the transform
    // wanted here scales the columns (scale first, then rotate, then translate).
    const aiMatrix3x3 r = rotation.GetMatrix();
    return aiMatrix4x4(r.a1 * scale.x, r.a2 * scale.y, r.a3 * scale.z, position.x,
                       r.b1 * scale.x, r.b2 * scale.y, r.b3 * scale.z, position.y,
                       r.c1 * scale.x, r.c2 * scale.y, r.c3 * scale.z, position.z,
                       0.0f, 0.0f, 0.0f, 1.0f);
}
