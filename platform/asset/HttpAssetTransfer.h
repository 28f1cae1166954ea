#pragma once

#include "framework/asset/IAssetTransfer.h"

#include <QString>

// A transfer of the HTTP provider. It stays in progress while its download runs (the per-frame
// update leaves it alone until then); afterwards its data is its disk source, a file in the
// asset cache, or it carries the reason it failed.
class HttpAssetTransfer : public IAssetTransfer
{
    Q_OBJECT

public:
    // A transfer in progress, its data to come from the asset cache.
    HttpAssetTransfer();

    // True until Complete or Fail.
    bool InProgress() const { return inProgress; }
    // Why the transfer failed, a sentence for people; empty unless it failed.
    QString FailureReason() const { return failureReason; }

    // Ends the download: the data is the file cacheFile.
    void Complete(const QString& cacheFile);
    // Ends the download without data, for the reason given.
    void Fail(const QString& reason);

private:
    bool inProgress;
    QString failureReason;
};
