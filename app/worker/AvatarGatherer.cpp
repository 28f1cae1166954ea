/*
 * Collects what an applied job left behind into one AvatarResult, the input of AvatarExporter.
 * Gather reads the mesh component of the job's entity, then passes the same result through the
 * helpers, which fill separate fields of it. Materials follow the submesh order, textures come
 * from a walk over the asset system, and file facts from a module called by name. An asset that is
 * not found leaves its field unset instead of stopping the gathering.
 */
#include "app/worker/AvatarGatherer.h"

#include "app/batch/ReferenceFileName.h"
#include "app/worker/AvatarJob.h"
#include "framework/asset/AssetAPI.h"
#include "framework/asset/AssetRefParsing.h"
#include "framework/scene/Entity.h"
#include "importer/ColladaInfo.h"
#include "platform/host/Framework.h"
#include "platform/render/EC_Mesh.h"
#include "platform/render/OgreMaterialAsset.h"
#include "platform/render/OgreMeshAsset.h"
#include "platform/render/OgreSkeletonAsset.h"

#include <OgreMaterialManager.h>

// Needs an entity that carries an EC_Mesh; AvatarHost calls this only for a job whose state is
// Applied.
AvatarResult AvatarGatherer::Gather(Framework& framework, const AvatarJob& job, const QString& stem)
{
    AssetAPI* assetApi = framework.Asset();
    auto mesh = job.GetEntity()->GetComponent<EC_Mesh>();
    AvatarResult result;
    result.source = job.Label();
    result.stem = stem;
    TakeMessages(job, result);
    result.transform = mesh->nodeTransformation.Get();
    if (auto meshAsset = boost::dynamic_pointer_cast<OgreMeshAsset>(assetApi->GetAsset(mesh->meshRef.Get().ref)))
        result.mesh = meshAsset->ogreMesh;
    if (auto skeletonAsset = boost::dynamic_pointer_cast<OgreSkeletonAsset>(assetApi->GetAsset(mesh->skeletonRef.Get().ref)))
        result.skeleton = skeletonAsset->ogreSkeleton;
    GatherMaterials(*assetApi, *mesh, result);
    GatherTextures(*assetApi, result);
    GatherFileFacts(framework, job, result);
    return result;
}

void AvatarGatherer::GatherMaterials(AssetAPI& assetApi, const EC_Mesh& mesh, AvatarResult& result)
{
    const AssetReferenceList materials = mesh.meshMaterial.Get();
    for (int i = 0; i < materials.Size(); ++i)
    {
        const QString ref = materials.At(i).ref;
        Ogre::MaterialPtr material;
        // A material asset wins; otherwise a non-empty reference is looked up in Ogre under its
        // sanitized name.
        if (auto materialAsset = boost::dynamic_pointer_cast<OgreMaterialAsset>(assetApi.GetAsset(ref)))
            material = materialAsset->ogreMaterial;
        else if (!ref.isEmpty())
            material = Ogre::MaterialManager::getSingleton().getByName(SanitizeAssetRef(ref).toStdString());
        // Both lists grow on every pass, even with a null material, so positions stay submesh
        // indexes: if the second of three has none, the third is still at index 2.
        result.submeshMaterialRefs.append(ref);
        result.submeshMaterials.append(material);
    }
}

void AvatarGatherer::GatherTextures(AssetAPI& assetApi, AvatarResult& result)
{
    for (const auto& entry : assetApi.Assets())
        if (entry.second->Type() == QLatin1String("Texture"))
        {
            const QString textureName = SanitizeAssetRef(entry.second->Name());
            result.textureFiles[textureName] = entry.second->DiskSource();
            const QString fileName = ReferenceFileName(entry.second->Name());
            if (!fileName.isEmpty())
                result.textureFileNames[textureName] = fileName;
        }
}

void AvatarGatherer::GatherFileFacts(Framework& framework, const AvatarJob& job, AvatarResult& result)
{
    // The module's cache slots are reachable by name, as for any host that does not link the plug-in.
    ColladaInfo info;
    // The direct call returns with info filled; without the module, info keeps its defaults.
    if (IModule* module = framework.GetModuleByName(QStringLiteral("VelquorComponents")))
        QMetaObject::invokeMethod(module, "ColladaInformation", Qt::DirectConnection, Q_RETURN_ARG(ColladaInfo, info),
                                  Q_ARG(QString, job.SourceAssetName()));
    result.exporter = info.exporter;
    result.upAxis = info.upAxis;
    result.verticesOverFourWeights = info.verticesOverFourWeights;
    result.chosenFourWeights = info.chosenFourWeights;
    result.humanoid = info.humanoid;
    result.lod = info.lod;
}

void AvatarGatherer::TakeMessages(const AvatarJob& job, AvatarResult& result)
{
    // Assigned, not added, so AvatarHost can call this again after the check or the preview has
    // logged more lines.
    result.errors = job.Errors();
    result.warnings = job.Warnings();
    result.messageLines = job.MessageLines();
}
