/*
 * Gets a file name through QUrl for external URLs and AssetAPI for other references, dropping "."
 * and ".." because they name folders.
 */
#include "app/batch/ReferenceFileName.h"

#include "framework/asset/AssetAPI.h"

#include <QUrl>

QString ReferenceFileName(const QString& ref)
{
    QString filename;
    if (AssetAPI::ParseAssetRef(ref) == AssetAPI::ExternalUrl)
        filename = QUrl(ref.trimmed()).fileName(QUrl::PrettyDecoded);
    else
        AssetAPI::ParseAssetRef(ref, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &filename);
    return filename == QLatin1String(".") || filename == QLatin1String("..") ? QString() : filename;
}
