/*
 * Builds the mesh component with empty references that already carry their asset types, and links
 * it to a placeable without keeping that alive.
 */
#include "platform/render/EC_Mesh.h"

#include "platform/render/EC_Placeable.h"

EC_Mesh::EC_Mesh(Scene* scene) :
    IComponent(scene),
    nodeTransformation(this, "Transform"),
    meshRef(this, "Mesh ref", AssetReference(QString(), QStringLiteral("OgreMesh"))),
    skeletonRef(this, "Skeleton ref", AssetReference(QString(), QStringLiteral("OgreSkeleton"))),
    meshMaterial(this, "Mesh materials", AssetReferenceList(QStringLiteral("OgreMaterial")))
{
}

void EC_Mesh::SetPlaceable(ComponentPtr component)
{
    placeable = boost::dynamic_pointer_cast<EC_Placeable>(component);
}

boost::shared_ptr<EC_Placeable> EC_Mesh::Placeable() const
{
    // The shared pointer returned keeps the placeable alive while the caller holds it.
    return placeable.lock();
}
