/*
 * Carries the state of one asset request and passes control outward: a failure leaves through the
 * Failed signal, and an abort goes to the provider that serves the request.
 */
#include "framework/asset/IAssetTransfer.h"

#include "framework/asset/IAssetProvider.h"
#include "framework/diagnostics/LoggingFunctions.h"

IAssetTransfer::IAssetTransfer() :
    diskSourceType(IAsset::Original),
    cachingAllowed(true)
{
}

IAssetTransfer::~IAssetTransfer() = default;

void IAssetTransfer::EmitFailed(QString reason)
{
    emit Failed(this, reason);
}

bool IAssetTransfer::Abort()
{
    // The provider is held weakly, so lock() both tests that it still exists and keeps it alive
    // during the call below.
    AssetProviderPtr servingProvider = provider.lock();
    if (!servingProvider)
    {
        LogWarning("IAssetTransfer::Abort() Provider is null, cannot call IAssetProvider::AbortTransfer().");
        return false;
    }
    return servingProvider->AbortTransfer(this);
}

void IAssetTransfer::SetCachingBehavior(bool allowCaching, QString diskSourceFile)
{
    cachingAllowed = allowCaching;
    diskSource = diskSourceFile;
}

QByteArray IAssetTransfer::RawData() const
{
    // This QByteArray constructor copies the bytes, so the result stays valid when rawAssetData
    // changes later.
    return QByteArray(reinterpret_cast<const char*>(rawAssetData.data()), static_cast<int>(rawAssetData.size()));
}
