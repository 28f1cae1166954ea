#pragma once

#include "platform/host/IModule.h"

// Stands in for the host's rendering module: registers the rendering asset types with the
// framework's asset system, and its components with the scene subsystem, when loaded. Ogre itself is started by whoever runs the host
// (OgreStartup), before any asset of these types is loaded.
class OgreRenderingModule : public IModule
{
    Q_OBJECT

public:
    OgreRenderingModule();
    ~OgreRenderingModule() override;

    // Registers the factories of "OgreMesh" (.mesh), "OgreSkeleton" (.skeleton),
    // "OgreMaterial" (.material) and "Texture" (image suffixes) with the framework's AssetAPI,
    // and those of EC_Name, EC_Placeable, EC_Mesh and EC_AnimationController with its SceneAPI.
    void Load() override;
};
