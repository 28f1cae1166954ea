#include "platform/render/OgreAssetSupport.h"

#include "framework/asset/AssetRefParsing.h"
#include "framework/asset/IAsset.h"
#include "framework/diagnostics/LoggingFunctions.h"

#include <OgreException.h>
#include <OgreResourceGroupManager.h>
#include <OgreResourceManager.h>

namespace OgreAssetSupport
{
std::string ResourceName(const IAsset& asset)
{
    return SanitizeAssetRef(asset.Name().toStdString());
}

Ogre::DataStreamPtr ReadOnlyStream(const u8* data, size_t numBytes)
{
    return Ogre::DataStreamPtr(new Ogre::MemoryDataStream(const_cast<u8*>(data), numBytes, false, true));
}

namespace
{
// Ogre frees a resource's parts (bones, keyframes, submeshes, buffers) only when it unloads
// a loaded resource, and a manual resource built in code is never loaded: a mesh or
// skeleton made by the importer would leak them. Loading a manual resource without loader
// only marks it loaded, so that the last handle's release frees everything.
void Remove(Ogre::ResourceManager& manager, const Ogre::ResourcePtr& resource)
{
    if (resource->isManuallyLoaded() && !resource->isLoaded())
        resource->load();
    manager.remove(resource);
}
} // namespace

void Release(Ogre::ResourceManager& manager, const Ogre::ResourcePtr& resource)
{
    if (resource && manager.getResourceByName(resource->getName(), resource->getGroup()) == resource)
        Remove(manager, resource);
}

void FreeName(Ogre::ResourceManager& manager, const std::string& name)
{
    const Ogre::ResourcePtr resource =
        manager.getResourceByName(name, Ogre::ResourceGroupManager::DEFAULT_RESOURCE_GROUP_NAME);
    if (resource)
        Remove(manager, resource);
}

QString Reason(const std::exception& e)
{
    if (const auto* ogre = dynamic_cast<const Ogre::Exception*>(&e))
        return QString::fromStdString(ogre->getDescription());
    return QString::fromLocal8Bit(e.what());
}

void LogFailure(const char* kind, const QString& action, const IAsset& asset, const QString& reason)
{
    LogError(QString(kind) + ": Cannot " + action + " \"" + asset.Name() + "\": " + reason);
}
} // namespace OgreAssetSupport
