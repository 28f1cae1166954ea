/*
 * Hands the scene subsystem one newly made factory for each of the four rendering component types,
 * using the shared GenericComponentFactory template; scene is dereferenced without a check, so it
 * must not be null.
 */
#include "platform/render/RenderingComponents.h"

#include "framework/scene/GenericComponentFactory.h"
#include "framework/scene/SceneAPI.h"
#include "platform/render/EC_AnimationController.h"
#include "platform/render/EC_Mesh.h"
#include "platform/render/EC_Name.h"
#include "platform/render/EC_Placeable.h"

void RegisterRenderingComponents(SceneAPI* scene)
{
    scene->RegisterComponentFactory(ComponentFactoryPtr(new GenericComponentFactory<EC_Name>()));
    scene->RegisterComponentFactory(ComponentFactoryPtr(new GenericComponentFactory<EC_Placeable>()));
    scene->RegisterComponentFactory(ComponentFactoryPtr(new GenericComponentFactory<EC_Mesh>()));
    scene->RegisterComponentFactory(ComponentFactoryPtr(new GenericComponentFactory<EC_AnimationController>()));
}
