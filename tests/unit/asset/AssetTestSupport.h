#pragma once

// Purpose-made asset machinery for the asset system's tests: an asset type that can refuse
// its data, an in-memory provider with one storage, a tiny text bundle format, and a fixture
// with a framework, a temporary local storage directory and transfer outcome recording.

#include "framework/asset/AssetAPI.h"
#include "framework/asset/IAsset.h"
#include "framework/asset/IAssetBundle.h"
#include "framework/asset/IAssetBundleTypeFactory.h"
#include "framework/asset/IAssetProvider.h"
#include "framework/asset/IAssetStorage.h"
#include "framework/asset/IAssetTransfer.h"
#include "tests/support/TestFramework.h"

#include <QMap>
#include <boost/make_shared.hpp>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <list>
#include <map>
#include <memory>
#include <ostream>
#include <string>

// Readable QString values in test failure messages.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

// Type "Test" (suffix ".test"): holds its bytes; refuses data that begins with "corrupt".
class TestAsset : public IAsset
{
    Q_OBJECT

public:
    TestAsset(AssetAPI* owner, const QString& type, const QString& name) : IAsset(owner, type, name) {}
    bool IsLoaded() const override { return loaded; }
    std::string Text() const { return text; }

    // Makes the asset loaded without data from a transfer (as a converter would).
    void Fill(const std::string& content)
    {
        text = content;
        loaded = true;
    }

protected:
    bool DeserializeFromData(const u8* data, size_t numBytes) override;
    bool SerializeTo(std::vector<u8>& data, const QString&) const override;
    void DoUnload() override;

private:
    std::string text;
    bool loaded = false;
};

// A storage of TestProvider: "test://" + name.
class TestStorage : public IAssetStorage
{
public:
    explicit TestStorage(const QString& storageName) : name(storageName) {}
    QString Name() const override { return name; }
    QString FullRefForName(const QString& assetName) const override { return "test://" + assetName; }
    bool Trusted() const override { return false; }

private:
    QString name;
};

// Serves "test://" references from an in-memory table of files; records what it was asked.
class TestProvider : public IAssetProvider
{
public:
    TestProvider() : storage(boost::make_shared<TestStorage>("teststore")) {}
    // Links the storage to this provider; call once the provider is held by a shared pointer.
    void LinkStorage() { storage->provider = shared_from_this(); }

    QString Name() const override { return "Test"; }
    bool CanHandleAssetRef(const QString& assetRef, const QString&) const override
    {
        return handlesEverything || assetRef.startsWith("test://", Qt::CaseInsensitive);
    }
    AssetTransferPtr StartTransfer(const QString& assetRef, const QString& assetType) override;
    bool AbortTransfer(IAssetTransfer* transfer) override;
    AssetStorageVector Storages() const override { return withStorage ? AssetStorageVector{storage} : AssetStorageVector(); }
    AssetStoragePtr FindStorageForRef(const QString& ref) const override
    {
        return withStorage && ref.startsWith("test://", Qt::CaseInsensitive) ? storage : AssetStoragePtr();
    }

    // Contents by reference; a reference not listed gets a transfer with no data.
    QMap<QString, QByteArray> files;
    // References passed to StartTransfer, in order.
    QStringList started;
    // StartTransfer refuses (returns null) while set.
    bool refuse = false;
    // CanHandleAssetRef says yes to every reference while set.
    bool handlesEverything = false;
    // Storages() lists the storage (and FindStorageForRef finds it) while set.
    bool withStorage = false;
    // Transfers passed to AbortTransfer.
    int aborted = 0;
    AssetAPI* assetApi = nullptr;
    boost::shared_ptr<TestStorage> storage;
};

// Bundle type "TestBundle" (suffix ".bundle"): text lines "name=content".
class TestBundle : public IAssetBundle
{
public:
    TestBundle(AssetAPI* owner, const QString& type, const QString& name) : IAssetBundle(owner, type, name) {}
    bool DeserializeFromData(const u8* data, size_t numBytes) override;
    bool IsLoaded() const override { return loaded; }
    bool GetSubAssetData(const QString& subAssetName, std::vector<u8>& data) const override;

private:
    std::map<QString, QByteArray> entries;
    bool loaded = false;
};

class TestBundleFactory : public IAssetBundleTypeFactory
{
public:
    QString Type() const override { return "TestBundle"; }
    QStringList FileExtensions() const override { return {".bundle"}; }
    AssetBundlePtr CreateEmptyAssetBundle(AssetAPI* owner, const QString& name) override
    {
        return boost::make_shared<TestBundle>(owner, Type(), name);
    }
};

// What one transfer reported.
struct TransferOutcome
{
    int succeeded = 0;
    int failed = 0;
    AssetPtr asset;
    QString reason;
    IAssetTransfer* failedTransfer = nullptr;
};

// A framework whose asset system knows the "Test" type, the test provider and the test
// bundle type, with an empty temporary directory for local storages.
class AssetSystemTest : public ::testing::Test
{
protected:
    AssetSystemTest();

    AssetAPI* Api() const { return framework->Asset(); }
    LogCapture& Log() { return framework.Log(); }

    // Writes a file into the temporary directory (sub-directories made) and returns its path.
    QString WriteFile(const QString& relativePath, const QByteArray& content);
    // Adds the temporary directory as a local storage of that name.
    AssetStoragePtr AddLocalStorage(const QString& name = "default", const QString& subDirectory = QString());
    // Records the outcome of a transfer; the record lives as long as the fixture.
    TransferOutcome& Watch(const AssetTransferPtr& transfer);
    // Runs frames of the asset system until nothing is pending (at most a few).
    void Settle();

    TestFramework framework;
    QTemporaryDir directory;
    boost::shared_ptr<TestProvider> provider;

private:
    std::list<TransferOutcome> outcomes;
};
