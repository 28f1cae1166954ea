#pragma once

#include <QString>
#include <memory>

namespace Ogre
{
class DefaultHardwareBufferManager;
class DefaultTextureManager;
class LogManager;
class Root;
}

// Starts Ogre for a host without a window: a root without render system, the default
// hardware buffer and texture managers, materials, and the STBI image codec (behind
// OwnedPixelsCodec, so that decoded pixels are freed as they were allocated). Ogre's own
// log goes to a file (or nowhere), never into the host's console. One per process; destroy
// it after everything that holds Ogre resources (assets, importers) is gone.
class OgreStartup
{
public:
    // logFile empty: Ogre's log is suppressed.
    explicit OgreStartup(const QString& logFile = QString());
    ~OgreStartup();

    OgreStartup(const OgreStartup&) = delete;
    OgreStartup& operator=(const OgreStartup&) = delete;

    // True while an OgreStartup lives.
    static bool IsRunning();

private:
    std::unique_ptr<Ogre::LogManager> logManager;
    std::unique_ptr<Ogre::Root> root;
    std::unique_ptr<Ogre::DefaultHardwareBufferManager> bufferManager;
    std::unique_ptr<Ogre::DefaultTextureManager> textureManager;
};
