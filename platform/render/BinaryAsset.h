#pragma once

#include "framework/asset/IAsset.h"

#include <vector>

// An asset of type "Binary": the raw bytes of its file. Loaded once its data was read, also
// from an empty file (whose reader then gives its own message), or while it holds bytes.
class BinaryAsset : public IAsset
{
    Q_OBJECT

public:
    // An empty asset (normally made by its factory).
    BinaryAsset(AssetAPI* owner, const QString& type, const QString& name);
    ~BinaryAsset() override;

    // The bytes of the file.
    const std::vector<u8>& Data() const { return data; }

    // True after a read of its data (even of no bytes) until it is unloaded, or while it holds bytes.
    bool IsLoaded() const override { return loaded || !data.empty(); }

    // The bytes; public so that code making a binary asset programmatically can fill it.
    std::vector<u8> data;

protected:
    // Copies the bytes; no bytes make an empty, loaded asset.
    bool DeserializeFromData(const u8* bytes, size_t numBytes) override;
    // The bytes as they are.
    bool SerializeTo(std::vector<u8>& bytes, const QString& serializationParameters) const override;
    // Drops the bytes.
    void DoUnload() override;

private:
    bool loaded = false;
};
