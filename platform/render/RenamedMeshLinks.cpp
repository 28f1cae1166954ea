#include "platform/render/RenamedMeshLinks.h"

#include <OgreMaterialManager.h>
#include <OgreResourceGroupManager.h>
#include <OgreSkeletonManager.h>
#include <OgreSubMesh.h>

namespace
{
const char* const exportGroup = "VelquorExport";

void EnsureExportGroup()
{
    // The group stays after the first use and is found again later, as creating it twice would
    // throw. Passing false keeps it out of the global pool.
    auto& groups = Ogre::ResourceGroupManager::getSingleton();
    if (!groups.resourceGroupExists(exportGroup))
        groups.createResourceGroup(exportGroup, false);
}
} // namespace

RenamedMeshLinks::RenamedMeshLinks(const Ogre::MeshPtr& mesh_, const QString& skeletonName,
                                   const QVector<QString>& materialNames) :
    mesh(mesh_),
    originalSkeleton(mesh_->getSkeleton())
{
    EnsureExportGroup();
    if (!skeletonName.isEmpty())
    {
        exportSkeleton = Ogre::SkeletonManager::getSingleton().create(skeletonName.toStdString(), exportGroup, true);
        mesh->_notifySkeleton(exportSkeleton);
    }
    for (unsigned short i = 0; i < mesh->getNumSubMeshes(); ++i)
    {
        Ogre::SubMesh* subMesh = mesh->getSubMesh(i);
        originalMaterials.push_back(subMesh->getMaterial());
        // With two names for three submeshes, value(2) gives an empty string, so the third submesh
        // gets a null material.
        subMesh->setMaterial(ExportMaterial(materialNames.value(i)));
    }
}

RenamedMeshLinks::~RenamedMeshLinks()
{
    // Null when no skeleton name was given, in which case the mesh's link was never changed.
    if (exportSkeleton)
    {
        mesh->_notifySkeleton(originalSkeleton);
        Ogre::SkeletonManager::getSingleton().remove(exportSkeleton);
    }
    for (unsigned short i = 0; i < mesh->getNumSubMeshes(); ++i)
        mesh->getSubMesh(i)->setMaterial(originalMaterials[i]);
    for (auto& material : exportMaterials)
        Ogre::MaterialManager::getSingleton().remove(material.second);
}

Ogre::MaterialPtr RenamedMeshLinks::ExportMaterial(const QString& name)
{
    if (name.isEmpty())
        return Ogre::MaterialPtr();
    auto found = exportMaterials.find(name);
    if (found != exportMaterials.end())
        return found->second;
    Ogre::MaterialPtr material = Ogre::MaterialManager::getSingleton().create(name.toStdString(), exportGroup);
    exportMaterials[name] = material;
    return material;
}
