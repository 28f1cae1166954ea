#pragma once

#include <QString>

#include <memory>

namespace Ogre
{
class LogManager;
class Root;
}

// Ogre with its OpenGL render system, for rendering off screen: a root, the render system,
// a hidden window that holds the GL context, and the image codec. One per process, and never
// beside the headless start-up of the conversion (Ogre's root is a singleton).
class OgreRenderStartup
{
public:
    // Ogre's own log goes to logFile, or nowhere when it is empty.
    explicit OgreRenderStartup(const QString& logFile = QString());
    // Drops every resource, then the window and the root.
    ~OgreRenderStartup();

    OgreRenderStartup(const OgreRenderStartup&) = delete;
    OgreRenderStartup& operator=(const OgreRenderStartup&) = delete;

    // Loads the render system and opens its context on the display DISPLAY names; false with
    // Error() set when that fails.
    bool Start();
    // Why Start failed.
    const QString& Error() const { return error; }

private:
    std::unique_ptr<Ogre::LogManager> logManager;
    std::unique_ptr<Ogre::Root> root;
    QString error;
};
