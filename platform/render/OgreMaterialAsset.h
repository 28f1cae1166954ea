#pragma once

#include "framework/asset/IAsset.h"

#include <OgreMaterial.h>

#include <string>

// An asset of type "OgreMaterial": one Ogre material, either assigned by a converter (the
// importer) or read from the text of an Ogre .material script. A script's first material
// gets the sanitised asset name (whatever the script calls it), so the asset's material is
// known by name; further materials in the script are made under their own names. Loaded
// while it holds a material.
class OgreMaterialAsset : public IAsset
{
    Q_OBJECT

public:
    // An empty asset (normally made by its factory).
    OgreMaterialAsset(AssetAPI* owner, const QString& type, const QString& name);
    ~OgreMaterialAsset() override;

    // The Ogre name a material read from a script gets: the asset name passed through SanitizeAssetRef.
    std::string OgreResourceName() const;

    bool IsLoaded() const override { return bool(ogreMaterial); }

    // The material; null while the asset is not loaded.
    Ogre::MaterialPtr ogreMaterial;

protected:
    // Compiles a .material script, replacing any material of the asset's Ogre name; false
    // with an error when it yields no material. Faults in a script that still yields one are
    // logged as a warning (Ogre keeps what it understood).
    bool DeserializeFromData(const u8* data, size_t numBytes) override;
    // The material as .material script text.
    bool SerializeTo(std::vector<u8>& data, const QString& serializationParameters) const override;
    // Takes the material out of Ogre's material manager, unless another material has taken the name.
    void DoUnload() override;
};
