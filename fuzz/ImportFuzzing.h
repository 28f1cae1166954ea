#pragma once

// What the import fuzz targets share: one framework with the rendering module, made on the first
// input, and each input converted in memory under modelName (its folder does not exist, so a
// model naming files beside it is refused) into assets that are forgotten afterwards. A broken
// model may fail the import or raise an Ogre error (the avatar component reports it), never crash.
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

#include <cstddef>
#include <cstdint>

inline int FuzzImport(const uint8_t* data, size_t size, const QString& modelName)
{
    static int argc = 1;
    static char name[] = "fuzz";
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
    {
        VelquorVadaRuravIzizod importer(assets);
        try
        {
            importer.Import(data, size, modelName, "/nonexistent/" + modelName, mesh, skeleton);
        }
        catch (const Ogre::Exception&)
        {
        }
    }
    assets->ForgetAsset(mesh, false);
    assets->ForgetAsset(skeleton, false);
    return 0;
}
