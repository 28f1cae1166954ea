/*
 * Reads Ogre .mesh bytes into a manual mesh and writes the held mesh back through MeshFileWriter.
 * A load fills a new mesh that is already registered with the mesh manager, and the asset takes it
 * over only when reading succeeds. Since the old mesh is dropped first, a failed read leaves the
 * asset unloaded.
 */
#include "platform/render/OgreMeshAsset.h"

#include "platform/render/MeshFileWriter.h"
#include "platform/render/OgreAssetSupport.h"

#include <OgreLodStrategy.h>
#include <OgreMeshManager.h>
#include <OgreMeshSerializer.h>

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
    if (!OgreAssetSupport::HasBytes("OgreMeshAsset", "load mesh", *this, data, numBytes))
        return false;
    // Missing bytes have been turned away by now, so such a call does not cost the asset its
    // current mesh.
    DoUnload();
    Ogre::MeshPtr mesh = OgreAssetSupport::NewManualMesh(OgreResourceName());
    const bool read = OgreAssetSupport::ReadBytes("OgreMeshAsset", "load mesh", *this, data, numBytes,
                                                  [&mesh](Ogre::DataStreamPtr stream) {
                                                      Ogre::MeshSerializer().importMesh(stream, mesh.get());
                                                      // Ogre turns the distances of generated levels
                                                      // into the values its strategy compares only
                                                      // when it loads a mesh itself; into a mesh
                                                      // already loaded, each level would keep value 0
                                                      // and be used at every distance. Setting the
                                                      // strategy again makes them.
                                                      mesh->setLodStrategy(
                                                          const_cast<Ogre::LodStrategy*>(mesh->getLodStrategy()));
                                                  });
    if (!read)
    {
        // The manager holds its own reference, so letting the local pointer go would leave a
        // partly read mesh registered under the asset's name.
        Ogre::MeshManager::getSingleton().remove(mesh);
        return false;
    }
    ogreMesh = mesh;
    return true;
}

bool OgreMeshAsset::SerializeTo(std::vector<u8>& data, const QString&) const
{
    // Without a mesh this returns false with nothing logged; failures while writing are logged by
    // WriteBytes.
    if (!ogreMesh)
        return false;
    return OgreAssetSupport::WriteBytes(
        "OgreMeshAsset", "write mesh", *this,
        [this](const std::shared_ptr<ByteVectorDataStream>& stream) { MeshFileWriter::Export(*ogreMesh, stream); }, data);
}

void OgreMeshAsset::DoUnload()
{
    // Release needs the pointer to find the manager's entry, so the reset that makes IsLoaded
    // false comes second.
    OgreAssetSupport::Release(Ogre::MeshManager::getSingleton(), ogreMesh);
    ogreMesh.reset();
}
