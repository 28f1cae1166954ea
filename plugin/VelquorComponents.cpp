/*
 * Registers the avatar component with the host's scene and holds two things avatars share: the
 * list of converted references with their metadata, and the optional level-of-detail settings. The
 * look-ups go through Find, a linear scan, and AddColladaInformation asks it first so that a
 * reference is listed once. The end of a client's connection clears the metadata but leaves the
 * level-of-detail settings alone.
 */
#include "plugin/VelquorComponents.h"

#include "avatar/EC_VaroRarari.h"
#include "framework/scene/GenericComponentFactory.h"
#include "framework/diagnostics/LoggingFunctions.h"
#include "framework/scene/SceneAPI.h"
#include "platform/host/Framework.h"
#include "platform/host/HalvaneLogicClient.h"
#include "platform/host/HalvaneLogicModule.h"

VelquorComponents::VelquorComponents() :
    IModule(QStringLiteral("VelquorComponents"))
{
    // Scripts and queued calls reach the cache slots only with the record's type registered.
    qRegisterMetaType<ColladaInfo>("ColladaInfo");
}

VelquorComponents::~VelquorComponents() = default;

void VelquorComponents::Initialize()
{
    // Done before the client test below, so servers and headless hosts know the component type as
    // well.
    framework->Scene()->RegisterComponentFactory(ComponentFactoryPtr(new GenericComponentFactory<EC_VaroRarari>()));

    // A headless host is never a client; its start-up parameters are not looked at.
    const bool client = !framework->IsHeadless() && !framework->HasCommandLineParameter(QStringLiteral("--server"));
    if (!client)
        return;
    // The connection is made only here, so the logic module and its client must exist by the time
    // Initialize runs; without them the cache is not tied to the connection.
    auto* logic = framework->GetModule<HalvaneLogic::HalvaneLogicModule>();
    if (logic && logic->GetClient())
        connect(logic->GetClient(), SIGNAL(Disconnected()), this, SLOT(OnDisconnected()));
}

bool VelquorComponents::HasColladaInformation(QString colladaRef)
{
    return Find(colladaRef) != nullptr;
}

void VelquorComponents::AddColladaInformation(QString colladaRef, ColladaInfo colladaInformation)
{
    if (!HasColladaInformation(colladaRef))
        colladaInfoCache.append(qMakePair(colladaRef, colladaInformation));
}

ColladaInfo VelquorComponents::ColladaInformation(QString colladaRef)
{
    const auto* pair = Find(colladaRef);
    return pair ? pair->second : ColladaInfo();
}

bool VelquorComponents::SetLevelsOfDetail(bool enabled, QVariantList ratios)
{
    // Switching off ignores ratios altogether, so even unusable ones succeed here.
    if (!enabled)
    {
        levelsOfDetail.reset();
        return true;
    }
    // Filled and checked as a local copy: with ratios 0.5 and "x" the second one returns false and
    // levelsOfDetail still holds its former value. The list is cleared first so that only the
    // caller's ratios count.
    LodSettings settings;
    settings.ratios.clear();
    for (const QVariant& ratio : ratios)
    {
        bool isNumber = false;
        settings.ratios.push_back(ratio.toDouble(&isNumber));
        if (!isNumber)
        {
            LogError("VelquorComponents: level-of-detail ratio \"" + ratio.toString() + "\" is no number.");
            return false;
        }
    }
    const QString error = LodSettings::RatiosError(settings.ratios);
    if (!error.isEmpty())
    {
        LogError("VelquorComponents: " + error + ".");
        return false;
    }
    levelsOfDetail = settings;
    return true;
}

void VelquorComponents::OnDisconnected()
{
    colladaInfoCache.clear();
}

// The pointer leads into the list, so it is good only until the cache is next changed;
// ColladaInformation copies the record out at once.
const QPair<QString, ColladaInfo>* VelquorComponents::Find(const QString& colladaRef) const
{
    for (const auto& pair : colladaInfoCache)
        if (pair.first == colladaRef)
            return &pair;
    return nullptr;
}
