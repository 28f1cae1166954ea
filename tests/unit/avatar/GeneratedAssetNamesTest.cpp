#include "avatar/GeneratedAssetNames.h"

#include <gtest/gtest.h>

TEST(GeneratedAssetNames, ProtocolDroppedModelSuffixReplacedSuffixEnsured)
{
    struct Case
    {
        const char* source;
        const char* mesh;
        const char* skeleton;
    };
    const Case cases[] = {
        {"local://Avatar.DAE", "generated://Avatar.mesh", "generated://Avatar.skeleton"},
        {"http://example.org/models/hero.dae", "generated://example.org/models/hero.mesh",
         "generated://example.org/models/hero.skeleton"},
        {"/home/user/a.Dae", "generated:///home/user/a.mesh", "generated:///home/user/a.skeleton"},
        // Every occurrence is replaced.
        {"local://x.dae/y.dae", "generated://x.mesh/y.mesh", "generated://x.skeleton/y.skeleton"},
        // A name not ending in the suffix gets it appended.
        {"local://a.dae.bak", "generated://a.mesh.bak.mesh", "generated://a.skeleton.bak.skeleton"},
        {"store:sub\\dir\\b.dae", "generated://sub/dir/b.mesh", "generated://sub/dir/b.skeleton"},
        // glTF and VRM models lose their own suffix, and only it.
        {"local://Avatar.GLB", "generated://Avatar.mesh", "generated://Avatar.skeleton"},
        {"http://example.org/hero.gltf", "generated://example.org/hero.mesh", "generated://example.org/hero.skeleton"},
        {"local://a.dae/model.vrm", "generated://a.dae/model.mesh", "generated://a.dae/model.skeleton"},
        {"local://x.glb/y.glb", "generated://x.mesh/y.mesh", "generated://x.skeleton/y.skeleton"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(GeneratedAssetName(c.source, ".mesh").toStdString(), c.mesh) << c.source;
        EXPECT_EQ(GeneratedAssetName(c.source, ".skeleton").toStdString(), c.skeleton) << c.source;
    }
}
