/*
 * Declares the asset classes without defining them, so that headers can pass pointers to them
 * without including each other. The aliases fix how these pointers are shared, and the containers
 * are built from the aliases. Code that dereferences a pointer still has to include the class's
 * own header.
 */
#pragma once

#include "framework/asset/QStringLessNoCase.h"

#include <QMetaType>
#include <QString>
#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>
#include <map>
#include <utility>
#include <vector>

class IAsset;
class IAssetTransfer;
class IAssetUploadTransfer;
class IAssetProvider;
class IAssetStorage;
class IAssetBundle;
class IAssetTypeFactory;
class IAssetBundleTypeFactory;
class AssetAPI;
class AssetBundleMonitor;
class AssetCache;
class AssetRefListener;
struct PendingDownload;

typedef boost::shared_ptr<IAsset> AssetPtr;
// A weak pointer does not keep its asset alive; lock it and test the result before each use.
typedef boost::weak_ptr<IAsset> AssetWeakPtr;
typedef boost::shared_ptr<IAssetTransfer> AssetTransferPtr;
typedef boost::weak_ptr<IAssetTransfer> AssetTransferWeakPtr;
typedef boost::shared_ptr<IAssetUploadTransfer> AssetUploadTransferPtr;
typedef boost::shared_ptr<IAssetProvider> AssetProviderPtr;
typedef boost::weak_ptr<IAssetProvider> AssetProviderWeakPtr;
typedef boost::shared_ptr<IAssetStorage> AssetStoragePtr;
typedef boost::weak_ptr<IAssetStorage> AssetStorageWeakPtr;
typedef boost::shared_ptr<IAssetBundle> AssetBundlePtr;
typedef boost::shared_ptr<IAssetTypeFactory> AssetTypeFactoryPtr;
typedef boost::shared_ptr<IAssetBundleTypeFactory> AssetBundleTypeFactoryPtr;
typedef boost::shared_ptr<AssetBundleMonitor> AssetBundleMonitorPtr;
typedef boost::shared_ptr<AssetRefListener> AssetRefListenerPtr;

typedef std::vector<AssetStoragePtr> AssetStorageVector;
typedef std::vector<AssetProviderPtr> AssetProviderVector;

// Maps keyed by asset reference text; two references that differ only in letter case are one key.
typedef std::map<QString, AssetPtr, QStringLessNoCase> AssetMap;
// Assigning through operator[] under "Foo.mesh" when "foo.mesh" is present replaces the value but
// keeps the first spelling of the key.
typedef std::map<QString, AssetTransferPtr, QStringLessNoCase> AssetTransferMap;
typedef std::map<QString, AssetBundlePtr, QStringLessNoCase> AssetBundleMap;
typedef std::map<QString, AssetBundleMonitorPtr, QStringLessNoCase> AssetBundleMonitorMap;
typedef std::map<QString, AssetUploadTransferPtr, QStringLessNoCase> AssetUploadTransferMap;
// PendingDownload is stored by value yet only declared here, so code that creates or uses such a
// map must include its definition first.
typedef std::map<QString, PendingDownload, QStringLessNoCase> PendingDownloadMap;

typedef std::vector<AssetTransferPtr> AssetTransferVector;
// (bundle reference, virtual transfer of one of its sub-assets), in request order.
typedef std::vector<std::pair<QString, AssetTransferPtr>> SubAssetTransferVector;

// Lets QVariant and queued signals carry these pointers. The macro must stay outside any
// namespace.
Q_DECLARE_METATYPE(AssetPtr)
Q_DECLARE_METATYPE(AssetTransferPtr)
Q_DECLARE_METATYPE(AssetProviderPtr)
Q_DECLARE_METATYPE(AssetStoragePtr)
Q_DECLARE_METATYPE(AssetTypeFactoryPtr)
