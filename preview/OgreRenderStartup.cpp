#include "preview/OgreRenderStartup.h"

#include "platform/render/OwnedPixelsCodec.h"

#include <OgreException.h>
#include <OgreLogManager.h>
#include <OgreMaterialManager.h>
#include <OgreMeshManager.h>
#include <OgreRenderSystem.h>
#include <OgreRenderWindow.h>
#include <OgreResourceGroupManager.h>
#include <OgreRoot.h>
#include <OgreSkeletonManager.h>
#include <OgreTextureManager.h>

namespace
{
// The fixed-function GL render system draws the written materials as they are, without
// generated shaders.
const char* const renderSystemName = "OpenGL Rendering Subsystem";
}

OgreRenderStartup::OgreRenderStartup(const QString& logFile)
{
    // A log manager made before the root keeps Ogre from opening its own Ogre.log (Ogre 1.12's
    // Root constructor makes one, and its log file, only when none exists).
    logManager = std::make_unique<Ogre::LogManager>();
    const bool suppress = logFile.isEmpty();
    // When the file is suppressed, "Ogre" is just the log's name and nothing is written to disk.
    logManager->createLog(suppress ? "Ogre" : logFile.toStdString(), true, false, suppress);
}

OgreRenderStartup::~OgreRenderStartup()
{
    // Skipped when Start never ran or stopped before initialise.
    if (root && root->isInitialised())
    {
        Ogre::MeshManager::getSingleton().removeAll();
        Ogre::SkeletonManager::getSingleton().removeAll();
        Ogre::MaterialManager::getSingleton().removeAll();
        Ogre::TextureManager::getSingleton().removeAll();
    }
    // The root goes before the log manager, in reverse of their creation, because Ogre still logs
    // while it shuts down.
    root.reset();
    logManager.reset();
}

bool OgreRenderStartup::Start()
{
    try
    {
        // The empty names keep Ogre from reading a plugin list or a configuration file, so the
        // plugin and the options are given in code below.
        root = std::make_unique<Ogre::Root>("", "", "");
        root->loadPlugin(VELQUOR_OGRE_PLUGIN_DIR "/RenderSystem_GL");
        OwnedPixelsCodec::LoadStbiCodecs(*root);
        Ogre::RenderSystem* renderSystem = root->getRenderSystemByName(renderSystemName);
        if (!renderSystem)
        {
            error = QStringLiteral("Ogre's OpenGL render system is not installed");
            return false;
        }
        renderSystem->setConfigOption("Full Screen", "No");
        root->setRenderSystem(renderSystem);
        // False means that no window is made automatically; the one created below has to be
        // hidden.
        root->initialise(false);
        Ogre::NameValuePairList parameters{{"hidden", "true"}};
        root->createRenderWindow("velquor-preview", 1, 1, false, &parameters);
        // Comes after the window, whose creation provides the GL context that GPU resources need.
        Ogre::ResourceGroupManager::getSingleton().initialiseAllResourceGroups();
        return true;
    }
    catch (const Ogre::Exception& e)
    {
        error = QStringLiteral("cannot start Ogre's OpenGL render system: ") + QString::fromStdString(e.getDescription());
        return false;
    }
}
