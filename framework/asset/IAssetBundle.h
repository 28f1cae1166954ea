#pragma once

#include "framework/CoreTypes.h"
#include "framework/asset/AssetFwd.h"

#include <QString>
#include <vector>

// A file that holds other assets (sub-assets), referenced as "bundle#subasset".
class IAssetBundle
{
public:
    // owner: the asset system (may be null); type and name are fixed for life.
    IAssetBundle(AssetAPI* owner, const QString& type, const QString& name) :
        assetAPI(owner), typeName(type), bundleName(name)
    {
    }
    virtual ~IAssetBundle() = default;

    // The bundle type name.
    QString Type() const { return typeName; }
    // The bundle's reference.
    QString Name() const { return bundleName; }

    // Fills the bundle from the bundle file's bytes; true on success.
    virtual bool DeserializeFromData(const u8* data, size_t numBytes) = 0;
    // True while the bundle holds its sub-assets.
    virtual bool IsLoaded() const = 0;
    // The bytes of the sub-asset of that name into data; false when the bundle holds none.
    virtual bool GetSubAssetData(const QString& subAssetName, std::vector<u8>& data) const = 0;

protected:
    AssetAPI* assetAPI;

private:
    QString typeName;
    QString bundleName;
};
