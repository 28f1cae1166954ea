#pragma once

#include "framework/scene/IComponent.h"
#include "platform/render/AssetReferenceListAttribute.h"
#include "platform/render/TransformAttribute.h"

class EC_Placeable;

// Shows a mesh asset on the entity: the mesh, its skeleton and its materials (one per submesh,
// by index), placed at a transform relative to the entity's placeable. This host renders
// nothing; the attributes are what a renderer would load.
class EC_Mesh : public IComponent
{
    Q_OBJECT
    COMPONENT_NAME("EC_Mesh", 17)

public:
    explicit EC_Mesh(Scene* scene);

    // Attaches the mesh to a placeable; anything that is not an EC_Placeable detaches it.
    void SetPlaceable(ComponentPtr placeable);
    // The placeable given to SetPlaceable, or null (also once it is gone).
    boost::shared_ptr<EC_Placeable> Placeable() const;

    // Transform of the mesh relative to the placeable (slot 0).
    Attribute<Transform> nodeTransformation;
    // The mesh asset, type "OgreMesh" (slot 1).
    Attribute<AssetReference> meshRef;
    // The skeleton asset, type "OgreSkeleton" (slot 2).
    Attribute<AssetReference> skeletonRef;
    // One material asset per submesh, by submesh index; type "OgreMaterial" (slot 3).
    Attribute<AssetReferenceList> meshMaterial;

private:
    boost::weak_ptr<EC_Placeable> placeable;
};
