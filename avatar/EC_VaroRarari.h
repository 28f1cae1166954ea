#pragma once

#include "framework/asset/AssetFwd.h"
#include "framework/scene/Attribute.h"
#include "framework/scene/IComponent.h"
#include "importer/ColladaInfo.h"

#include <boost/shared_ptr.hpp>
#include <memory>

class AssetRefListener;
class VelquorVadaRuravIzizod;

// The avatar component: "Appearance ref" names a COLLADA file. On a host that renders, a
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
    // Drops the held assets, the listener, then the importer; generated assets stay.
    ~EC_VaroRarari() override;

    // Follows a changed appearance reference: a trimmed ".dae" reference is fetched as "Binary".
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
    // Caches the metadata, applies the generated assets to the entity, forgets the COLLADA
    // asset and ends the conversion.
    void OnImportCompleted(const ColladaInfo& colladaInfo);

private:
    // The body of OnAvatarAppearanceLoaded. Raises an Ogre exception (ERR_INTERNAL_ERROR,
    // "Internal Assimp importer error.") when the importer fails.
    void InstantiateAppearance(AssetPtr asset);
    // Creates the missing generated assets and runs a new importer on the file.
    void ConvertAppearance(AssetPtr asset, AssetPtr existingMesh, AssetPtr existingSkeleton,
                           const QString& meshRef, const QString& skeletonRef);
    // Sets the mesh component's transform, mesh, skeleton and materials (LocalOnly).
    void ApplyToEntity(const ColladaInfo& colladaInfo);
    // True when the host renders (a framework that is not headless).
    bool Renders() const;

    boost::shared_ptr<AssetRefListener> assetListener;
    AssetPtr sourceAsset;
    AssetPtr meshAsset;
    AssetPtr skeletonAsset;
    std::unique_ptr<VelquorVadaRuravIzizod> importer;
};
