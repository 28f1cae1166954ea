#pragma once

#include "framework/asset/AssetFwd.h"

#include <QString>

// A named place that holds assets, owned by one provider.
class IAssetStorage
{
public:
    virtual ~IAssetStorage() = default;

    // The storage's name, unique among storages ignoring letter case.
    virtual QString Name() const = 0;
    // The full reference of an asset named name inside this storage.
    virtual QString FullRefForName(const QString& name) const = 0;
    // True when assets of this storage may be trusted.
    virtual bool Trusted() const = 0;

    // The provider that owns the storage.
    AssetProviderWeakPtr provider;
};
