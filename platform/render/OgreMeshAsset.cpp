#include "platform/render/OgreMeshAsset.h"

#include "platform/render/ByteVectorDataStream.h"
#include "platform/render/OgreAssetSupport.h"

#include <OgreMeshManager.h>
#include <OgreMeshSerializer.h>

#include <exception>

OgreMeshAsset::OgreMeshAsset(AssetAPI* owner, const QString& type, const QString& name) :
    IAsset(owner, type, name)
{
}

OgreMeshAsset::~OgreMeshAsset() = default;

std::string OgreMeshAsset::OgreResourceName() const
{
    return OgreAssetSupport::ResourceName(*this);
}

bool OgreMeshAsset::DeserializeFromData(const u8* data, size_t numBytes)
{
    if (!data || numBytes == 0)
    {
        OgreAssetSupport::LogFailure("OgreMeshAsset", "load mesh", *this, "no data.");
        return false;
    }
    DoUnload();
    Ogre::MeshPtr mesh = OgreAssetSupport::NewManualMesh(OgreResourceName());
    try
    {
        Ogre::MeshSerializer().importMesh(OgreAssetSupport::ReadOnlyStream(data, numBytes), mesh.get());
    }
    catch (const std::exception& e)
    {
        // Ogre's exceptions, and the allocation failures of a file with absurd counts.
        Ogre::MeshManager::getSingleton().remove(mesh);
        OgreAssetSupport::LogFailure("OgreMeshAsset", "load mesh", *this, OgreAssetSupport::Reason(e));
        return false;
    }
    ogreMesh = mesh;
    return true;
}

bool OgreMeshAsset::SerializeTo(std::vector<u8>& data, const QString&) const
{
    if (!ogreMesh)
        return false;
    auto stream = std::make_shared<ByteVectorDataStream>();
    try
    {
        Ogre::MeshSerializer().exportMesh(ogreMesh.get(), stream);
    }
    catch (const std::exception& e)
    {
        OgreAssetSupport::LogFailure("OgreMeshAsset", "write mesh", *this, OgreAssetSupport::Reason(e));
        return false;
    }
    data = stream->Bytes();
    return true;
}

void OgreMeshAsset::DoUnload()
{
    OgreAssetSupport::Release(Ogre::MeshManager::getSingleton(), ogreMesh);
    ogreMesh.reset();
}
