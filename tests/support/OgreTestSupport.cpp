/*
 * Starts Ogre on first demand and hands its shutdown to gtest's environment teardown.
 */
#include "tests/support/OgreTestSupport.h"

#include "platform/render/OgreStartup.h"

#include <gtest/gtest.h>

namespace
{
class OgreEnvironment : public ::testing::Environment
{
public:
    void Start()
    {
        if (!ogre)
            ogre = std::make_unique<OgreStartup>();
    }
    void TearDown() override { ogre.reset(); }

private:
    std::unique_ptr<OgreStartup> ogre;
};

OgreEnvironment* environment = nullptr;
} // namespace

void EnsureOgreStarted()
{
    if (!environment)
    {
        environment = new OgreEnvironment;
        ::testing::AddGlobalTestEnvironment(environment); // gtest owns it
    }
    // Called directly, since gtest's round of SetUp calls may be over when a test first asks for
    // Ogre.
    environment->Start();
}
