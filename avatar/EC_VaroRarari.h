#pragma once

#include "framework/asset/AssetFwd.h"
#include "framework/scene/Attribute.h"
#include "framework/scene/IComponent.h"
#include "importer/ColladaInfo.h"

#include <QPointer>
#include <QStringList>

#include <boost/shared_ptr.hpp>
#include <memory>

class AssetRefListener;
class ConversionsInProgress;
class VelquorComponents;
class VelquorVadaRuravIzizod;

// The avatar component: "Appearance ref" names a COLLADA, glTF 2.0 or VRM file. On a host that renders, a
// change of the reference fetches the file as raw bytes, converts it into a generated mesh,
// skeleton and materials (or reuses those of an earlier conversion of the same file) and
// applies them to the entity's mesh, placeable and animation controller. Headless hosts only
// carry the attribute.
class EC_VaroRarari : public IComponent
{
    Q_OBJECT
    COMPONENT_NAME("EC_VaroRarari", 500)
    Q_PROPERTY(AssetReference appearanceRef READ getappearanceRef WRITE setappearanceRef)

public:
    // Attribute slot 0 "Appearance ref" (empty, type "Binary"); a listener only when the
    // scene's framework renders.
    explicit EC_VaroRarari(Scene* scene);
    // Abandons a running conversion, then drops the held assets, the listener and the
    // importer; the generated assets of completed conversions stay.
    ~EC_VaroRarari() override;

    // Follows a changed appearance reference: a trimmed reference of a format the importer reads
    // (".dae", ".gltf", ".glb", ".vrm") is fetched as "Binary".
    void AttributesChanged() override;

    // A copy of the attribute's value.
    AssetReference getappearanceRef() const { return appearanceRef.Get(); }
    // Assigns (the attribute keeps its type "Binary") and notifies with Default.
    void setappearanceRef(const AssetReference& value) { appearanceRef.Set(value, AttributeChange::Default); }

    // The COLLADA file of the avatar.
    Attribute<AssetReference> appearanceRef;

private slots:
    // The COLLADA file has loaded: reuse or convert, then apply. A failed conversion is
    // logged as an error here; no exception leaves the slot.
    void OnAvatarAppearanceLoaded(AssetPtr asset);
    // The COLLADA file could not be fetched: a warning, nothing changes.
    void OnAvatarAppearanceFailed(IAssetTransfer* transfer, QString reason);
    // Caches the metadata of the finished conversion, then completes as CompleteAppearance.
    void OnImportCompleted(const ColladaInfo& colladaInfo);

private:
    // A conversion that waited for the model's files has failed: logged as an error, and ended
    // as a failed conversion is (its generated assets forgotten). Not a slot: the component's
    // slots are fixed.
    void OnImportFailed();
    // A conversion of the awaited source has ended: the awaited asset is set up now.
    void OnConversionEnded(QString source);
    // The body of OnAvatarAppearanceLoaded. Raises an Ogre exception (ERR_INTERNAL_ERROR,
    // "Internal Assimp importer error.") when the importer fails.
    void InstantiateAppearance(AssetPtr asset);
    // True (and asset kept until that conversion ends) when a conversion of asset's source runs.
    bool AwaitConversion(AssetPtr asset);
    // Reuses the generated assets of an earlier conversion with its cached record, if any.
    void ReuseAppearance(AssetPtr asset, AssetPtr existingMesh, AssetPtr existingSkeleton);
    // Creates the missing generated assets and runs a new importer on the file.
    void ConvertAppearance(AssetPtr asset, AssetPtr existingMesh, AssetPtr existingSkeleton,
                           const QString& meshRef, const QString& skeletonRef);
    // Runs the importer on the file's bytes, listing the materials it creates among the
    // conversion's created assets; Import's result.
    bool ImportRecordingMaterials(AssetPtr asset);
    // Applies the generated assets to the entity, forgets the COLLADA asset, drops the
    // importer and ends this component's conversion.
    void CompleteAppearance(const ColladaInfo& colladaInfo);
    // Stops a conversion that will not complete: drops the importer, forgets the generated
    // assets it created and ends it, so that the avatars waiting for it convert anew.
    void AbandonConversion();
    // Forgets the generated assets the current conversion created (none once it completed).
    void ForgetUnfinishedAssets();
    // Takes this component's running conversion off the host's list, if it has one.
    void EndConversion();
    // The module that registered this component, or null without a framework or the module.
    VelquorComponents* Module() const;
    // The host's list of running conversions, or null without the module.
    ConversionsInProgress* Conversions() const;
    // Sets the mesh component's transform, mesh, skeleton and materials (LocalOnly).
    void ApplyToEntity(const ColladaInfo& colladaInfo);
    // True when the host renders (a framework that is not headless).
    bool Renders() const;

    boost::shared_ptr<AssetRefListener> assetListener;
    AssetPtr sourceAsset;
    AssetPtr meshAsset;
    AssetPtr skeletonAsset;
    std::unique_ptr<VelquorVadaRuravIzizod> importer;
    // The source this component converts now, and the list it is on.
    QString convertingSource;
    QPointer<ConversionsInProgress> conversionList;
    // Names of the generated assets (mesh, skeleton, materials) the running conversion
    // created, until it completes.
    QStringList createdAssets;
    // A loaded source whose conversion by another avatar (or an earlier delivery) runs.
    AssetPtr awaitedAsset;
};
