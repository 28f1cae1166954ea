#include "platform/render/OgreStartup.h"

#include "framework/diagnostics/LoggingFunctions.h"
#include "platform/render/OwnedPixelsCodec.h"

#include <OgreDefaultHardwareBufferManager.h>
#include <OgreException.h>
#include <OgreLogManager.h>
#include <OgreMaterialManager.h>
#include <OgreMeshManager.h>
#include <OgreResourceGroupManager.h>
#include <OgreRoot.h>
#include <OgreSkeletonManager.h>
#include <OgreTextureManager.h>

namespace
{
bool running = false;
}

OgreStartup::OgreStartup(const QString& logFile)
{
    // A log manager made before the root keeps Ogre from opening its own Ogre.log (Ogre 1.12's
    // Root constructor makes one, and its log file, only when none exists).
    logManager = std::make_unique<Ogre::LogManager>();
    const bool suppress = logFile.isEmpty();
    logManager->createLog(suppress ? "Ogre" : logFile.toStdString(), true, false, suppress);

    root = std::make_unique<Ogre::Root>("", "", "");
    bufferManager = std::make_unique<Ogre::DefaultHardwareBufferManager>();
    textureManager = std::make_unique<Ogre::DefaultTextureManager>();
    Ogre::MaterialManager::getSingleton().initialise();
    try
    {
        OwnedPixelsCodec::LoadStbiCodecs(*root);
    }
    catch (const Ogre::Exception& e)
    {
        LogWarning("OgreStartup: image codec not loaded, textures cannot be decoded: " + e.getDescription());
    }
    Ogre::ResourceGroupManager::getSingleton().initialiseAllResourceGroups();
    running = true;
}

OgreStartup::~OgreStartup()
{
    running = false;
    // Buffers refer to their manager: drop every resource while the managers still exist
    // (whoever still holds one must be gone by now), then the managers, which unregister
    // from the root's resource groups, then the root.
    Ogre::MeshManager::getSingleton().removeAll();
    Ogre::SkeletonManager::getSingleton().removeAll();
    Ogre::MaterialManager::getSingleton().removeAll();
    Ogre::TextureManager::getSingleton().removeAll();
    textureManager.reset();
    bufferManager.reset();
    root.reset();
    logManager.reset();
}

bool OgreStartup::IsRunning()
{
    return running;
}
