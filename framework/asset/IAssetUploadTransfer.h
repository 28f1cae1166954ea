#pragma once

#include <QString>

// An upload of an asset in progress. Downloads of the same reference wait until it ends.
class IAssetUploadTransfer
{
public:
    explicit IAssetUploadTransfer(const QString& assetRef) : destinationRef(assetRef) {}
    virtual ~IAssetUploadTransfer() = default;

    // The reference of the uploaded asset.
    QString destinationRef;
};
