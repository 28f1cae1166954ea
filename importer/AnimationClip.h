#pragma once

#include <QString>

namespace Ogre
{
class Animation;
}

// A named part of a file's animation time line, to become an Ogre animation of its own.
struct AnimationClip
{
    QString name;                         // trimmed, never empty
    double start = 0.0;                   // on the time line of the file's animation
    double duration = 0.0;                // never negative
    Ogre::Animation* animation = nullptr; // built for the clip; null in a parsed clip

    // "name=%1 start=%2 duration=%3"
    QString ToString() const;
};
