/*
 * Backs the asset tests with an in-memory provider, a text bundle format and a fixture that wires
 * both into a framework. The constructor registers the factories before a test makes its first
 * request. A request then runs through StartTransfer, which attaches the bytes at once, and the
 * asset system's update later hands them to DeserializeFromData. Watch records the result through
 * signals, so a test calls it before Settle runs the frames that deliver.
 */
#include "tests/unit/asset/AssetTestSupport.h"

#include "framework/asset/GenericAssetFactory.h"
#include "platform/asset/LocalAssetProvider.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <boost/make_shared.hpp>

bool TestAsset::DeserializeFromData(const u8* data, size_t numBytes)
{
    const std::string bytes(reinterpret_cast<const char*>(data), numBytes);
    // Searching backwards from position 0 can match at the very start and nowhere else, so
    // "corrupt!" is refused but "not corrupt" loads. A refusal leaves the previous text and loaded
    // flag as they were.
    if (bytes.rfind("corrupt", 0) == 0)
        return false;
    Fill(bytes);
    return true;
}

bool TestAsset::SerializeTo(std::vector<u8>& data, const QString&) const
{
    data.assign(text.begin(), text.end());
    return loaded;
}

void TestAsset::DoUnload()
{
    text.clear();
    loaded = false;
}

AssetTransferPtr TestProvider::StartTransfer(const QString& assetRef, const QString& assetType)
{
    // Recorded ahead of the refusal, so a refused request still shows up in the list.
    started << assetRef;
    if (refuse)
        return AssetTransferPtr();
    AssetTransferPtr transfer = boost::make_shared<IAssetTransfer>();
    transfer->source.ref = assetRef;
    transfer->assetType = assetType;
    transfer->storage = storage;
    const QByteArray content = files.value(assetRef);
    transfer->rawAssetData.assign(content.constBegin(), content.constEnd());
    return transfer;
}

bool TestProvider::AbortTransfer(IAssetTransfer* transfer)
{
    ++aborted;
    return assetApi && assetApi->AbortCurrentTransfer(transfer);
}

bool TestBundle::DeserializeFromData(const u8* data, size_t numBytes)
{
    // Built with an explicit length because the incoming bytes need not end in a zero.
    const QByteArray text(reinterpret_cast<const char*>(data), static_cast<int>(numBytes));
    for (const QByteArray& line : text.split('\n'))
    {
        const int separator = line.indexOf('=');
        // Skips lines without '=' (index -1) and lines with an empty name (index 0). Later '='
        // signs stay in the content: "a=b=c" gives "a" the value "b=c".
        if (separator <= 0)
            continue;
        entries[QString::fromUtf8(line.left(separator))] = line.mid(separator + 1);
    }
    loaded = !entries.empty();
    return loaded;
}

bool TestBundle::GetSubAssetData(const QString& subAssetName, std::vector<u8>& data) const
{
    auto found = entries.find(subAssetName);
    if (found == entries.end())
        return false;
    data.assign(found->second.constBegin(), found->second.constEnd());
    return true;
}

AssetSystemTest::AssetSystemTest() :
    provider(boost::make_shared<TestProvider>())
{
    // Needs the shared pointer made in the initialiser list, since shared_from_this works only on
    // an object already owned by one.
    provider->LinkStorage();
    provider->assetApi = Api();
    Api()->RegisterAssetTypeFactory(boost::make_shared<GenericAssetFactory<TestAsset>>("Test", QStringList{".test"}));
    Api()->RegisterAssetBundleTypeFactory(boost::make_shared<TestBundleFactory>());
    Api()->RegisterAssetProvider(provider);
}

QString AssetSystemTest::WriteFile(const QString& relativePath, const QByteArray& content)
{
    const QString path = directory.filePath(relativePath);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
    return QFileInfo(path).absoluteFilePath();
}

AssetStoragePtr AssetSystemTest::AddLocalStorage(const QString& name, const QString& subDirectory)
{
    const QString path = directory.filePath(subDirectory);
    QDir().mkpath(path);
    return Api()->GetAssetProvider<LocalAssetProvider>()->AddStorageDirectory(path, name);
}

TransferOutcome& AssetSystemTest::Watch(const AssetTransferPtr& transfer)
{
    outcomes.emplace_back();
    // The handlers keep this pointer, which is sound because a list never moves its elements when
    // more are added. A null transfer gets a record too, whose counts stay at zero.
    TransferOutcome* outcome = &outcomes.back();
    if (transfer)
    {
        QObject::connect(transfer.get(), &IAssetTransfer::Succeeded, [outcome](AssetPtr asset) {
            ++outcome->succeeded;
            outcome->asset = asset;
        });
        QObject::connect(transfer.get(), &IAssetTransfer::Failed, [outcome](IAssetTransfer* failed, QString reason) {
            ++outcome->failed;
            outcome->reason = reason;
            outcome->failedTransfer = failed;
        });
    }
    return *outcome;
}

void AssetSystemTest::Settle()
{
    // The limit of five frames ends the loop even when a transfer stays pending, as one waiting
    // for an upload may.
    for (int frame = 0; frame < 5 && Api()->HasPendingTransfers(); ++frame)
        Api()->Update(0.0);
}
