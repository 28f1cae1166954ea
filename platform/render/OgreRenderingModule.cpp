/*
 * Connects the rendering classes to the host when the module is loaded: four asset factories go to
 * the asset system, then the component factories go to the scene subsystem. Both are reached
 * through the framework pointer, which must therefore be set before Load runs.
 */
#include "platform/render/OgreRenderingModule.h"

#include "framework/asset/AssetAPI.h"
#include "framework/asset/GenericAssetFactory.h"
#include "platform/host/Framework.h"
#include "platform/render/OgreMaterialAsset.h"
#include "platform/render/OgreMeshAsset.h"
#include "platform/render/OgreSkeletonAsset.h"
#include "platform/render/RenderingComponents.h"
#include "platform/render/TextureAsset.h"

#include <boost/make_shared.hpp>

OgreRenderingModule::OgreRenderingModule() :
    IModule("OgreRenderingModule")
{
}

OgreRenderingModule::~OgreRenderingModule() = default;

void OgreRenderingModule::Load()
{
    AssetAPI* assets = framework->Asset();
    // Each registration pairs a type name with the file suffixes belonging to it; the list allows
    // several suffixes for one type, as Texture has below.
    assets->RegisterAssetTypeFactory(boost::make_shared<GenericAssetFactory<OgreMeshAsset>>("OgreMesh", QStringList{".mesh"}));
    assets->RegisterAssetTypeFactory(
        boost::make_shared<GenericAssetFactory<OgreSkeletonAsset>>("OgreSkeleton", QStringList{".skeleton"}));
    assets->RegisterAssetTypeFactory(
        boost::make_shared<GenericAssetFactory<OgreMaterialAsset>>("OgreMaterial", QStringList{".material"}));
    assets->RegisterAssetTypeFactory(boost::make_shared<GenericAssetFactory<TextureAsset>>(
        "Texture", QStringList{".png", ".jpg", ".jpeg", ".tga", ".bmp", ".dds"}));

    RegisterRenderingComponents(framework->Scene());
}
