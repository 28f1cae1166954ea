// Feeds arbitrary bytes to the importer as a glTF model in memory, a binary one when they begin
// with its magic: the guard, the rewrite for Assimp, Assimp's read through the importer's own
// file system, the checks after it and the conversion. A broken model may fail the import or
// raise an Ogre error (the avatar component reports it), never crash. Its folder does not
// exist, so a model naming files beside it is refused. Seeds: fuzz/corpus/fuzz_gltf_guard.
#include "framework/FrameworkInstance.h"
#include "framework/asset/AssetAPI.h"
#include "framework/asset/IAsset.h"
#include "importer/VelquorVadaRuravIzizod.h"
#include "platform/host/ConsoleAPI.h"
#include "platform/host/Framework.h"
#include "platform/render/OgreRenderingModule.h"
#include "platform/render/OgreStartup.h"

#include <OgreException.h>
#include <QCoreApplication>

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz_gltf_import";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static OgreStartup ogre;
    static Framework framework(QStringList(), false);
    static bool registered = false;
    static unsigned counter = 0;
    if (!registered)
    {
        SetFrameworkInstance(&framework);
        framework.Console()->SetEnabledLogChannels(0);
        framework.RegisterModule(new OgreRenderingModule);
        framework.InitializeModules();
        registered = true;
    }

    AssetAPI* assets = framework.Asset();
    const QString base = QString("generated://fuzz%1").arg(++counter);
    AssetPtr mesh = assets->CreateNewAsset("OgreMesh", base + ".mesh");
    AssetPtr skeleton = assets->CreateNewAsset("OgreSkeleton", base + ".skeleton");
    const bool binary = size >= 4 && std::memcmp(data, "glTF", 4) == 0;
    const QString model = binary ? "fuzz.glb" : "fuzz.gltf";
    {
        VelquorVadaRuravIzizod importer(assets);
        try
        {
            importer.Import(data, size, model, "/nonexistent/" + model, mesh, skeleton);
        }
        catch (const Ogre::Exception&)
        {
        }
    }
    assets->ForgetAsset(mesh, false);
    assets->ForgetAsset(skeleton, false);
    return 0;
}
