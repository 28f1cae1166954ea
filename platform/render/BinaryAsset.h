#pragma once

#include "framework/asset/IAsset.h"

#include <vector>

// An asset of type "Binary": the raw bytes of its file. Loaded as soon as it holds data.
class BinaryAsset : public IAsset
{
    Q_OBJECT

public:
    // An empty asset (normally made by its factory).
    BinaryAsset(AssetAPI* owner, const QString& type, const QString& name);
    ~BinaryAsset() override;

    // The bytes of the file.
    const std::vector<u8>& Data() const { return data; }

    // True while it holds at least one byte.
    bool IsLoaded() const override { return !data.empty(); }

    // The bytes; public so that code making a binary asset programmatically can fill it.
    std::vector<u8> data;

protected:
    // Copies the bytes; false for no bytes.
    bool DeserializeFromData(const u8* bytes, size_t numBytes) override;
    // The bytes as they are.
    bool SerializeTo(std::vector<u8>& bytes, const QString& serializationParameters) const override;
    // Drops the bytes.
    void DoUnload() override;
};
