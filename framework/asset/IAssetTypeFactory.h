#pragma once

#include "framework/asset/AssetFwd.h"

#include <QString>
#include <QStringList>

// Makes empty assets of one type. One per asset type, registered with the asset system.
class IAssetTypeFactory
{
public:
    virtual ~IAssetTypeFactory() = default;

    // The type name of the assets made.
    virtual QString Type() const = 0;
    // File suffixes (for example ".png") that mark references of this type.
    virtual QStringList FileExtensions() const = 0;
    // A new empty asset named name, or null when the type cannot make one.
    virtual AssetPtr CreateEmptyAsset(AssetAPI* owner, const QString& name) = 0;
};
