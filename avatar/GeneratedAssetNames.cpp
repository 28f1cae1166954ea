/*
 * Derives a generated asset's name from the model's reference by text replacement alone; no asset
 * is looked up.
 */
#include "avatar/GeneratedAssetNames.h"

#include "framework/asset/AssetAPI.h"
#include "importer/ModelFormat.h"

QString GeneratedAssetName(const QString& modelAssetName, const QString& suffix)
{
    QString base;
    AssetAPI::ParseAssetRef(modelAssetName, nullptr, nullptr, nullptr, &base);
    if (base.isEmpty())
        base = modelAssetName;
    const QString known = ModelFormatSuffix(base);
    const QString modelSuffix = known.isEmpty() ? QStringLiteral(".dae") : known;
    QString name = QStringLiteral("generated://") + base.replace(modelSuffix, suffix, Qt::CaseInsensitive);
    if (!name.endsWith(suffix, Qt::CaseInsensitive))
        name += suffix;
    return name;
}
