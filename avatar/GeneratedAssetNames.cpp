/*
 * Derives the name from text alone, so equal inputs give equal names.
 */
#include "avatar/GeneratedAssetNames.h"

#include "framework/asset/AssetAPI.h"

QString GeneratedAssetName(const QString& colladaAssetName, const QString& suffix)
{
    QString base;
    AssetAPI::ParseAssetRef(colladaAssetName, nullptr, nullptr, nullptr, &base);
    if (base.isEmpty())
        base = colladaAssetName;
    QString name = QStringLiteral("generated://") + base.replace(QStringLiteral(".dae"), suffix, Qt::CaseInsensitive);
    if (!name.endsWith(suffix, Qt::CaseInsensitive))
        name += suffix;
    return name;
}
