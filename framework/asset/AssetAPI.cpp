#include "framework/asset/AssetAPI.h"

#include "framework/asset/AssetBundleMonitor.h"
#include "platform/asset/AssetCache.h"

#include <QFileSystemWatcher>

AssetAPI::AssetAPI(Framework* owner, bool isHeadless) :
    framework(owner),
    headless(isHeadless)
{
    RegisterHostAssetMachinery();
}

AssetAPI::~AssetAPI() = default;

AssetAPI::RefKind AssetAPI::ParseAssetRef(QString, QString*, QString*, QString*, QString*, QString*, QString*,
                                          QString*, QString*, QString*, QString*)
{
    return RelativePath;
}

AssetPtr AssetAPI::CreateNewAsset(QString, QString, AssetStoragePtr) { return AssetPtr(); }
AssetTransferPtr AssetAPI::RequestAsset(QString, QString, bool) { return AssetTransferPtr(); }
AssetTransferPtr AssetAPI::RequestAsset(const AssetReference& ref, bool forceTransfer)
{
    return RequestAsset(ref.ref, ref.type, forceTransfer);
}
QString AssetAPI::ResolveAssetRef(QString, QString ref) { return ref; }
AssetProviderPtr AssetAPI::GetProviderForAssetRef(QString, QString) { return AssetProviderPtr(); }
QString AssetAPI::GetResourceTypeFromAssetRef(QString) { return "Binary"; }
AssetStorageVector AssetAPI::GetAssetStorages() const { return AssetStorageVector(); }
AssetStoragePtr AssetAPI::GetAssetStorageByName(QString) const { return AssetStoragePtr(); }
AssetStoragePtr AssetAPI::GetDefaultAssetStorage() const { return defaultStorage.lock(); }
void AssetAPI::SetDefaultAssetStorage(AssetStoragePtr storage) { defaultStorage = storage; }
AssetStoragePtr AssetAPI::GetStorageForAssetRef(QString) const { return AssetStoragePtr(); }
AssetPtr AssetAPI::CreateNewAsset(QString type, QString name) { return CreateNewAsset(type, name, AssetStoragePtr()); }
AssetPtr AssetAPI::GetAsset(QString) const { return AssetPtr(); }
void AssetAPI::ForgetAsset(AssetPtr, bool) {}
void AssetAPI::ForgetAsset(QString, bool) {}
AssetTypeFactoryPtr AssetAPI::GetAssetTypeFactory(QString) const { return AssetTypeFactoryPtr(); }
QString AssetAPI::GenerateTemporaryNonexistingAssetFilename(QString) const { return QString(); }
