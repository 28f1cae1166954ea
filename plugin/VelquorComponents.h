#pragma once

#include "importer/ColladaInfo.h"
#include "importer/lod/LodSettings.h"
#include "plugin/ConversionsInProgress.h"
#include "platform/host/IModule.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QVariantList>

#include <optional>

// The plug-in's module: registers the avatar component type and keeps, per COLLADA
// reference, the metadata of files already converted, so that an avatar whose generated
// assets exist can be set up again without a new conversion. A client empties the cache
// when its server connection ends.
class VelquorComponents : public IModule
{
    Q_OBJECT

public:
    // Module name "VelquorComponents", empty cache; registers the meta-type "ColladaInfo".
    VelquorComponents();
    ~VelquorComponents() override;

    // Registers the EC_VaroRarari factory; on a client, connects the end of the server
    // connection to the cache reset.
    void Initialize() override;

    // The sources being converted now, shared by all avatars of this host.
    ConversionsInProgress* Conversions() { return &conversions; }
    // How conversions make levels of detail; unset (the default) for none.
    const std::optional<LodSettings>& LevelsOfDetail() const { return levelsOfDetail; }

public slots:
    // True when the cache holds colladaRef (exact, case-sensitive comparison).
    bool HasColladaInformation(QString colladaRef);
    // Appends the record unless colladaRef is already cached; an existing record is never replaced.
    void AddColladaInformation(QString colladaRef, ColladaInfo colladaInformation);
    // A copy of the cached record of colladaRef, or a default-constructed record.
    ColladaInfo ColladaInformation(QString colladaRef);
    // Conversions from now on give each mesh generated levels of detail at ratios (each level's
    // share of the full mesh's triangles, finest first), or none when enabled is false, as by
    // default: they cost conversion time. False, with an error logged and the setting as it
    // was, when the ratios cannot be used.
    bool SetLevelsOfDetail(bool enabled, QVariantList ratios);

private slots:
    // Empties the cache.
    void OnDisconnected();

private:
    // The cached pair of colladaRef, or null.
    const QPair<QString, ColladaInfo>* Find(const QString& colladaRef) const;

    QList<QPair<QString, ColladaInfo>> colladaInfoCache;
    ConversionsInProgress conversions;
    std::optional<LodSettings> levelsOfDetail;
};
