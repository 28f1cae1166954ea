/*
 * Turns a model file named by an attribute into a mesh, skeleton and materials on the parent
 * entity. A changed reference starts a load, and the loaded asset takes one of three ways: wait
 * while another avatar converts the same source, reuse the assets an earlier conversion made, or
 * convert now. Reuse and a finished conversion meet in CompleteAppearance, while a failed or
 * replaced conversion has its new assets forgotten. The list of running conversions, shared
 * through the plug-in module, holds avatars back from half-made assets, so each conversion that
 * was begun there must also be ended.
 */
#include "avatar/EC_VaroRarari.h"

#include "avatar/GeneratedAssetNames.h"
#include "framework/asset/AssetAPI.h"
#include "framework/asset/AssetRefListener.h"
#include "framework/asset/IAsset.h"
#include "framework/diagnostics/LoggingFunctions.h"
#include "framework/scene/Entity.h"
#include "importer/ModelFormat.h"
#include "importer/VelquorVadaRuravIzizod.h"
#include "platform/render/BinaryAsset.h"
#include "platform/host/Framework.h"
#include "platform/render/EC_Mesh.h"
#include "platform/render/EC_Placeable.h"
#include "plugin/VelquorComponents.h"

#include <OgreException.h>

#include <algorithm>
#include <exception>

namespace
{
const QString binaryType = QStringLiteral("Binary");
const QString materialType = QStringLiteral("OgreMaterial");

// Disconnects its connection when it goes, also when an exception passes.
class ScopedConnection
{
public:
    explicit ScopedConnection(QMetaObject::Connection made) : connection(made) {}
    ~ScopedConnection() { QObject::disconnect(connection); }
    ScopedConnection(const ScopedConnection&) = delete;
    ScopedConnection& operator=(const ScopedConnection&) = delete;

private:
    QMetaObject::Connection connection;
};
} // namespace

EC_VaroRarari::EC_VaroRarari(Scene* scene) :
    IComponent(scene),
    appearanceRef(this, "Appearance ref", AssetReference(QString(), binaryType))
{
    // Without rendering there is no listener; AttributesChanged makes the same test before it uses
    // one.
    if (!Renders())
        return;
    assetListener = boost::shared_ptr<AssetRefListener>(new AssetRefListener());
    connect(assetListener.get(), SIGNAL(Loaded(AssetPtr)), this, SLOT(OnAvatarAppearanceLoaded(AssetPtr)),
            Qt::UniqueConnection);
    connect(assetListener.get(), SIGNAL(TransferFailed(IAssetTransfer*, QString)), this,
            SLOT(OnAvatarAppearanceFailed(IAssetTransfer*, QString)));
}

EC_VaroRarari::~EC_VaroRarari()
{
    // Waking avatars must not wake this one: it would start a conversion nobody ends.
    awaitedAsset.reset();
    // Takes a running conversion off the shared list, so that avatars waiting for its source are
    // woken and can convert it themselves.
    AbandonConversion();
    sourceAsset.reset();
    meshAsset.reset();
    skeletonAsset.reset();
    assetListener.reset();
    importer.reset();
}

// A missing framework counts as not rendering, so callers may use GetFramework() without a test of
// their own once this is true.
bool EC_VaroRarari::Renders() const
{
    return GetFramework() && !GetFramework()->IsHeadless();
}

void EC_VaroRarari::AttributesChanged()
{
    if (!Renders() || !appearanceRef.ValueChanged())
        return;
    const QString ref = appearanceRef.Get().ref.trimmed();
    // An empty reference leaves the present appearance as it is.
    if (ref.isEmpty())
        return;
    if (ModelFormatFromRef(ref) == ModelFormat::Unknown)
    {
        LogWarning("VaroRarari: Avatar appearance ref is not a Collada file: " + ref);
        return;
    }
    // The outcome comes back through the two slots connected in the constructor.
    assetListener->HandleAssetRefChange(GetFramework()->Asset(), ref, binaryType);
}

// Nothing has been reset at this point, so an appearance set up earlier stays.
void EC_VaroRarari::OnAvatarAppearanceFailed(IAssetTransfer* transfer, QString reason)
{
    Q_UNUSED(transfer);
    Q_UNUSED(reason);
    LogWarning("VaroRarari: Cannot instantiate avatar, source asset could not be loaded");
}

void EC_VaroRarari::OnAvatarAppearanceLoaded(AssetPtr asset)
{
    // No exception may cross the signal emission that delivered the asset.
    try
    {
        InstantiateAppearance(asset);
    }
    catch (const Ogre::Exception& e)
    {
        LogError("VaroRarari: " + e.getDescription());
    }
    catch (const std::exception& e)
    {
        LogError(QStringLiteral("VaroRarari: ") + QString::fromUtf8(e.what()));
    }
}

void EC_VaroRarari::InstantiateAppearance(AssetPtr asset)
{
    // A new delivery replaces the one waited for. When OnConversionEnded passes awaitedAsset
    // itself, the by-value parameter keeps the asset alive past this reset.
    awaitedAsset.reset();
    if (asset && AwaitConversion(asset))
        return;
    // A running conversion of another source is abandoned by this new delivery.
    AbandonConversion();
    sourceAsset.reset();
    meshAsset.reset();
    skeletonAsset.reset();
    if (!asset || !GetFramework())
        return;

    AssetAPI* assetApi = GetFramework()->Asset();
    // Tested on the asset's own name, since the names of the generated assets are built from it.
    if (ModelFormatFromRef(asset->Name()) == ModelFormat::Unknown)
    {
        LogWarning("VaroRarari: Avatar appearance ref is not a Collada file: " + asset->Name());
        assetApi->ForgetAsset(asset, false);
        return;
    }
    if (!boost::dynamic_pointer_cast<BinaryAsset>(asset))
    {
        LogError("VaroRarari: Loaded asset is not type of BinaryAsset!");
        assetApi->ForgetAsset(asset, false);
        return;
    }

    // Both names follow from the source's name alone, so avatars with the same source look for the
    // same pair.
    const QString meshRef = GeneratedAssetName(asset->Name(), QStringLiteral(".mesh"));
    const QString skeletonRef = GeneratedAssetName(asset->Name(), QStringLiteral(".skeleton"));
    AssetPtr existingMesh = assetApi->GetAsset(meshRef);
    AssetPtr existingSkeleton = assetApi->GetAsset(skeletonRef);
    sourceAsset = asset;

    // Reuse needs both assets; if only one exists, the conversion runs and overwrites it.
    if (!existingMesh || !existingSkeleton)
    {
        ConvertAppearance(asset, existingMesh, existingSkeleton, meshRef, skeletonRef);
        return;
    }

    ReuseAppearance(asset, existingMesh, existingSkeleton);
}

bool EC_VaroRarari::AwaitConversion(AssetPtr asset)
{
    // Without the module there is no shared list, so nothing can be waited for and the caller goes
    // on at once.
    ConversionsInProgress* conversions = Conversions();
    if (!conversions || !conversions->IsRunning(asset->Name()))
        return false;
    // Its generated assets exist but are not finished, and its record is not cached yet.
    awaitedAsset = asset;
    // The connection stays after the wait is over; being unique, it is not doubled by a later
    // wait.
    connect(conversions, &ConversionsInProgress::Ended, this, &EC_VaroRarari::OnConversionEnded, Qt::UniqueConnection);
    return true;
}

void EC_VaroRarari::OnConversionEnded(QString source)
{
    // The signal tells of other sources too, hence the name test. The asset then takes the whole
    // path again: it finds finished assets to reuse or, when the conversion failed and its assets
    // were forgotten, converts them itself.
    if (awaitedAsset && awaitedAsset->Name() == source)
        OnAvatarAppearanceLoaded(awaitedAsset);
}

void EC_VaroRarari::ReuseAppearance(AssetPtr asset, AssetPtr existingMesh, AssetPtr existingSkeleton)
{
    meshAsset = existingMesh;
    skeletonAsset = existingSkeleton;
    // Stays at its defaults when no record is found: the mesh and skeleton are still applied, but
    // no materials are set.
    ColladaInfo info;
    if (VelquorComponents* module = Module())
    {
        if (module->HasColladaInformation(asset->Name()))
            info = module->ColladaInformation(asset->Name());
        else
            LogWarning("VaroRarari: Mesh and Skeleton assets already loaded but could not find materials: " +
                       asset->Name());
    }
    // Not through OnImportCompleted: a default record must not be cached as if it were the file's.
    CompleteAppearance(info);
}

void EC_VaroRarari::ConvertAppearance(AssetPtr asset, AssetPtr existingMesh, AssetPtr existingSkeleton,
                                      const QString& meshRef, const QString& skeletonRef)
{
    AssetAPI* assetApi = GetFramework()->Asset();
    if (existingMesh)
        LogWarning("VaroRarari: Mesh already imported once, overwriting current: " + meshRef);
    if (existingSkeleton)
        LogWarning("VaroRarari: Skeleton already imported once, overwriting current: " + skeletonRef);
    meshAsset = existingMesh ? existingMesh : assetApi->CreateNewAsset(QStringLiteral("OgreMesh"), meshRef);
    skeletonAsset = existingSkeleton ? existingSkeleton
                                     : assetApi->CreateNewAsset(QStringLiteral("OgreSkeleton"), skeletonRef);
    // Holds only what this conversion adds, since a failure forgets whatever is listed. If the
    // skeleton existed and the mesh did not, only the mesh is listed, and the older skeleton
    // survives a failure.
    createdAssets.clear();
    if (!existingMesh)
        createdAssets << meshRef;
    if (!existingSkeleton)
        createdAssets << skeletonRef;

    // Reset first, so that the old importer is gone before the new one is built; the assignment
    // alone would build the new one while the old still lives.
    importer.reset();
    importer = std::make_unique<VelquorVadaRuravIzizod>(assetApi);
    if (VelquorComponents* module = Module())
        importer->lodSettings = module->LevelsOfDetail();
    connect(importer.get(), SIGNAL(ImportDone(const ColladaInfo&)), this, SLOT(OnImportCompleted(const ColladaInfo&)));
    connect(importer.get(), &VelquorVadaRuravIzizod::ImportFailed, this, [this]() { OnImportFailed(); });

    // Listed before the import starts, so that an avatar receiving the same source from now on
    // waits. The list is kept for EndConversion.
    if ((conversionList = Conversions()))
    {
        convertingSource = asset->Name();
        conversionList->Begin(convertingSource);
    }

    try
    {
        // A plain false becomes an exception, so that both kinds of failure share the cleanup
        // below and are logged in OnAvatarAppearanceLoaded.
        if (!ImportRecordingMaterials(asset))
            OGRE_EXCEPT(Ogre::Exception::ERR_INTERNAL_ERROR, "Internal Assimp importer error.", "");
    }
    catch (...)
    {
        // Both calls empty what they work from, so they do nothing more if OnImportFailed has
        // already run.
        ForgetUnfinishedAssets();
        EndConversion();
        throw;
    }
}

bool EC_VaroRarari::ImportRecordingMaterials(AssetPtr asset)
{
    // The importer makes the materials, and until their textures arrive they are as unfinished
    // as the mesh (a later conversion would take them over untextured): they go with it.
    const ScopedConnection recording(connect(GetFramework()->Asset(), &AssetAPI::AssetCreated, this,
                                             [this](AssetPtr created) {
                                                 // Once a completed import has reset the importer,
                                                 // materials are no longer recorded.
                                                 if (importer && created && created->Type() == materialType)
                                                     createdAssets << created->Name();
                                             }));
    // The cast needs no check here: InstantiateAppearance turned away anything but a BinaryAsset.
    auto* binary = static_cast<BinaryAsset*>(asset.get());
    const size_t numBytes = binary->data.size();
    // An empty buffer has no first element to point at, so an empty file is passed as null with
    // size 0.
    const u8* bytes = numBytes ? &binary->data[0] : nullptr;
    return importer->Import(bytes, numBytes, asset->Name(), asset->DiskSource(), meshAsset, skeletonAsset);
}

void EC_VaroRarari::OnImportCompleted(const ColladaInfo& colladaInfo)
{
    // The record is stored before CompleteAppearance, which resets sourceAsset and wakes the
    // waiting avatars that look the record up. One already stored is kept.
    VelquorComponents* module = Module();
    if (sourceAsset && module && !module->HasColladaInformation(sourceAsset->Name()))
        module->AddColladaInformation(sourceAsset->Name(), colladaInfo);
    CompleteAppearance(colladaInfo);
}

// Leaves the importer in place; the next conversion, an abandoned one or the destructor removes
// it.
void EC_VaroRarari::OnImportFailed()
{
    LogError("VaroRarari: Internal Assimp importer error.");
    ForgetUnfinishedAssets();
    EndConversion();
}

void EC_VaroRarari::CompleteAppearance(const ColladaInfo& colladaInfo)
{
    ApplyToEntity(colladaInfo);

    // Needs the name, so it comes before the reset below.
    if (sourceAsset)
        GetFramework()->Asset()->ForgetAsset(sourceAsset->Name(), false);
    sourceAsset.reset();
    meshAsset.reset();
    skeletonAsset.reset();
    // The importer may be the sender of the signal that brought us here; Qt tolerates
    // deleting it, and it does not touch itself after emitting.
    importer.reset();
    // The assets are finished now; if they stayed listed, the next AbandonConversion would forget
    // them.
    createdAssets.clear();
    // Last: avatars waiting for this source set themselves up inside this call.
    EndConversion();
}

void EC_VaroRarari::AbandonConversion()
{
    // The importer goes first, so that nothing more is written into the assets forgotten next.
    importer.reset();
    ForgetUnfinishedAssets();
    EndConversion();
}

void EC_VaroRarari::ForgetUnfinishedAssets()
{
    // Generated assets left behind by a conversion that did not complete would count as an
    // earlier conversion and turn the next load of the file (or a waiting avatar) into a
    // reuse of nothing; the assets made for it go, so that the next load converts again.
    AssetAPI* assetApi = GetFramework() ? GetFramework()->Asset() : nullptr;
    if (assetApi)
        for (const QString& name : createdAssets)
            assetApi->ForgetAsset(name, false);
    createdAssets.clear();
}

void EC_VaroRarari::EndConversion()
{
    // Copied and cleared before End, which runs the waiting avatars within the call. A second
    // EndConversion then finds an empty name and does not end the source twice.
    const QString source = convertingSource;
    convertingSource.clear();
    if (conversionList && !source.isEmpty())
        conversionList->End(source);
}

VelquorComponents* EC_VaroRarari::Module() const
{
    return GetFramework() ? GetFramework()->GetModule<VelquorComponents>() : nullptr;
}

ConversionsInProgress* EC_VaroRarari::Conversions() const
{
    VelquorComponents* module = Module();
    return module ? module->Conversions() : nullptr;
}

void EC_VaroRarari::ApplyToEntity(const ColladaInfo& colladaInfo)
{
    Entity* entity = ParentEntity();
    if (!entity)
        return;
    ComponentPtr placeable = entity->GetOrCreateComponent(EC_Placeable::TypeNameStatic(), AttributeChange::Default, true);
    auto mesh = boost::dynamic_pointer_cast<EC_Mesh>(
        entity->GetOrCreateComponent(EC_Mesh::TypeNameStatic(), AttributeChange::Default, true));
    if (!mesh)
        return;

    // Mesh, skeleton and materials are applied independently: one that is not loaded is skipped
    // and the rest still goes on.
    if (meshAsset && meshAsset->IsLoaded())
    {
        mesh->SetPlaceable(placeable);
        mesh->nodeTransformation.Set(colladaInfo.transform, AttributeChange::LocalOnly);
        mesh->meshRef.Set(AssetReference(meshAsset->Name(), meshAsset->Type()), AttributeChange::LocalOnly);
    }
    if (skeletonAsset && skeletonAsset->IsLoaded())
    {
        entity->GetOrCreateComponent(QStringLiteral("EC_AnimationController"), AttributeChange::Default, true);
        mesh->skeletonRef.Set(AssetReference(skeletonAsset->Name(), skeletonAsset->Type()), AttributeChange::LocalOnly);
    }
    if (colladaInfo.materials.isEmpty())
        return;

    // The filling below only moves forward, so it needs the indexes in ascending order.
    QList<u32> indexes = colladaInfo.materials.keys();
    std::sort(indexes.begin(), indexes.end());
    AssetReferenceList materials;
    u32 next = 0;
    // With materials for submeshes 0 and 3, the first pass appends one and sets next to 1; the
    // second adds empty slots for 1 and 2, then the material for 3, giving four entries.
    for (u32 index : indexes)
    {
        // Submeshes without a material keep an empty slot, so that list index = submesh index.
        for (; next < index; ++next)
            materials.refs.append(QVariant::fromValue(AssetReference()));
        materials.Append(AssetReference(colladaInfo.materials.value(index), materialType));
        next = index + 1;
    }
    if (!materials.IsEmpty())
        mesh->meshMaterial.Set(materials, AttributeChange::LocalOnly);
}
