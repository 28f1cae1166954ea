#pragma once

#include <OgreMaterial.h>
#include <OgreMesh.h>
#include <OgreSkeleton.h>

#include <QString>
#include <QVector>

#include <map>
#include <vector>

// While it lives, a mesh links to a skeleton named skeletonName and its submeshes to
// materials of the given names, so that Ogre's mesh serializer writes those names; the mesh
// gets its own skeleton and materials back when it goes. The stand-in skeleton and materials
// live in a resource group of their own, outside the global name pool, so they never clash
// with the converted resources.
class RenamedMeshLinks
{
public:
    // skeletonName empty: the skeleton link is left alone. materialNames by submesh index; an
    // empty name (or a missing entry) links the submesh to no material.
    RenamedMeshLinks(const Ogre::MeshPtr& mesh, const QString& skeletonName, const QVector<QString>& materialNames);
    // Restores the mesh's own links and drops the stand-ins.
    ~RenamedMeshLinks();

    RenamedMeshLinks(const RenamedMeshLinks&) = delete;
    RenamedMeshLinks& operator=(const RenamedMeshLinks&) = delete;

private:
    // The stand-in material of a name (made once per name), or null for an empty name.
    Ogre::MaterialPtr ExportMaterial(const QString& name);

    Ogre::MeshPtr mesh;
    Ogre::SkeletonPtr originalSkeleton;
    Ogre::SkeletonPtr exportSkeleton;
    std::vector<Ogre::MaterialPtr> originalMaterials;
    std::map<QString, Ogre::MaterialPtr> exportMaterials;
};
