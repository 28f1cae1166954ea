/*
 * Bridges assets and Ogre's resource managers: it names and creates manual meshes and skeletons,
 * removes them again, and runs caller-supplied read and write steps over bytes in memory. A new
 * resource first evicts whatever holds its name, then is marked loaded so that its destruction
 * frees its contents. Reading and writing turn standard exceptions into a logged failure and a
 * false result. The managers' name tables are the shared state, which is why removal checks
 * identity as well as name.
 */
#include "platform/render/OgreAssetSupport.h"

#include "framework/asset/AssetRefParsing.h"
#include "framework/asset/IAsset.h"
#include "framework/diagnostics/LoggingFunctions.h"
#include "platform/render/ByteVectorDataStream.h"

#include <OgreException.h>
#include <OgreMesh.h>
#include <OgreMeshManager.h>
#include <OgreResourceGroupManager.h>
#include <OgreResourceManager.h>
#include <OgreSkeleton.h>
#include <OgreSkeletonManager.h>

namespace
{
// Ogre 1.12's mesh and skeleton free what they hold only when a loaded one is destroyed (their
// destructors call Resource::unload, which returns at once for a resource neither loaded nor
// prepared, so Mesh::unloadImpl and Skeleton::unloadImpl never run). A manual resource
// without a loader is never loaded by anyone; for it, load() only changes the state.
void MarkLoaded(Ogre::Resource& resource)
{
    resource.load();
}
} // namespace

namespace OgreAssetSupport
{
std::string ResourceName(const IAsset& asset)
{
    return SanitizeAssetRef(asset.Name().toStdString());
}

Ogre::DataStreamPtr ReadOnlyStream(const u8* data, size_t numBytes)
{
    // The stream neither copies nor frees the bytes, so they must outlive it. The last flag makes
    // it read-only, which keeps the const_cast harmless.
    return Ogre::DataStreamPtr(new Ogre::MemoryDataStream(const_cast<u8*>(data), numBytes, false, true));
}

void Release(Ogre::ResourceManager& manager, const Ogre::ResourcePtr& resource)
{
    // The name may have passed to a newer resource through FreeName; comparing pointers keeps a
    // late release of the old one from removing its successor.
    if (resource && manager.getResourceByName(resource->getName(), resource->getGroup()) == resource)
        manager.remove(resource);
}

void FreeName(Ogre::ResourceManager& manager, const std::string& name)
{
    const Ogre::ResourcePtr resource =
        manager.getResourceByName(name, Ogre::ResourceGroupManager::DEFAULT_RESOURCE_GROUP_NAME);
    if (resource)
        manager.remove(resource);
}

Ogre::MeshPtr NewManualMesh(const std::string& name)
{
    Ogre::MeshManager& manager = Ogre::MeshManager::getSingleton();
    // Ogre refuses a second resource of the same name in a group, so the old one goes first.
    FreeName(manager, name);
    Ogre::MeshPtr mesh = manager.createManual(name, Ogre::ResourceGroupManager::DEFAULT_RESOURCE_GROUP_NAME);
    MarkLoaded(*mesh);
    return mesh;
}

Ogre::SkeletonPtr NewManualSkeleton(const std::string& name)
{
    Ogre::SkeletonManager& manager = Ogre::SkeletonManager::getSingleton();
    FreeName(manager, name);
    Ogre::SkeletonPtr skeleton = manager.create(name, Ogre::ResourceGroupManager::DEFAULT_RESOURCE_GROUP_NAME, true);
    MarkLoaded(*skeleton);
    return skeleton;
}

bool HasBytes(const char* kind, const QString& action, const IAsset& asset, const u8* data, size_t numBytes)
{
    if (data && numBytes > 0)
        return true;
    LogFailure(kind, action, asset, "no data.");
    return false;
}

bool ReadBytes(const char* kind, const QString& action, const IAsset& asset, const u8* data, size_t numBytes,
               const std::function<void(Ogre::DataStreamPtr)>& read)
{
    try
    {
        // What read changed before throwing is not undone here.
        read(ReadOnlyStream(data, numBytes));
        return true;
    }
    catch (const std::exception& e)
    {
        LogFailure(kind, action, asset, Reason(e));
        return false;
    }
}

bool WriteBytes(const char* kind, const QString& action, const IAsset& asset,
                const std::function<void(const std::shared_ptr<ByteVectorDataStream>&)>& write, std::vector<u8>& data)
{
    auto stream = std::make_shared<ByteVectorDataStream>();
    try
    {
        write(stream);
    }
    catch (const std::exception& e)
    {
        LogFailure(kind, action, asset, Reason(e));
        return false;
    }
    // Reached only when write did not throw, so a failure leaves the caller's data as it was.
    data = stream->TakeBytes();
    return true;
}

QString Reason(const std::exception& e)
{
    // Ogre's what() also carries the source location and error number; the description alone suits
    // a log line.
    if (const auto* ogre = dynamic_cast<const Ogre::Exception*>(&e))
        return QString::fromStdString(ogre->getDescription());
    return QString::fromLocal8Bit(e.what());
}

void LogFailure(const char* kind, const QString& action, const IAsset& asset, const QString& reason)
{
    LogError(QString(kind) + ": Cannot " + action + " \"" + asset.Name() + "\": " + reason);
}
} // namespace OgreAssetSupport
