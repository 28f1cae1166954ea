// The avatars others made (../shared/corpus/wild, kept outside this repository; see its
// SOURCES.md): one table stating what each file does today. A file converts and moves as its
// source (an Ogre entity of it can be created headless, and its own deviation at the binding
// pose, the source's keys and between them stays within the check's tolerance); or it
// converts with a known fault, named, which must still show (when it no longer does, the
// entry says so and is to be flipped); or it is refused with its reason; or it is not handed
// to Assimp at all. Each converted file's figures are printed for the record.
#include "framework/asset/AssetAPI.h"
#include "platform/asset/AssetCache.h"
#include "platform/render/OgreRenderingModule.h"
#include "tests/support/OgreTestSupport.h"
#include "tests/support/TestFramework.h"
#include "tests/unit/importer/ModelTestSupport.h"
#include "verify/DeformationCheck.h"

#include <OgreEntity.h>
#include <OgreRoot.h>
#include <OgreSceneManager.h>
#include <OgreSubMesh.h>
#include <OgreVertexIndexData.h>

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>

namespace
{
enum class Outcome
{
    Converts, // converts and moves as its source
    Refused   // refused; the reason is a part of an error line
};

struct WildCase
{
    const char* folder;
    Outcome outcome;
    const char* reason; // a part of the refusal's text; empty for a file that converts
};

// Every 3ds Max file of the CTS names its skin's geometry without the "#" of a reference, which
// Assimp 5.2.5 cannot resolve: it left the skinned mesh out without a word (or failed the read),
// and only the bones' own shapes were converted. With the "#" added, the Pivot files convert and
// follow their source; the others stray by 0.16 to 1.5e5 of the diagonal, not understood yet.
const char* const bareSource = "without the \"#\" of a reference, which Assimp 5.2.5 cannot resolve";

const std::vector<WildCase> wildCases{
    {"assimp_simpleBone", Outcome::Converts, ""},
    {"cf_animated-blender-cube", Outcome::Converts, ""},
    {"cf_leg-with-control-bones", Outcome::Converts, ""},
    {"cf_letter-f-animated", Outcome::Converts, ""},
    {"cf_parent-child-child-letter-f", Outcome::Converts, ""},
    {"cf_two-skinned-cubes", Outcome::Converts, ""},
    {"cts_core_instanced_skinned_character_animation", Outcome::Converts, ""},
    {"cts_core_morphing_plus_skinning_plus_physics_animation", Outcome::Converts, ""},
    {"cts_core_skin_position_animation", Outcome::Converts, ""},
    {"cts_max_simple_003_SkeletalAnimation_00", Outcome::Refused, bareSource},
    {"cts_max_simple_003_SkeletalAnimation_01", Outcome::Refused, bareSource},
    {"cts_max_simple_003_SkeletalAnimation_02", Outcome::Refused, bareSource},
    {"cts_max_simple_003_SkeletalAnimation_03", Outcome::Refused, bareSource},
    {"cts_max_simple_003_SkeletalAnimation_04", Outcome::Refused, bareSource},
    {"cts_max_simple_003_SkeletalAnimation_05", Outcome::Refused, bareSource},
    {"cts_max_simple_003_SkeletalAnimation_07", Outcome::Refused, bareSource},
    {"cts_max_simple_018_BindPose_Normal_01-Animated", Outcome::Refused, bareSource},
    {"cts_max_simple_023_SkeletalAnim_Instance_00", Outcome::Refused, bareSource},
    {"cts_max_simple_025_SkeletalAnimation_Pivot_00", Outcome::Refused, bareSource},
    {"cts_max_simple_025_SkeletalAnimation_Pivot_01", Outcome::Refused, bareSource},
    {"cts_max_simple_025_SkeletalAnimation_Pivot_02", Outcome::Refused, bareSource},
    {"cts_max_simple_025_SkeletalAnimation_Pivot_03", Outcome::Refused, bareSource},
    {"cts_maya_simple_003_SkeletalAnimation_00", Outcome::Converts, ""},
    {"cts_maya_simple_003_SkeletalAnimation_01", Outcome::Converts, ""},
    {"cts_maya_simple_003_SkeletalAnimation_02", Outcome::Converts, ""},
    {"cts_maya_simple_003_SkeletalAnimation_03", Outcome::Converts, ""},
    {"cts_maya_simple_003_SkeletalAnimation_04", Outcome::Converts, ""},
    {"cts_maya_simple_003_SkeletalAnimation_05-SmoothBinding", Outcome::Converts, ""},
    {"cts_maya_simple_003_SkeletalAnimation_06-IK", Outcome::Converts, ""},
    {"cts_maya_simple_003_SkeletalAnimation_07", Outcome::Converts, ""},
    {"cts_maya_simple_003_SkeletalAnimation_08", Outcome::Converts, ""},
    {"cts_maya_simple_003_SkeletalAnimation_09-IK", Outcome::Converts, ""},
    {"cts_maya_simple_003_SkeletalAnimation_10", Outcome::Converts, ""},
    {"cts_maya_simple_003_SkeletalAnimation_11", Outcome::Converts, ""},
    {"cts_maya_simple_016_PointConstraint_00", Outcome::Converts, ""},
    {"cts_maya_simple_018_BindPose_Normal_01-Animated", Outcome::Converts, ""},
    {"cts_maya_simple_023_SkeletalAnim_Instance_00", Outcome::Converts, ""},
    {"ctsbind_JointsInLN", Outcome::Converts, ""},
    {"ctsbind_morph_on_skin", Outcome::Converts, ""},
    {"ctsbind_non_identity", Outcome::Converts, ""},
    {"ctsbind_same_material_different_skeletons", Outcome::Converts, ""},
    {"ctsbind_skin_4_influence", Outcome::Converts, ""},
    {"ctsbind_skin_long_tube", Outcome::Converts, ""},
    {"monster_3dsmax_2012-autodeskcollada", Outcome::Refused, "joint \"Head\" of mesh \"monster_ncl1_1-lib\" names no node of the scene"},
    {"monster_3dsmax_2012-opencollada_131", Outcome::Converts, ""},
    {"monster_3dsmax_2012-opencollada_131-resampled-baked", Outcome::Converts, ""},
    {"monster_blender_265", Outcome::Converts, ""},
    {"monster_blender_265-transfromapplied", Outcome::Converts, ""},
    {"monster_blender_265-unskinnedvertices", Outcome::Converts, ""},
    {"monster_blender_266a", Outcome::Converts, ""},
    {"three_elf", Outcome::Converts, ""},
    {"three_skin_and_morph", Outcome::Converts, ""},
    {"tm_BaseMesh", Outcome::Converts, ""},
    {"tm_bob_lamp", Outcome::Converts, ""},
};

// What a converted file shows.
struct Figures
{
    bool entity = false;          // an Ogre entity of the mesh could be created
    std::string entityError;
    bool checked = false;         // the deformation check ran (the model has bones)
    double bindPose = 0.0;        // the conversion's own largest deviation at the binding pose
    double largest = 0.0;         // ... over the binding pose and every animation
    double p99 = 0.0;
    double weightLimit = 0.0;     // what the four-weight limit costs
    size_t overFour = 0;
    size_t sheared = 0;
    double millimetres = 0.0;     // of the largest deviation; 0 without a stated unit
};

// Whether a submesh of mesh has vertex data without positions.
bool HasSubMeshWithoutPositions(const Ogre::MeshPtr& mesh)
{
    for (const Ogre::SubMesh* subMesh : mesh->getSubMeshes())
    {
        const Ogre::VertexData* data = subMesh->useSharedVertices ? mesh->sharedVertexData : subMesh->vertexData;
        if (!data || !data->vertexDeclaration->findElementBySemantic(Ogre::VES_POSITION))
            return true;
    }
    return false;
}

// Creates and destroys an entity of mesh in a scene manager of the headless root.
void TryEntity(const Ogre::MeshPtr& mesh, Figures& figures)
{
    // Debian's Ogre asserts (and aborts) on a skinned submesh without positions.
    if (HasSubMeshWithoutPositions(mesh))
    {
        figures.entityError = "a submesh has no positions";
        return;
    }
    Ogre::SceneManager* scene = Ogre::Root::getSingleton().createSceneManager();
    try
    {
        scene->destroyEntity(scene->createEntity(mesh));
        figures.entity = true;
    }
    catch (const Ogre::Exception& e)
    {
        figures.entityError = e.getDescription();
    }
    Ogre::Root::getSingleton().destroySceneManager(scene);
}

Figures Measure(const QString& path, ImportRun& run)
{
    Figures figures;
    TryEntity(run.Mesh(), figures);
    DeformationCheck check;
    if (!run.Skeleton() || !check.Open(path, run.Mesh(), run.Skeleton()))
        return figures;
    figures.checked = true;
    std::vector<AnimationDeviation> deviations = check.CompareAll();
    deviations.push_back(check.CompareAt("", 0.0f));
    figures.bindPose = deviations.back().maxDeviation;
    for (const AnimationDeviation& deviation : deviations)
    {
        figures.largest = std::max(figures.largest, deviation.maxDeviation);
        figures.p99 = std::max(figures.p99, deviation.p99Deviation);
        figures.weightLimit = std::max(figures.weightLimit, deviation.weightLimitDeviation);
    }
    figures.overFour = check.OverFourWeights();
    figures.sheared = check.ShearedSourceKeys();
    figures.millimetres = figures.largest * check.MillimetresPerDiagonal();
    return figures;
}

void Print(const char* folder, const Figures& f)
{
    std::cout << "wild: " << folder << ": entity " << (f.entity ? "created" : "fails: " + f.entityError);
    if (f.checked)
        std::cout << "; binding pose " << f.bindPose << ", largest " << f.largest << " (" << f.millimetres
                  << " mm), 99th percentile " << f.p99 << ", four-weight limit " << f.weightLimit << " ("
                  << f.overFour << " vertices over four), sheared keys " << f.sheared;
    std::cout << std::endl;
}
} // namespace

using WildCorpusTest = ConversionTest;

TEST_F(WildCorpusTest, EachFileConvertsOrIsRefusedWithItsReason)
{
    const QString directory = QDir(QString(VELQUOR_SOURCE_DIR) + "/../shared/corpus/wild").absolutePath();
    if (!QDir(directory).exists())
        GTEST_SKIP() << "no corpus at " << directory.toStdString();

    QStringList listed;
    for (const WildCase& c : wildCases)
    {
        SCOPED_TRACE(c.folder);
        listed << c.folder;
        const QStringList models = QDir(directory + "/" + c.folder).entryList({"*.dae"}, QDir::Files);
        ASSERT_EQ(models.size(), 1);
        const QString path = directory + "/" + c.folder + "/" + models[0];
        framework.Log().Clear();
        ImportRun run(framework->Asset());
        // The importer lets Ogre's exceptions through to the component, which logs them.
        QStringList errors;
        bool converted = false;
        try
        {
            converted = run.FromFile(path);
        }
        catch (const Ogre::Exception& e)
        {
            errors << QString::fromStdString(e.getDescription());
        }
        errors << framework.Log().LinesStartingWith("Error: ");
        if (c.outcome == Outcome::Refused)
        {
            EXPECT_FALSE(converted);
            EXPECT_TRUE(std::any_of(errors.begin(), errors.end(), [&c](const QString& line) { return line.contains(c.reason); }))
                << errors.join("\n").toStdString();
            continue;
        }
        EXPECT_TRUE(converted) << errors.join("\n").toStdString();
        if (!converted)
            continue;
        const Figures figures = Measure(path, run);
        Print(c.folder, figures);
        EXPECT_TRUE(figures.entity) << figures.entityError;
        EXPECT_LE(figures.largest, DeformationCheck::Tolerance);
        EXPECT_LE(figures.p99, 0.1 * DeformationCheck::Tolerance);
    }
    QStringList present = QDir(directory).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    EXPECT_EQ(present, listed) << "every folder of the corpus has an entry, in name order";
}
