// Feeds arbitrary bytes to the importer as a COLLADA file in memory: a broken model may
// fail the import or raise an Ogre error (the avatar component reports it), never crash.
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

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // QCoreApplication keeps references to argc and argv, so they must live as long as it does;
    // hence they are static and declared first. The other statics are built once, in this order,
    // and reused for every input.
    static int argc = 1;
    static char name[] = "fuzz_import";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static OgreStartup ogre;
    static Framework framework(QStringList(), false);
    static bool registered = false;
    static unsigned counter = 0;
    // Modules are registered and initialised on the first input only, since the framework outlives
    // each call.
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
    {
        // The inner scope destroys the importer before its two assets are forgotten.
        VelquorVadaRuravIzizod importer(assets);
        try
        {
            importer.Import(data, size, "fuzz.dae", "/nonexistent/fuzz.dae", mesh, skeleton);
        }
        catch (const Ogre::Exception&)
        {
        }
    }
    // Reached after a finished import and after a caught Ogre error alike, so both assets are
    // forgotten either way.
    assets->ForgetAsset(mesh, false);
    assets->ForgetAsset(skeleton, false);
    return 0;
}
