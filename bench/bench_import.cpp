// The importer against Assimp alone (and the check before Assimp's read): Import of the large generated avatar (more than
// 100,000 vertices, 32 bones, a 4 second animation) and of a small one, each beside
// Assimp's own ReadFileFromMemory of the same bytes with the same property and flags.
// Every benchmark reports the peak memory one run of its work adds (counter peak_MiB),
// measured before the timed runs from the resident set's high-water mark. The timed runs of
// Import include making the generated assets and dropping them with everything they hold
// (some tens of microseconds for the small avatar).
#include "bench/support/PeakMemory.h"
#include "framework/FrameworkInstance.h"
#include "framework/asset/AssetAPI.h"
#include "framework/diagnostics/LoggingFunctions.h"
#include "importer/VelquorVadaRuravIzizod.h"
#include "importer/assimp/AssimpReadSettings.h"
#include "importer/assimp/AssimpSceneReader.h"
#include "importer/assimp/VertexJoin.h"
#include "importer/collada/ColladaConsistencyCheck.h"
#include "platform/asset/AssetCache.h"
#include "platform/host/ConsoleAPI.h"
#include "platform/host/Framework.h"
#include "platform/render/OgreRenderingModule.h"
#include "platform/render/OgreStartup.h"

#include <OgreMaterialManager.h>
#include <OgreMeshManager.h>
#include <OgreSkeletonManager.h>

#include <assimp/Importer.hpp>
#include <assimp/SceneCombiner.h>
#include <assimp/scene.h>
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

namespace
{
Framework* framework = nullptr;

QByteArray ReadModel(const char* path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s (built by the generated_avatars target)", path);
    return file.readAll();
}

// One read as the importer does it, the scene freed at the end; false when Assimp fails.
bool ReadWithAssimp(const QByteArray& bytes)
{
    Assimp::Importer importer;
    importer.SetPropertyInteger(AssimpReadSettings::removedPrimitivesProperty, AssimpReadSettings::removedPrimitives);
    return importer.ReadFileFromMemory(bytes.constData(), bytes.size(), AssimpReadSettings::postProcessFlags, ".dae");
}

void AssimpRead(benchmark::State& state, const char* path)
{
    const QByteArray bytes = ReadModel(path);
    bool read = true;
    PeakMemory::Report(state, PeakMemory::RiseKiB([&] { read = ReadWithAssimp(bytes); }));
    if (!read)
        state.SkipWithError("Assimp cannot read the model");
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadWithAssimp(bytes));
}

// The check that runs before Assimp's read, on the same bytes.
void ConsistencyCheck(benchmark::State& state, const char* path)
{
    const QByteArray bytes = ReadModel(path);
    PeakMemory::Report(state, PeakMemory::RiseKiB([&] {
        if (!ColladaConsistencyCheck::FindProblem(bytes.constData(), bytes.size(), ".dae").isEmpty())
            state.SkipWithError("the check refuses the model");
    }));
    for (auto _ : state)
        benchmark::DoNotOptimize(ColladaConsistencyCheck::FindProblem(bytes.constData(), bytes.size(), ".dae"));
}

// Our vertex join alone, each run on a fresh copy of the scene of Assimp's first pass.
void Join(benchmark::State& state, const char* path)
{
    const QByteArray bytes = ReadModel(path);
    Assimp::Importer importer;
    const aiScene* firstPass = AssimpSceneReader::ReadFirstPass(importer, bytes.constData(), bytes.size(), ".dae");
    if (!firstPass)
        return state.SkipWithError("Assimp cannot read the model");
    for (auto _ : state)
    {
        state.PauseTiming();
        aiScene* scene = nullptr;
        Assimp::SceneCombiner::CopyScene(&scene, firstPass);
        state.ResumeTiming();
        VertexJoin().JoinScene(*scene);
        state.PauseTiming();
        delete scene;
        state.ResumeTiming();
    }
}

// Assimp's steps after the join alone; the first pass and the join of each run are not timed.
void StepsAfterJoin(benchmark::State& state, const char* path)
{
    const QByteArray bytes = ReadModel(path);
    for (auto _ : state)
    {
        state.PauseTiming();
        auto importer = std::make_unique<Assimp::Importer>();
        const aiScene* firstPass = AssimpSceneReader::ReadFirstPass(*importer, bytes.constData(), bytes.size(), ".dae");
        if (!firstPass)
            return state.SkipWithError("Assimp cannot read the model");
        {
            VertexJoin join; // freed before the steps, as in the read
            join.JoinScene(*const_cast<aiScene*>(firstPass));
        }
        state.ResumeTiming();
        benchmark::DoNotOptimize(AssimpSceneReader::ApplyStepsAfterJoin(*importer));
        state.PauseTiming();
        importer.reset();
        state.ResumeTiming();
    }
}

// Drops what one import made, so that iterations do not pile up resources.
void ForgetImport(AssetAPI* assetApi, const AssetPtr& mesh, const AssetPtr& skeleton)
{
    for (const AssetPtr& asset : {mesh, skeleton})
        assetApi->ForgetAsset(asset, false);
    Ogre::MeshManager::getSingleton().removeAll();
    Ogre::SkeletonManager::getSingleton().removeAll();
    Ogre::MaterialManager::getSingleton().removeUnreferencedResources();
}

// One import into fresh generated assets, which are dropped again afterwards; false when it fails.
bool ImportOnce(const QByteArray& bytes, const char* path)
{
    AssetAPI* assetApi = framework->Asset();
    AssetPtr mesh = assetApi->CreateNewAsset("OgreMesh", "generated://bench.mesh");
    AssetPtr skeleton = assetApi->CreateNewAsset("OgreSkeleton", "generated://bench.skeleton");
    bool imported = false;
    {
        VelquorVadaRuravIzizod importer(assetApi);
        imported = importer.Import(reinterpret_cast<const u8*>(bytes.constData()), bytes.size(), path, path, mesh,
                                   skeleton);
    }
    ForgetImport(assetApi, mesh, skeleton);
    return imported;
}

void Import(benchmark::State& state, const char* path)
{
    const QByteArray bytes = ReadModel(path);
    bool imported = true;
    PeakMemory::Report(state, PeakMemory::RiseKiB([&] { imported = ImportOnce(bytes, path); }));
    if (!imported)
        state.SkipWithError("Import failed");
    for (auto _ : state)
        benchmark::DoNotOptimize(ImportOnce(bytes, path));
}

} // namespace

BENCHMARK_CAPTURE(AssimpRead, large, VELQUOR_LARGE_AVATAR)->Unit(benchmark::kMillisecond)->MinTime(15);
BENCHMARK_CAPTURE(Import, large, VELQUOR_LARGE_AVATAR)->Unit(benchmark::kMillisecond)->MinTime(15);
BENCHMARK_CAPTURE(ConsistencyCheck, large, VELQUOR_LARGE_AVATAR)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Join, large, VELQUOR_LARGE_AVATAR)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(StepsAfterJoin, large, VELQUOR_LARGE_AVATAR)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(AssimpRead, small, VELQUOR_SMALL_AVATAR)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Import, small, VELQUOR_SMALL_AVATAR)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    OgreStartup ogre;
    QTemporaryDir cache;
    {
        Framework host(QStringList(), false);
        SetFrameworkInstance(&host);
        host.Console()->SetEnabledLogChannels(LogChannelError | LogChannelWarning);
        host.Asset()->SetAssetCache(std::make_unique<AssetCache>(cache.path()));
        host.RegisterModule(new OgreRenderingModule);
        framework = &host;

        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();

        framework = nullptr;
        SetFrameworkInstance(nullptr);
    }
    return 0;
}
