#include "platform/render/BinaryAsset.h"

BinaryAsset::BinaryAsset(AssetAPI* owner, const QString& type, const QString& name) :
    IAsset(owner, type, name)
{
}

BinaryAsset::~BinaryAsset() = default;

bool BinaryAsset::DeserializeFromData(const u8* bytes, size_t numBytes)
{
    // An empty file is still the file: refusing it here would turn the reader's own message
    // about it into a transfer failure.
    if (numBytes == 0)
        data.clear();
    else if (bytes)
        data.assign(bytes, bytes + numBytes);
    else
        return false;
    loaded = true;
    return true;
}

bool BinaryAsset::SerializeTo(std::vector<u8>& bytes, const QString&) const
{
    bytes = data;
    return true;
}

void BinaryAsset::DoUnload()
{
    data.clear();
    data.shrink_to_fit();
    loaded = false;
}
