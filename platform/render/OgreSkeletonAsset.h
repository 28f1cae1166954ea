#pragma once

#include "framework/asset/IAsset.h"

#include <OgreSkeleton.h>

#include <string>

// An asset of type "OgreSkeleton": one Ogre skeleton, either assigned by a converter (the
// importer) or read from the bytes of an Ogre .skeleton file, under the sanitised asset
// name. Loaded while it holds a skeleton.
class OgreSkeletonAsset : public IAsset
{
    Q_OBJECT

public:
    // An empty asset (normally made by its factory).
    OgreSkeletonAsset(AssetAPI* owner, const QString& type, const QString& name);
    ~OgreSkeletonAsset() override;

    // The Ogre name a skeleton read from bytes gets: the asset name passed through SanitizeAssetRef.
    std::string OgreResourceName() const;

    bool IsLoaded() const override { return bool(ogreSkeleton); }

    // The skeleton; null while the asset is not loaded.
    Ogre::SkeletonPtr ogreSkeleton;

protected:
    // Reads an Ogre .skeleton file into a new manual skeleton, replacing any skeleton of that
    // name; false with an error when Ogre cannot read the bytes.
    bool DeserializeFromData(const u8* data, size_t numBytes) override;
    // The skeleton in Ogre's binary format (latest version, native byte order).
    bool SerializeTo(std::vector<u8>& data, const QString& serializationParameters) const override;
    // Takes the skeleton out of Ogre's skeleton manager, unless another skeleton has taken the name.
    void DoUnload() override;
};
