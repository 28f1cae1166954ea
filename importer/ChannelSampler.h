#pragma once

#include "importer/NodeSampler.h"

#include <assimp/matrix4x4.h>

#include <limits>
#include <vector>

struct aiNodeAnim;

// Samples one Assimp animation channel on a time line in seconds. Assimp 5.1 and later
// report COLLADA key times in milliseconds with a tick rate of 1000 (ColladaLoader::CreateAnimation;
// https://github.com/assimp/assimp/pull/3383; a file's own frame rate is not read,
// assimp#4091). Earlier versions, for which stored clip times were written, used seconds, so
// key times are divided by the tick rate when it is above 0 and taken as they are otherwise.
class ChannelSampler : public NodeSampler
{
public:
    // channel must outlive the sampler.
    ChannelSampler(const aiNodeAnim* channel, double ticksPerSecond);

    // Seconds of an Assimp time (a key time or a duration).
    static double ToSeconds(double ticks, double ticksPerSecond)
    {
        return ticksPerSecond > 0.0 ? ticks / ticksPerSecond : ticks;
    }

    // Fewest steps of a whole animation's and of a clip's time line.
    static constexpr unsigned WholeAnimationSteps = 299;
    static constexpr unsigned ClipSteps = 100;
    // Samples per second that a converted time line gets at least.
    static constexpr unsigned SamplesPerSecond = 30;
    // The most steps a time line is cut into, so that a file claiming an absurd length cannot
    // make the conversion build keys without end (30 per second for 20 minutes).
    static constexpr unsigned MaxSteps = 36000;

    // How many equal steps a time line of length seconds is sampled in: at least minimum and
    // at least SamplesPerSecond per second, at most MaxSteps (minimum for a length that is not
    // a positive number).
    static unsigned SampleSteps(double length, unsigned minimum);
    // The time of sample i (0 to steps) on the time line from start over length seconds: the
    // first at start, the last exactly at its end.
    static double SampleTime(double start, double length, unsigned i, unsigned steps);

    // Source keys closer than this (seconds) are one key, and one this close to a sample of
    // the even grid takes its place. A tenth of a millisecond: finer than any tool's frame rate.
    static constexpr double SameKeySeconds = 1e-4;
    // The most keys a track gets: Ogre counts a track's keys in 16 bits.
    static constexpr unsigned MaxKeys = 65535;

    // The times a time line from start over length seconds is keyed at: the steps + 1 even
    // samples of SampleTime, and each of keySeconds (ascending) that lies inside it. A key
    // within SameKeySeconds of a sample replaces it (the ends stay exactly where they are, and
    // a key that close to an end is left out); keys within SameKeySeconds of each other count
    // once. Ogre interpolates linearly between a track's keys, so keying the source's own key
    // times keeps the corners a motion turns at. When the keys would make more than MaxKeys,
    // every n-th key is taken (n as small as fits).
    static std::vector<double> KeyedTimes(double start, double length, unsigned steps,
                                          const std::vector<double>& keySeconds);

    // The seconds of the channel's position, rotation and scaling keys, ascending, each once.
    std::vector<double> KeySeconds() const override;

    // The transform at time (seconds), without wrapping: linear position, spherical rotation
    // and stepped scale between the keys around it; before the first key that key's values;
    // after the last key the step to the first spans the end of the animation (duration
    // seconds). Defaults without keys: no translation, identity rotation, unit scale.
    aiMatrix4x4 At(double time, double duration) const override;

private:
    // Where a time falls among a channel's keys: the frame f, the key after it, and whether
    // the two span a positive gap to interpolate across (with the factor of the time in it).
    struct Span
    {
        unsigned frame = 0;
        unsigned next = 0;
        bool interpolate = false;
        double factor = 0.0;
    };

    // Where the last search among one kind of keys ended, so that the next one, for a time
    // not earlier, goes on from there instead of from the first key.
    struct Cursor
    {
        double time = -std::numeric_limits<double>::infinity();
        unsigned frame = 0;
    };

    // Finds the span of time among count keys (count > 0), starting at cursor, which it moves.
    template <typename Key>
    Span Locate(const Key* keys, unsigned count, double time, double duration, Cursor& cursor) const;

    const aiNodeAnim* channel;
    double ticksPerSecond;
    // Only speed up the searches: a sample does not depend on those taken before it.
    mutable Cursor positionCursor;
    mutable Cursor rotationCursor;
    mutable Cursor scalingCursor;
};
