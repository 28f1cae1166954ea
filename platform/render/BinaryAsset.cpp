#include "platform/render/BinaryAsset.h"

BinaryAsset::BinaryAsset(AssetAPI* owner, const QString& type, const QString& name) :
    IAsset(owner, type, name)
{
}

BinaryAsset::~BinaryAsset() = default;

bool BinaryAsset::DeserializeFromData(const u8* bytes, size_t numBytes)
{
    if (!bytes || numBytes == 0)
        return false;
    data.assign(bytes, bytes + numBytes);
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
}
