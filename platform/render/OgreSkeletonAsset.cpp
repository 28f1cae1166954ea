#include "platform/render/OgreSkeletonAsset.h"

#include "platform/render/ByteVectorDataStream.h"
#include "platform/render/OgreAssetSupport.h"

#include <OgreSkeletonManager.h>
#include <OgreSkeletonSerializer.h>

#include <exception>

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
    if (!data || numBytes == 0)
    {
        OgreAssetSupport::LogFailure("OgreSkeletonAsset", "load skeleton", *this, "no data.");
        return false;
    }
    DoUnload();
    Ogre::SkeletonPtr skeleton = OgreAssetSupport::NewManualSkeleton(OgreResourceName());
    try
    {
        Ogre::DataStreamPtr stream = OgreAssetSupport::ReadOnlyStream(data, numBytes);
        Ogre::SkeletonSerializer().importSkeleton(stream, skeleton.get());
    }
    catch (const std::exception& e)
    {
        // Ogre's exceptions, and the allocation failures of a file with absurd counts.
        Ogre::SkeletonManager::getSingleton().remove(skeleton);
        OgreAssetSupport::LogFailure("OgreSkeletonAsset", "load skeleton", *this, OgreAssetSupport::Reason(e));
        return false;
    }
    ogreSkeleton = skeleton;
    return true;
}

bool OgreSkeletonAsset::SerializeTo(std::vector<u8>& data, const QString&) const
{
    if (!ogreSkeleton)
        return false;
    auto stream = std::make_shared<ByteVectorDataStream>();
    try
    {
        Ogre::SkeletonSerializer().exportSkeleton(ogreSkeleton.get(), stream);
    }
    catch (const std::exception& e)
    {
        OgreAssetSupport::LogFailure("OgreSkeletonAsset", "write skeleton", *this, OgreAssetSupport::Reason(e));
        return false;
    }
    data = stream->Bytes();
    return true;
}

void OgreSkeletonAsset::DoUnload()
{
    OgreAssetSupport::Release(Ogre::SkeletonManager::getSingleton(), ogreSkeleton);
    ogreSkeleton.reset();
}
