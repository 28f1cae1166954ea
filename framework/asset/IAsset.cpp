/*
 * Implements the behaviour asset types share: loading, saving, cloning and announcing, all built
 * on the virtual serialisation calls of the concrete type. Loading runs from LoadFromCache through
 * LoadFromFile to LoadFromFileData, which deserialises and then emits Loaded. Saving, cloning and
 * raw data go through SerializeTo, so a type without its own version supports none of them.
 */
#include "framework/asset/IAsset.h"

#include "framework/asset/AssetAPI.h"
#include "framework/asset/FileBytes.h"
#include "framework/asset/IAssetStorage.h"
#include "framework/diagnostics/LoggingFunctions.h"

IAsset::IAsset(AssetAPI* owner, const QString& assetType, const QString& assetName) :
    assetAPI(owner),
    type(assetType),
    name(assetName),
    diskSourceType(Original),
    modified(false)
{
}

IAsset::~IAsset() = default;

// Can return true without a Loaded signal, because EmitLoaded also requires IsLoaded() and a
// shared owner.
bool IAsset::LoadFromFileData(const u8* data, size_t numBytes)
{
    if (!DeserializeFromData(data, numBytes))
        return false;
    EmitLoaded();
    return true;
}

// Must not be relied on in a constructor: weak_from_this() is still expired there, so nothing is
// emitted.
void IAsset::EmitLoaded()
{
    // An asset that no shared pointer owns cannot be handed out; it is not announced.
    AssetPtr self = weak_from_this().lock();
    if (self && IsLoaded())
        emit Loaded(self);
}

void IAsset::SetAssetProvider(AssetProviderPtr assetProvider)
{
    provider = assetProvider;
}

void IAsset::SetAssetStorage(AssetStoragePtr assetStorage)
{
    storage = assetStorage;
}

void IAsset::SetDiskSource(QString newDiskSource)
{
    // The signal follows each call, even when the path is unchanged.
    diskSource = newDiskSource.trimmed();
    emit PropertyStatusChanged(this);
}

void IAsset::SetDiskSourceType(SourceType sourceType)
{
    diskSourceType = sourceType;
}

bool IAsset::LoadFromFile(QString filename)
{
    filename = filename.trimmed();
    std::vector<u8> data;
    QString reason;
    if (!ReadFileBytes(filename, data, &reason))
    {
        LogError("IAsset::LoadFromFile: Cannot load asset \"" + name + "\": " + reason + ".");
        return false;
    }
    // An empty file arrives here as size 0 with a possibly null pointer, which DeserializeFromData
    // has to cope with.
    if (!LoadFromFileData(data.data(), data.size()))
    {
        LogError("IAsset::LoadFromFile: Asset \"" + name + "\" of type \"" + type + "\" cannot be loaded from file \"" +
                 filename + "\".");
        return false;
    }
    return true;
}

bool IAsset::LoadFromCache()
{
    if (diskSource.isEmpty())
    {
        LogError("IAsset::LoadFromCache: Asset \"" + name + "\" has no disk source to load from.");
        return false;
    }
    return LoadFromFile(diskSource);
}

void IAsset::Unload()
{
    // Unloading comes first, so receivers of Unloaded find the data already released by DoUnload.
    DoUnload();
    emit Unloaded(this);
}

bool IAsset::IsEmpty() const
{
    return !IsLoaded() && diskSource.isEmpty();
}

bool IAsset::IsTrusted() const
{
    if (AssetStoragePtr assetStorage = GetAssetStorage())
        return assetStorage->Trusted();
    QString protocol;
    const AssetAPI::RefKind kind = AssetAPI::ParseAssetRef(name, &protocol);
    return kind == AssetAPI::LocalPath || kind == AssetAPI::LocalUrl ||
           protocol.compare("generated", Qt::CaseInsensitive) == 0;
}

void IAsset::MarkModified()
{
    modified = true;
}

void IAsset::ClearModified()
{
    modified = false;
}

// Copies by serialising this asset and loading the bytes into a new asset of the same type. The
// name must be free, and the result is null on failure.
AssetPtr IAsset::Clone(QString newAssetName) const
{
    newAssetName = newAssetName.trimmed();
    if (!assetAPI)
    {
        LogError("IAsset::Clone: Asset \"" + name + "\" has no asset system to register a clone in.");
        return AssetPtr();
    }
    if (assetAPI->GetAsset(newAssetName))
    {
        LogError("IAsset::Clone: Cannot clone asset \"" + name + "\" as \"" + newAssetName +
                 "\": an asset by that name exists.");
        return AssetPtr();
    }
    std::vector<u8> data;
    // Serialised before the new asset is created, so an asset that cannot be copied leaves nothing
    // registered under the new name.
    if (!IsLoaded() || !SerializeTo(data, QString()))
    {
        LogError("IAsset::Clone: Asset \"" + name + "\" of type \"" + type + "\" cannot be copied.");
        return AssetPtr();
    }
    AssetPtr clone = assetAPI->CreateNewAsset(type, newAssetName);
    if (!clone)
        return AssetPtr();
    if (!clone->LoadFromFileData(data.data(), data.size()))
    {
        LogError("IAsset::Clone: The copy \"" + newAssetName + "\" of asset \"" + name + "\" cannot be loaded.");
        // CreateNewAsset has already succeeded here, so the half-made copy is taken out again,
        // leaving the name free for another try.
        assetAPI->ForgetAsset(clone, false);
        return AssetPtr();
    }
    return clone;
}

bool IAsset::SaveToFile(QString filename, QString serializationParameters) const
{
    std::vector<u8> data;
    // Serialisation finishes before the file is touched; a failure here leaves an existing file
    // unchanged.
    if (!SerializeTo(data, serializationParameters))
    {
        LogError("IAsset::SaveToFile: Asset \"" + name + "\" of type \"" + type + "\" cannot be serialized.");
        return false;
    }
    QString reason;
    if (!WriteFileBytes(filename.trimmed(), data.data(), data.size(), &reason))
    {
        LogError("IAsset::SaveToFile: Cannot save asset \"" + name + "\": " + reason + ".");
        return false;
    }
    return true;
}

bool IAsset::SaveToFile(QString filename) const
{
    return SaveToFile(filename, QString());
}

// Copies the bytes of the disk source, not the state in memory, so changes made since loading are
// not in the copy.
bool IAsset::SaveCachedCopyToFile(QString filename) const
{
    std::vector<u8> data;
    QString reason;
    // reason ends up holding the text of whichever step failed: no source, the read or the write.
    // The source is read completely before writing starts, so filename may name the same file.
    if (diskSource.isEmpty())
        reason = "it has no disk source";
    else if (ReadFileBytes(diskSource, data, &reason) &&
             WriteFileBytes(filename.trimmed(), data.data(), data.size(), &reason))
        return true;
    LogError("IAsset::SaveCachedCopyToFile: Cannot copy asset \"" + name + "\": " + reason + ".");
    return false;
}

AssetStoragePtr IAsset::AssetStorage() const
{
    return GetAssetStorage();
}

AssetProviderPtr IAsset::AssetProvider() const
{
    return GetAssetProvider();
}

QString IAsset::ToString() const
{
    return name + " (" + type + ")";
}

QByteArray IAsset::RawData(QString serializationParameters) const
{
    return GetRawData(serializationParameters);
}

QByteArray IAsset::RawData() const
{
    return GetRawData(QString());
}

QByteArray IAsset::GetRawData(QString serializationParameters) const
{
    std::vector<u8> data;
    // An empty array means either that serialisation failed or that it produced no bytes; callers
    // cannot tell which.
    if (!SerializeTo(data, serializationParameters))
        return QByteArray();
    // This constructor copies the bytes, which is needed because data ends with the function. The
    // size must fit an int.
    return QByteArray(reinterpret_cast<const char*>(data.data()), static_cast<int>(data.size()));
}

QByteArray IAsset::GetRawData() const
{
    return GetRawData(QString());
}

// The default for types that cannot be serialised; it leaves the output vector untouched.
bool IAsset::SerializeTo(std::vector<u8>&, const QString&) const
{
    return false;
}
