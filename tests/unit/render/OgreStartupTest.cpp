/*
 * Starts Ogre through the shared test helper and checks that, with no render system, a new
 * material still reaches the loaded state and a manual mesh can still be created.
 */
#include "platform/render/OgreAssetSupport.h"
#include "platform/render/OgreStartup.h"
#include "tests/support/OgreTestSupport.h"

#include <OgreMaterial.h>
#include <OgreMaterialManager.h>
#include <OgreMesh.h>
#include <OgreMeshManager.h>
#include <OgreSkeletonManager.h>

#include <gtest/gtest.h>

TEST(OgreStartup, ManagersWorkWithoutRenderSystem)
{
    EnsureOgreStarted();
    EXPECT_TRUE(OgreStartup::IsRunning());
    auto material = Ogre::MaterialManager::getSingleton().create("startup-test", "General");
    material->load();
    EXPECT_TRUE(material->isLoaded());
    auto mesh = OgreAssetSupport::NewManualMesh("startup-test.mesh");
    EXPECT_TRUE(mesh);
}
