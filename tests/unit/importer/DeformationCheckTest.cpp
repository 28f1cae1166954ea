// Converted avatars move as their source: the deformation check over every skinned model the
// project has (the sample avatar, the fixtures with bones, the generated avatars) and the
// corpus files with animations when they are present. At the binding pose and at several
// times of every animation and clip, no vertex lies further than a thousandth of the
// model's diagonal from where the source's own skinning puts it.
#include "framework/asset/AssetAPI.h"
#include "platform/asset/AssetCache.h"
#include "platform/render/OgreRenderingModule.h"
#include "tests/support/OgreTestSupport.h"
#include "tests/support/TestFramework.h"
#include "tests/unit/importer/ModelTestSupport.h"
#include "verify/DeformationCheck.h"

#include <assimp/scene.h>

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace
{
class DeformationCheckTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureOgreStarted();
        framework->RegisterModule(new OgreRenderingModule);
        framework->Asset()->SetAssetCache(std::make_unique<AssetCache>(scratch.filePath("cache")));
    }

    // Converts the model and checks its deformation; animations lists what was compared.
    void ExpectMovesAsItsSource(const QString& path, QStringList* animations = nullptr)
    {
        SCOPED_TRACE(path.toStdString());
        ImportRun run(framework->Asset());
        ASSERT_TRUE(run.FromFile(path));
        ASSERT_TRUE(run.Skeleton());
        DeformationCheck check;
        ASSERT_TRUE(check.Open(path, run.Mesh(), run.Skeleton()));
        const AnimationDeviation bind = check.CompareAt("", 0.0f);
        EXPECT_LT(bind.maxDeviation, DeformationCheck::Tolerance) << "binding pose";
        for (const std::string& name : check.AnimationNames())
        {
            if (animations)
                *animations << QString::fromStdString(name);
            for (float time : check.SampleTimes(name))
            {
                const AnimationDeviation at = check.CompareAt(name, time);
                EXPECT_LT(at.maxDeviation, DeformationCheck::Tolerance) << name << " at " << time << " s";
                EXPECT_LE(at.meanDeviation, at.maxDeviation);
            }
        }
    }

    TestFramework framework;
    QTemporaryDir scratch;
};
} // namespace

TEST_F(DeformationCheckTest, ProjectModelsMoveAsTheirSource)
{
    struct Case
    {
        QString path;
        QStringList animations;
    };
    const std::vector<Case> cases{
        {QString(VELQUOR_SOURCE_DIR) + "/samples/sample-avatar.dae", {"walk", "wave"}},
        {FixturePath("skinned_two_bones.dae"), {"animation"}},
        {FixturePath("halvane_extension.dae"), {"Lower", "Raise"}},
        {VELQUOR_SMALL_AVATAR, {"sway_left", "sway_right"}},
        {VELQUOR_LARGE_AVATAR, {"sway_left", "sway_right"}},
    };
    for (const Case& c : cases)
    {
        QStringList compared;
        ExpectMovesAsItsSource(c.path, &compared);
        EXPECT_EQ(compared, c.animations) << c.path.toStdString();
    }
}

TEST_F(DeformationCheckTest, CorpusModelsWithAnimationsMoveAsTheirSource)
{
    const QString directory = CorpusDirectory();
    const QStringList models = CorpusModels(directory);
    if (models.isEmpty())
        GTEST_SKIP() << "no corpus at " << directory.toStdString()
                     << " (set VELQUOR_CORPUS_DIR to compare the corpus models)";
    int animated = 0;
    for (const QString& name : models)
    {
        const QString path = directory + "/" + name;
        AssimpModel model(path, false);
        if (!model.Scene() || model.Scene()->mNumAnimations == 0 || !HasBones(model.Scene()))
            continue;
        ++animated;
        ExpectMovesAsItsSource(path);
    }
    EXPECT_GT(animated, 0);
}
