#pragma once

#include "framework/asset/AssetFwd.h"
#include "framework/scene/AttributeChange.h"
#include "framework/scene/SceneFwd.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>

// One avatar the program sets up: an entity with an EC_VaroRarari. The job announces the
// component's appearance reference and then watches, from the host's side, how far the
// component got: the file read, a conversion started, the entity's mesh set.
class AvatarJob : public QObject
{
    Q_OBJECT

public:
    // Where the job stands.
    enum State
    {
        Waiting, // not started
        Running, // reference announced, not settled yet
        Applied, // the entity's mesh component shows the generated mesh
        Failed   // settled without a mesh, or (--strict) with errors
    };

    // avatar must belong to entity; assetApi is the framework's asset system. strict: an
    // error logged while the job runs fails it, even when the avatar was applied.
    AvatarJob(Entity* entity, ComponentPtr avatar, AssetAPI* assetApi, bool strict);
    ~AvatarJob() override;

    // Announces the appearance reference (the component's change notification), which makes
    // the component fetch and convert; Running from then on.
    void Start();
    // Called after every frame with whether the asset system has anything pending. Settles
    // the job as Applied once the mesh is set and the asset system has nothing pending, or
    // as Failed when it has been idle for a while without a mesh (or, when strict, has errors).
    void Update(bool assetSystemIdle);
    // Settles a job that is still running as Failed with this reason.
    void Fail(const QString& reason);
    // Keeps an error or warning line logged while the job was running, and counts it.
    void NoteMessage(const QString& line, bool isError);

    State GetState() const { return state; }
    // The appearance reference, trimmed.
    QString Source() const { return source; }
    // The avatar in messages and written reports: its reference without a URL's user name and
    // password, or its entity when the reference is empty.
    QString Label() const;
    // The source asset's name (as the asset system resolved it) once the file was read.
    QString SourceAssetName() const { return sourceAssetName; }
    // The file the source was read from, once it was read.
    QString DiskSource() const { return diskSource; }
    // True when the job converted the file; false when it reused an earlier conversion.
    bool Converted() const { return converted; }
    // Seconds from Start until the job settled.
    double Seconds() const { return seconds; }
    // Why the job failed.
    QString FailureReason() const { return failureReason; }
    int Errors() const { return errors; }
    int Warnings() const { return warnings; }
    Entity* GetEntity() const { return entity; }
    // The error and warning lines logged while the job ran, in order, without their line feeds.
    const QStringList& MessageLines() const { return messageLines; }
    // What the job is doing, for a progress line: "waiting", "reading", "converting", "done".
    QString Stage() const;

private slots:
    // A mesh asset made while the job runs means a conversion; the source asset is watched for its load.
    void OnAssetCreated(AssetPtr asset);
    // The COLLADA file was read: its name and disk source are kept.
    void OnSourceLoaded(AssetPtr asset);
    // Notes when the entity's mesh component gets its mesh reference.
    void OnAttributeChanged(IComponent* component, IAttribute* attribute, AttributeChange::Type change);

private:
    // Ends the job in a final state.
    void Settle(State finalState);
    // Why the avatar was not set up when nothing came of it: an empty file, else the last telling message.
    QString NotSetUpReason() const;
    // True when the entity's mesh component names a loaded mesh asset.
    bool MeshLoaded() const;

    Entity* entity;
    ComponentWeakPtr avatar;
    AssetAPI* assetApi;
    State state;
    QString source;
    QString sourceAssetName;
    QString diskSource;
    bool converted;
    bool meshSet;
    int idleFrames;
    QElapsedTimer clock;
    QElapsedTimer idleClock;
    double seconds;
    QString failureReason;
    QString lastMessage;
    QStringList messageLines;
    bool strict;
    bool lastMessageIsError;
    bool lastMessageFromImporter; // lastMessage is the importer's
    bool sourceEmpty;             // the model's file was read and holds no byte
    int errors;
    int warnings;
};
