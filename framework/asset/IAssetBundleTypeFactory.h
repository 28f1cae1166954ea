#pragma once

#include "framework/asset/AssetFwd.h"

#include <QString>
#include <QStringList>

// Makes empty bundles of one bundle type, registered with the asset system.
class IAssetBundleTypeFactory
{
public:
    virtual ~IAssetBundleTypeFactory() = default;

    // The bundle type name.
    virtual QString Type() const = 0;
    // File suffixes that mark references of this bundle type.
    virtual QStringList FileExtensions() const = 0;
    // A new empty bundle named name, or null.
    virtual AssetBundlePtr CreateEmptyAssetBundle(AssetAPI* owner, const QString& name) = 0;
};
