// Levels of detail against Ogre's own generator. Each avatar (the large generated one and the
// corpus' largest Blender model) is converted by velquor-avatar, and its written mesh is read
// back with its skeleton. LodGeneration times the levels at 1/2, 1/4 and 1/8 (simplification
// and vertex-cache order), LodGenerationMeasured the whole generator with the error measured at
// the bind pose and 16 sampled poses. OgreAutogen is `OgreMeshUpgrader -autogen` on the same
// written mesh less a plain `OgreMeshUpgrader` of it (reading and writing the file), the
// median of 5 runs each. LodErrorAgainstOgre reads Ogre's levels back from the upgraded mesh,
// makes ours at the same triangle shares, and measures both the same way (LodGenerator's
// MeasureLevels: surface samples both ways at the same poses), level by level.
#include "framework/FrameworkInstance.h"
#include "framework/diagnostics/LoggingFunctions.h"
#include "importer/lod/LodGenerator.h"
#include "importer/lod/OgreLodInput.h"
#include "platform/host/ConsoleAPI.h"
#include "platform/host/Framework.h"
#include "platform/render/OgreStartup.h"

#include <OgreMesh.h>
#include <OgreMeshManager.h>
#include <OgreResourceGroupManager.h>
#include <OgreSkeletonManager.h>
#include <OgreSubMesh.h>

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <map>

namespace
{
// Passed to OgreLodInput::Read when an avatar is loaded, so the pose set is fixed there and both
// generators are measured on the same poses.
const size_t measuredPoses = 16;

// Filled once by Prepare and then read by the benchmarks. Only LodErrorAgainstOgre writes to it,
// because measuring stores the errors in ogreLevels.
struct Avatar
{
    LodInput input;
    size_t triangles = 0;
    double ogreAutogenMs = 0;
    LodResult ogreLevels; // the full level, then Ogre's
};

// Keyed by the name that is also the mesh's resource group and the suffix of the benchmark names.
// The benchmarks use at(), which throws for a name that was not prepared.
std::map<std::string, Avatar> avatars;

// Runs program in folder (OgreMeshUpgrader leaves its log in the current folder).
void Run(const QString& program, const QStringList& arguments, const QString& folder)
{
    // A program that does not start, runs longer than 600000 ms (10 minutes) or returns a non-zero
    // code ends the whole benchmark run, so callers need no check of their own.
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(program, arguments);
    if (!process.waitForFinished(600000) || process.exitCode() != 0)
        qFatal("%s failed: %s", qPrintable(program), process.readAll().constData());
}

// Times whole process runs, start-up included, and takes the middle one, so a single slow run does
// not shift the result. With 5 runs the sorted index is 5 / 2 = 2, the third value. runs must be
// at least 1, since the list would otherwise be empty.
double MedianMs(const QString& program, const QStringList& arguments, const QString& folder, int runs)
{
    std::vector<double> times;
    for (int r = 0; r < runs; ++r)
    {
        QElapsedTimer timer;
        timer.start();
        Run(program, arguments, folder);
        times.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Makes one resource group per avatar with its folder as the only location added here, so equal
// file names of two avatars stay apart. The group is created on each call, so a group name can be
// used only once; further meshes of the folder are loaded through the existing group.
Ogre::MeshPtr LoadMesh(const QString& folder, const QString& file, const std::string& group)
{
    Ogre::ResourceGroupManager& groups = Ogre::ResourceGroupManager::getSingleton();
    groups.createResourceGroup(group);
    groups.addResourceLocation(folder.toStdString(), "FileSystem", group);
    groups.initialiseResourceGroup(group);
    return Ogre::MeshManager::getSingleton().load(file.toStdString(), group);
}

// Converts the model, times Ogre's upgrader on the written mesh, then loads both meshes into the
// avatar's entry. The upgraded file must exist before it is loaded, and LoadMesh must come first
// because it creates the group that the second load uses.
void Prepare(const std::string& name, const QString& model, const QString& work)
{
    const QString folder = work + "/" + QString::fromStdString(name);
    Run(VELQUOR_AVATAR_PROGRAM, {"--quiet", "--out", folder, model}, work);
    // Listed before the upgrader writes plain.mesh and upgraded.mesh into the same folder, as
    // those would match the pattern too and break the check for a single mesh.
    const QStringList meshes = QDir(folder).entryList({"*.mesh"});
    if (meshes.size() != 1)
        qFatal("no single mesh written for %s", qPrintable(model));
    const QString mesh = folder + "/" + meshes[0], upgraded = folder + "/upgraded.mesh";
    const QString copy = folder + "/plain.mesh";
    const double plain = MedianMs(OGRE_MESH_UPGRADER, {mesh, copy}, folder, 5);
    Avatar& avatar = avatars[name];
    // If the upgrader took 900 ms with -autogen and 100 ms without, 800 ms is kept as the cost of
    // the levels alone.
    avatar.ogreAutogenMs = MedianMs(OGRE_MESH_UPGRADER, {"-autogen", mesh, upgraded}, folder, 5) - plain;

    Ogre::MeshPtr written = LoadMesh(folder, meshes[0], name);
    avatar.input = OgreLodInput::Read(*written, written->getSkeleton().get(), measuredPoses);
    Ogre::MeshPtr ogre = Ogre::MeshManager::getSingleton().load("upgraded.mesh", name);
    avatar.ogreLevels.levels.resize(ogre->getNumLodLevels());
    // Ogre counts the full mesh as level 0, but mLodFaceList holds only the reduced ones. Level 0
    // therefore comes from the submesh's own index data, and level 1 from mLodFaceList[0].
    for (unsigned short l = 0; l < ogre->getNumLodLevels(); ++l)
        for (unsigned short s = 0; s < ogre->getNumSubMeshes(); ++s)
        {
            const Ogre::SubMesh* subMesh = ogre->getSubMesh(s);
            // Ogre's indices are later measured on the vertices of avatar.input, so both meshes
            // must number their vertices alike. Only the count of each submesh is compared here.
            if (subMesh->vertexData->vertexCount != avatar.input.subMeshes[s].positions.size())
                qFatal("Ogre's upgraded mesh has other vertices");
            LodLevel& level = avatar.ogreLevels.levels[l];
            level.indices.push_back(OgreLodInput::Indices(l == 0 ? *subMesh->indexData : *subMesh->mLodFaceList[l - 1]));
            // Summed over the submeshes, three indices to a triangle: index lists of 300 and 150
            // entries give 100 + 50 = 150 triangles for the level.
            level.triangles += level.indices.back().size() / 3;
        }
    avatar.triangles = avatar.ogreLevels.levels[0].triangles;
}

// Registered twice: as LodLevels with cacheOrder false, and as LodGeneration with true. The
// difference between the two times is the cost of the vertex-cache order.
void LodGeneration(benchmark::State& state, const std::string& name, bool cacheOrder)
{
    const Avatar& avatar = avatars.at(name);
    for (auto _ : state)
    {
        // Made anew in each iteration, so that no run starts from the levels of the one before.
        LodResult result;
        LodGenerator::MakeLevels(avatar.input, LodSettings(), result);
        if (cacheOrder)
            LodGenerator::OrderForCache(avatar.input, LodSettings(), result);
        benchmark::DoNotOptimize(result);
    }
    state.counters["triangles"] = avatar.triangles;
    // This is the value Prepare measured, shown beside our time for comparison; nothing of Ogre
    // runs in this benchmark.
    state.counters["ogre_autogen_ms"] = avatar.ogreAutogenMs;
}

void LodGenerationMeasured(benchmark::State& state, const std::string& name)
{
    const Avatar& avatar = avatars.at(name);
    // Kept outside the loop because the counters below report the levels of the last iteration.
    LodResult result;
    for (auto _ : state)
        LodGenerator::Generate(avatar.input, LodSettings(), result);
    // The bind pose is not in the list of sampled poses, hence the one more: 16 sampled poses are
    // reported as 17.
    state.counters["poses"] = avatar.input.poses.size() + 1;
    for (size_t l = 1; l < result.levels.size(); ++l)
    {
        const std::string level = "L" + std::to_string(l) + "_";
        state.counters[level + "tris"] = result.levels[l].triangles;
        state.counters[level + "max"] = result.levels[l].maxError;
        state.counters[level + "p99"] = result.levels[l].p99Error;
        state.counters[level + "dist"] = result.levels[l].distance;
        // The change against the full level. The cast makes the subtraction signed, so a level
        // with 10 boundary edges against 12 in the full mesh gives -2 and not a huge number.
        state.counters[level + "edges"] = double(result.levels[l].boundaryEdges) - result.levels[0].boundaryEdges;
    }
    state.counters["acmr_before"] = result.acmrBefore;
    state.counters["acmr_after"] = result.acmrAfter;
}

// Ogre's levels decide the triangle shares here. The settings' own ratios are dropped, ours are
// generated at Ogre's shares, and both sets are measured with the same settings.
void LodErrorAgainstOgre(benchmark::State& state, const std::string& name)
{
    Avatar& avatar = avatars.at(name);
    LodSettings settings;
    settings.ratios.clear();
    // Level 0 is the full mesh and gives no ratio. An Ogre level of 5,000 triangles in a mesh of
    // 20,000 asks ours for 0.25.
    for (size_t l = 1; l < avatar.ogreLevels.levels.size(); ++l)
        settings.ratios.push_back(double(avatar.ogreLevels.levels[l].triangles) / avatar.triangles);
    LodResult ours;
    for (auto _ : state)
    {
        LodGenerator::Generate(avatar.input, settings, ours);
        // Writes the errors into the stored Ogre levels, which is why the avatar is not const
        // here. The reported time covers both calls.
        LodGenerator::MeasureLevels(avatar.input, settings, avatar.ogreLevels);
    }
    for (size_t l = 1; l < avatar.ogreLevels.levels.size(); ++l)
    {
        const std::string level = "L" + std::to_string(l) + "_";
        const LodLevel& theirs = avatar.ogreLevels.levels[l];
        state.counters[level + "ogre_tris"] = theirs.triangles;
        state.counters[level + "ogre_max"] = theirs.maxError;
        state.counters[level + "ogre_p99"] = theirs.p99Error;
        // Ours can hold fewer levels than Ogre's; for such a level only Ogre's counters are
        // reported.
        if (l < ours.levels.size())
        {
            state.counters[level + "tris"] = ours.levels[l].triangles;
            state.counters[level + "max"] = ours.levels[l].maxError;
            state.counters[level + "p99"] = ours.levels[l].p99Error;
        }
    }
    // Sent to stderr, to stay out of the benchmark table on stdout.
    for (const QString& note : ours.notes)
        std::fprintf(stderr, "%s: %s\n", name.c_str(), qPrintable(note));
}
} // namespace

// Ogre and the framework must be up before Prepare, which loads meshes through Ogre's managers.
// All avatars are prepared before the command line reaches the benchmark library, so conversion
// and upgrader timing run even when a filter selects few benchmarks.
int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    OgreStartup ogre;
    Framework host(QStringList(), false);
    SetFrameworkInstance(&host);
    host.Console()->SetEnabledLogChannels(LogChannelError | LogChannelWarning);
    QTemporaryDir work;
    Prepare("large", VELQUOR_LARGE_AVATAR, work.path());
    const QString blender = QStringLiteral(VELQUOR_SOURCE_DIR "/../shared/corpus/wild/monster_blender_266a/blender_266a.dae");
    // This model is optional and is left out when the file is absent, while the large avatar must
    // convert or the program ends.
    if (QFile::exists(blender))
        Prepare("blender", blender, work.path());
    // Registered at run time, because the set of avatars is known only after Prepare has run.
    for (const auto& avatar : avatars)
    {
        const std::string& name = avatar.first;
        benchmark::RegisterBenchmark(("LodLevels/" + name).c_str(), LodGeneration, name, false)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("LodGeneration/" + name).c_str(), LodGeneration, name, true)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("LodGenerationMeasured/" + name).c_str(), LodGenerationMeasured, name)
            ->Unit(benchmark::kMillisecond);
        // Fixed at one iteration: the errors are the result of interest here, not the time.
        benchmark::RegisterBenchmark(("LodErrorAgainstOgre/" + name).c_str(), LodErrorAgainstOgre, name)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Cleared while host still exists, so the process-wide pointer does not outlive it.
    SetFrameworkInstance(nullptr);
    return 0;
}
