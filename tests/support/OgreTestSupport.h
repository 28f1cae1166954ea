#pragma once

#include <OgreResource.h>

// Starts headless Ogre once for the whole test program, on first call; it is shut down
// after the last test.
void EnsureOgreStarted();

// Counts how often the resources it listens to are unloaded. Ogre frees what a mesh or a
// skeleton holds only in that unload, so a resource dropped without one leaks its contents.
class UnloadCounter : public Ogre::Resource::Listener
{
public:
    void unloadingComplete(Ogre::Resource*) override { ++unloads; }

    int unloads = 0;
};
