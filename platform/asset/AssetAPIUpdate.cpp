#include "framework/asset/AssetAPI.h"

#include "framework/asset/AssetBundleMonitor.h"
#include "framework/asset/IAssetTransfer.h"
#include "platform/asset/AssetCache.h"

#include <QFileSystemWatcher>

void AssetAPI::RegisterHostAssetMachinery() {}
QString AssetAPI::UserDataDirectory() { return QString(); }
void AssetAPI::RegisterAssetTypeFactory(AssetTypeFactoryPtr) {}
void AssetAPI::RegisterAssetBundleTypeFactory(AssetBundleTypeFactoryPtr) {}
void AssetAPI::RegisterAssetProvider(AssetProviderPtr) {}
AssetBundleTypeFactoryPtr AssetAPI::GetAssetBundleTypeFactory(const QString&) const { return AssetBundleTypeFactoryPtr(); }
void AssetAPI::SetAssetCache(std::unique_ptr<AssetCache> cache) { assetCache = std::move(cache); }
void AssetAPI::AddUploadTransfer(AssetUploadTransferPtr) {}
void AssetAPI::EndUploadTransfer(AssetUploadTransferPtr) {}
bool AssetAPI::AbortCurrentTransfer(IAssetTransfer*) { return false; }
void AssetAPI::Update(double) {}
bool AssetAPI::HasPendingTransfers() const { return false; }
void AssetAPI::OnDiskSourceChanged(const QString&) {}
