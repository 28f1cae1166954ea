/*
 * Follows one avatar from the announcement of its appearance reference to a final state, Applied
 * or Failed. Start subscribes to the asset system and the scene before it announces the reference;
 * the slots then note what arrives, while NoteMessage collects the lines logged meanwhile. Update
 * weighs both after a frame and, like Fail, ends the job through Settle, which stops the clock and
 * drops the subscriptions. The jobs of a run share one asset system, so the next may start only
 * after this one has settled.
 */
#include "app/worker/AvatarJob.h"

#include "framework/asset/AssetAPI.h"
#include "framework/asset/IAsset.h"
#include "framework/diagnostics/LoggingFunctions.h"
#include "framework/scene/Entity.h"
#include "framework/scene/IAttribute.h"
#include "framework/scene/IComponent.h"
#include "platform/host/TextWithoutCredentials.h"
#include "platform/host/Scene.h"
#include "platform/render/BinaryAsset.h"
#include "platform/render/EC_Mesh.h"

#include <QRegularExpression>

namespace
{
const char* const appearanceAttribute = "Appearance ref";
// An avatar without a mesh counts as failed once the asset system has been idle this long:
// long enough for the event-loop timers of the asset listener.
const int settleFrames = 3;
const qint64 settleMilliseconds = 50;
const QString importerTag = QStringLiteral("[VelquorVadaRuravIzizod]: ");

// A logged line as a reason for the user: without the tag of the part that logged it, and
// Assimp's own error named as Assimp's.
QString ReasonOf(QString text)
{
    // The tag has to go first, since the second pattern is anchored to the start as well:
    // "[VelquorVadaRuravIzizod]: Import error: X" becomes "Import error: X" and then "Assimp
    // cannot read it: X".
    text.remove(QRegularExpression(QStringLiteral("^(\\[VelquorVadaRuravIzizod\\]|VaroRarari): ")));
    text.replace(QRegularExpression(QStringLiteral("^Import error: ")), QStringLiteral("Assimp cannot read it: "));
    return text;
}
} // namespace

// The reference is read once, here, so the component's attribute must hold its value before the
// job is made.
AvatarJob::AvatarJob(Entity* entity_, ComponentPtr avatar_, AssetAPI* assetApi_, bool strict_) :
    entity(entity_),
    avatar(avatar_),
    assetApi(assetApi_),
    state(Waiting),
    source(avatar_->GetAttributeQVariant(appearanceAttribute).value<AssetReference>().ref.trimmed()),
    converted(false),
    meshSet(false),
    idleFrames(0),
    seconds(0.0),
    strict(strict_),
    lastMessageIsError(false),
    lastMessageFromImporter(false),
    sourceEmpty(false),
    errors(0),
    warnings(0)
{
}

AvatarJob::~AvatarJob() = default;

void AvatarJob::Start()
{
    // Set before the check for an empty source, because Fail ignores a job that is not Running.
    state = Running;
    clock.start();
    if (source.isEmpty())
    {
        Fail(QStringLiteral("its \"%1\" is empty").arg(appearanceAttribute));
        return;
    }
    connect(assetApi, SIGNAL(AssetCreated(AssetPtr)), this, SLOT(OnAssetCreated(AssetPtr)));
    if (Scene* scene = entity->ParentScene())
        connect(scene, SIGNAL(AttributeChanged(IComponent*, IAttribute*, AttributeChange::Type)), this,
                SLOT(OnAttributeChanged(IComponent*, IAttribute*, AttributeChange::Type)));
    // Comes after both connects, so that nothing the component does in direct response is missed.
    // If the component is gone, nothing is announced and Update fails the job once the idle limits
    // are reached.
    if (ComponentPtr component = avatar.lock())
        component->EmitAttributeChanged(appearanceAttribute, AttributeChange::Default);
}

QString AvatarJob::Label() const
{
    return source.isEmpty() ? entity->ToString() : TextWithoutCredentials(source);
}

void AvatarJob::OnAssetCreated(AssetPtr asset)
{
    if (asset->Type() == QLatin1String("OgreMesh"))
    {
        // Jobs run one at a time, so a mesh asset made now is this avatar's conversion.
        converted = true;
        LogInfo(QStringLiteral("velquor-avatar: converting %1").arg(Label()));
    }
    else if (asset->Type() == QLatin1String("Binary") &&
             asset->Name().compare(assetApi->ResolveAssetRef(QString(), source), Qt::CaseInsensitive) == 0)
        connect(asset.get(), SIGNAL(Loaded(AssetPtr)), this, SLOT(OnSourceLoaded(AssetPtr)), Qt::UniqueConnection);
}

void AvatarJob::OnSourceLoaded(AssetPtr asset)
{
    sourceAssetName = asset->Name();
    diskSource = asset->DiskSource();
    auto* binary = dynamic_cast<BinaryAsset*>(asset.get());
    const size_t bytes = binary ? binary->Data().size() : 0;
    LogInfo(QStringLiteral("velquor-avatar: read %1 (%2 bytes)").arg(Label(), QString::number(bytes)));
    sourceEmpty = bytes == 0;
}

void AvatarJob::OnAttributeChanged(IComponent* component, IAttribute* attribute, AttributeChange::Type change)
{
    Q_UNUSED(change);
    // Other entities of the scene send this signal too, hence the check of the parent entity.
    if (component->ParentEntity() == entity && component->TypeName() == EC_Mesh::TypeNameStatic() &&
        attribute->Name() == QLatin1String("Mesh ref"))
        meshSet = true;
}

bool AvatarJob::MeshLoaded() const
{
    auto mesh = entity->GetComponent<EC_Mesh>();
    if (!mesh)
        return false;
    AssetPtr asset = assetApi->GetAsset(mesh->meshRef.Get().ref);
    return asset && asset->IsLoaded();
}

void AvatarJob::Update(bool assetSystemIdle)
{
    if (state != Running)
        return;
    if (!assetSystemIdle)
    {
        // New activity restarts the wait: only consecutive idle frames count towards settleFrames.
        idleFrames = 0;
        return;
    }
    if (idleFrames++ == 0)
        idleClock.start();
    // Both are needed: meshSet shows that the reference was set during this job, not that its
    // asset is loaded, and MeshLoaded alone would also accept a mesh the entity had before.
    const bool applied = meshSet && MeshLoaded();
    // Failing for want of a mesh takes both limits. With frames 16 ms apart the third idle frame
    // comes at 32 ms, too early, and the fifth, at 64 ms, settles the job. A strict job with an
    // error skips this wait.
    if (applied && (errors == 0 || !strict))
        Settle(Applied);
    else if (applied)
        Fail(QStringLiteral("set up with %1 error(s), the last: %2").arg(errors).arg(lastMessage));
    else if ((strict && errors > 0) || (idleFrames >= settleFrames && idleClock.elapsed() >= settleMilliseconds))
        Fail(NotSetUpReason());
}

QString AvatarJob::NotSetUpReason() const
{
    // Said before the importer's lines, which tell only that nothing could be read.
    if (sourceEmpty)
        return QStringLiteral("the file is empty");
    return lastMessage.isEmpty() ? QStringLiteral("the avatar was not set up") : lastMessage;
}

void AvatarJob::Fail(const QString& reason)
{
    if (state != Running)
        return;
    failureReason = reason;
    Settle(Failed);
}

void AvatarJob::NoteMessage(const QString& line, bool isError)
{
    if (isError)
        ++errors;
    else
        ++warnings;
    messageLines << line.trimmed();
    const QString text = ParseLogLine(messageLines.last()).message;
    // An error says more about a failure than the warnings that follow from it, and the
    // importer's own error more than the component's line that sums it up afterwards.
    const bool fromImporter = text.startsWith(importerTag);
    // A warning never replaces an error, and another part's error never replaces the importer's.
    // After an importer error, only a further importer error changes lastMessage; the counts and
    // messageLines still take in every line.
    if (lastMessageIsError && (!isError || (lastMessageFromImporter && !fromImporter)))
        return;
    lastMessageIsError = isError;
    lastMessageFromImporter = fromImporter;
    lastMessage = ReasonOf(text);
}

QString AvatarJob::Stage() const
{
    if (state == Waiting)
        return QStringLiteral("waiting");
    if (state != Running)
        return QStringLiteral("done");
    return converted ? QStringLiteral("converting") : QStringLiteral("reading");
}

void AvatarJob::Settle(State finalState)
{
    state = finalState;
    seconds = clock.elapsed() / 1000.0;
    // Without this, assets created for a later job would still reach this one and could change
    // what it reports.
    disconnect(assetApi, nullptr, this, nullptr);
    if (Scene* scene = entity->ParentScene())
        disconnect(scene, nullptr, this, nullptr);
}
