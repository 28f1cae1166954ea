#pragma once

#include "framework/asset/AssetFwd.h"

#include <QString>
#include <boost/enable_shared_from_this.hpp>

// Serves asset references of the kinds it handles: starts transfers and owns storages.
// Registered with the asset system; always held by AssetProviderPtr.
class IAssetProvider : public boost::enable_shared_from_this<IAssetProvider>
{
public:
    virtual ~IAssetProvider() = default;

    // A short name of the provider, for messages.
    virtual QString Name() const = 0;
    // True when the provider can serve the reference (assetType may be empty).
    virtual bool CanHandleAssetRef(const QString& assetRef, const QString& assetType) const = 0;
    // A new transfer for the reference, or null when the provider refuses. Delivers nothing
    // yet: the asset system's per-frame update completes the transfer.
    virtual AssetTransferPtr StartTransfer(const QString& assetRef, const QString& assetType) = 0;
    // Ends a transfer of this provider that is still in progress; false when it cannot.
    virtual bool AbortTransfer(IAssetTransfer* transfer) = 0;
    // The provider's storages, in order.
    virtual AssetStorageVector Storages() const = 0;
    // The storage of this provider that holds the reference, or null.
    virtual AssetStoragePtr FindStorageForRef(const QString& ref) const = 0;
};
