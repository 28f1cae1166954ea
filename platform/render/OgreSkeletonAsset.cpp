/*
 * Reads Ogre .skeleton bytes into a manual skeleton and writes the held one back, both through
 * Ogre's SkeletonSerializer. The skeleton is registered under the asset's name before it is
 * filled, and becomes the asset's own only after a complete read. A failed read therefore leaves
 * the asset unloaded.
 */
#include "platform/render/OgreSkeletonAsset.h"

#include "platform/render/ByteVectorDataStream.h"
#include "platform/render/OgreAssetSupport.h"

#include <OgreSkeletonManager.h>
#include <OgreSkeletonSerializer.h>

OgreSkeletonAsset::OgreSkeletonAsset(AssetAPI* owner, const QString& type, const QString& name) :
    IAsset(owner, type, name)
{
}

OgreSkeletonAsset::~OgreSkeletonAsset() = default;

std::string OgreSkeletonAsset::OgreResourceName() const
{
    return OgreAssetSupport::ResourceName(*this);
}

bool OgreSkeletonAsset::DeserializeFromData(const u8* data, size_t numBytes)
{
    if (!OgreAssetSupport::HasBytes("OgreSkeletonAsset", "load skeleton", *this, data, numBytes))
        return false;
    DoUnload();
    Ogre::SkeletonPtr skeleton = OgreAssetSupport::NewManualSkeleton(OgreResourceName());
    const bool read = OgreAssetSupport::ReadBytes("OgreSkeletonAsset", "load skeleton", *this, data, numBytes,
                                                  [&skeleton](Ogre::DataStreamPtr stream) {
                                                      Ogre::SkeletonSerializer().importSkeleton(stream, skeleton.get());
                                                  });
    if (!read)
    {
        // Takes the partly filled skeleton out of the manager, which would otherwise keep it alive
        // under this name.
        Ogre::SkeletonManager::getSingleton().remove(skeleton);
        return false;
    }
    ogreSkeleton = skeleton;
    return true;
}

bool OgreSkeletonAsset::SerializeTo(std::vector<u8>& data, const QString&) const
{
    if (!ogreSkeleton)
        return false;
    return OgreAssetSupport::WriteBytes(
        "OgreSkeletonAsset", "write skeleton", *this,
        [this](const std::shared_ptr<ByteVectorDataStream>& stream) {
            // The stream converts to Ogre's DataStream pointer here, which needs the full
            // ByteVectorDataStream type and so its header.
            Ogre::SkeletonSerializer().exportSkeleton(ogreSkeleton.get(), stream);
        },
        data);
}

void OgreSkeletonAsset::DoUnload()
{
    // The manager's entry goes first, while the pointer that identifies it is still held.
    OgreAssetSupport::Release(Ogre::SkeletonManager::getSingleton(), ogreSkeleton);
    ogreSkeleton.reset();
}
