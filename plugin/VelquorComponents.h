#pragma once

#include "importer/ColladaInfo.h"
#include "plugin/ConversionsInProgress.h"
#include "platform/host/IModule.h"

#include <QList>
#include <QPair>
#include <QString>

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

public slots:
    // True when the cache holds colladaRef (exact, case-sensitive comparison).
    bool HasColladaInformation(QString colladaRef);
    // Appends the record unless colladaRef is already cached; an existing record is never replaced.
    void AddColladaInformation(QString colladaRef, ColladaInfo colladaInformation);
    // A copy of the cached record of colladaRef, or a default-constructed record.
    ColladaInfo ColladaInformation(QString colladaRef);

private slots:
    // Empties the cache.
    void OnDisconnected();

private:
    // The cached pair of colladaRef, or null.
    const QPair<QString, ColladaInfo>* Find(const QString& colladaRef) const;

    QList<QPair<QString, ColladaInfo>> colladaInfoCache;
    ConversionsInProgress conversions;
};
