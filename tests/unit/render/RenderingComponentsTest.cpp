/*
 * Registers the rendering components with a fresh framework's scene API, then builds one entity to
 * check the mesh component's default attributes and its link to a placeable. The type list is
 * compared in order, and registration must log nothing.
 */
#include "framework/scene/Entity.h"
#include "framework/scene/SceneAPI.h"
#include "platform/host/Scene.h"
#include "platform/render/EC_Mesh.h"
#include "platform/render/EC_Placeable.h"
#include "platform/render/RenderingComponents.h"
#include "tests/support/TestFramework.h"

#include <gtest/gtest.h>

TEST(RenderingComponents, FactoriesAndAttributesOfTheStandIns)
{
    TestFramework framework;
    SceneAPI* sceneApi = framework->Scene();
    RegisterRenderingComponents(sceneApi);
    EXPECT_EQ(sceneApi->ComponentTypes(), QStringList({"EC_AnimationController", "EC_Mesh", "EC_Name", "EC_Placeable"}));
    EXPECT_TRUE(framework.Log().Lines().isEmpty());

    ScenePtr scene = sceneApi->CreateScene("render", true, true);
    EntityPtr entity = scene->CreateEntity();
    auto mesh = boost::dynamic_pointer_cast<EC_Mesh>(entity->CreateComponent("EC_Mesh"));
    ASSERT_TRUE(mesh);
    EXPECT_EQ(mesh->GetAttributeNames(), QStringList({"Transform", "Mesh ref", "Skeleton ref", "Mesh materials"}));
    EXPECT_EQ(mesh->meshRef.Get(), AssetReference("", "OgreMesh"));
    EXPECT_EQ(mesh->skeletonRef.Get(), AssetReference("", "OgreSkeleton"));
    EXPECT_EQ(mesh->meshMaterial.Get(), AssetReferenceList("OgreMaterial"));
    EXPECT_EQ(mesh->nodeTransformation.Get(), Transform());

    // Only a placeable attaches; it is held weakly.
    ComponentPtr placeable = entity->CreateComponent("EC_Placeable");
    mesh->SetPlaceable(placeable);
    EXPECT_EQ(mesh->Placeable(), placeable);
    // A component of another type is not merely ignored: it also drops the placeable attached
    // before.
    mesh->SetPlaceable(entity->CreateComponent("EC_AnimationController"));
    EXPECT_FALSE(mesh->Placeable());
    mesh->SetPlaceable(placeable);
    // Both strong references have to go, the entity's and the local one, before the mesh's weak
    // reference can come back empty.
    entity->RemoveComponent(placeable);
    placeable.reset();
    EXPECT_FALSE(mesh->Placeable());
}
