#pragma once

#include "framework/asset/IAsset.h"

#include <OgreMesh.h>

#include <string>

// An asset of type "OgreMesh": one Ogre mesh, either assigned by a converter (the importer)
// or read from the bytes of an Ogre .mesh file, under the sanitised asset name. Loaded while
// it holds a mesh.
class OgreMeshAsset : public IAsset
{
    Q_OBJECT

public:
    // An empty asset (normally made by its factory).
    OgreMeshAsset(AssetAPI* owner, const QString& type, const QString& name);
    ~OgreMeshAsset() override;

    // The Ogre name a mesh read from bytes gets: the asset name passed through SanitizeAssetRef.
    std::string OgreResourceName() const;

    bool IsLoaded() const override { return bool(ogreMesh); }

    // The mesh; null while the asset is not loaded.
    Ogre::MeshPtr ogreMesh;

protected:
    // Reads an Ogre .mesh file into a new manual mesh, replacing any mesh of that name; false
    // with an error when Ogre cannot read the bytes.
    bool DeserializeFromData(const u8* data, size_t numBytes) override;
    // The mesh in Ogre's binary format (latest version, native byte order), as the mesh file writer makes it.
    bool SerializeTo(std::vector<u8>& data, const QString& serializationParameters) const override;
    // Takes the mesh out of Ogre's mesh manager, unless another mesh has taken the name.
    void DoUnload() override;
};
