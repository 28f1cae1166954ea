#pragma once

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

class IAsset;
class IAssetTransfer;
class IAssetProvider;
class IAssetStorage;
class IAssetBundle;
class IAssetTypeFactory;
class IAssetBundleTypeFactory;
class AssetAPI;

typedef boost::shared_ptr<IAsset> AssetPtr;
typedef boost::weak_ptr<IAsset> AssetWeakPtr;
typedef boost::shared_ptr<IAssetTransfer> AssetTransferPtr;
typedef boost::weak_ptr<IAssetTransfer> AssetTransferWeakPtr;
typedef boost::shared_ptr<IAssetProvider> AssetProviderPtr;
typedef boost::weak_ptr<IAssetProvider> AssetProviderWeakPtr;
typedef boost::shared_ptr<IAssetStorage> AssetStoragePtr;
typedef boost::weak_ptr<IAssetStorage> AssetStorageWeakPtr;
typedef boost::shared_ptr<IAssetBundle> AssetBundlePtr;
typedef boost::shared_ptr<IAssetTypeFactory> AssetTypeFactoryPtr;
typedef boost::shared_ptr<IAssetBundleTypeFactory> AssetBundleTypeFactoryPtr;
