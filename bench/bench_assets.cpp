// Costs per call of reference parsing and of requesting an asset that is already loaded.
// Run: build/bench/bench_assets
#include "framework/FrameworkInstance.h"
#include "framework/asset/AssetAPI.h"
#include "framework/asset/IAssetTransfer.h"
#include "platform/host/Framework.h"
#include "platform/render/BinaryAsset.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <boost/pointer_cast.hpp>

namespace
{
const char* const references[] = {
    "avatar.dae",                              // relative: no regular expression runs
    "local://models/avatar.dae",               // protocol
    "http://host/models/pack.zip#tex/skin.png", // protocol and sub-asset
    "store:models/avatar.dae",                 // named storage
    "C:\\Data\\models\\avatar.dae",            // drive letter
};

void BM_ParseAssetRef(benchmark::State& state)
{
    const QString ref = references[state.range(0)];
    QString path, filename, subAssetName, fullRef, fullRefNoSubAsset;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(AssetAPI::ParseAssetRef(ref, nullptr, nullptr, nullptr, nullptr, &path, nullptr,
                                                         &filename, &subAssetName, &fullRef, &fullRefNoSubAsset));
    }
    state.SetLabel(ref.toStdString());
}
BENCHMARK(BM_ParseAssetRef)->DenseRange(0, 4);

// A headless framework with one loaded binary asset, set as the process's framework so that the
// profiler blocks run as they do in a host.
struct LoadedAssetHost
{
    LoadedAssetHost() : framework(QStringList(), true)
    {
        SetFrameworkInstance(&framework);
        AssetPtr asset = framework.Asset()->CreateNewAsset("Binary", "local://models/avatar.dae");
        boost::static_pointer_cast<BinaryAsset>(asset)->data.assign(1024, 7);
    }
    ~LoadedAssetHost() { SetFrameworkInstance(nullptr); }
    Framework framework;
};

void BM_RequestAssetLoaded(benchmark::State& state)
{
    LoadedAssetHost host;
    AssetAPI* api = host.framework.Asset();
    const QString ref = state.range(0) == 0 ? "local://models/avatar.dae" : "LOCAL://Models/Avatar.dae";
    int queued = 0;
    for (auto _ : state)
    {
        AssetTransferPtr transfer = api->RequestAsset(ref, "Binary");
        benchmark::DoNotOptimize(transfer.get());
        // The per-frame update drains the ready transfers; it is not part of the request's cost.
        if (++queued == 4096)
        {
            state.PauseTiming();
            api->Update(0.0);
            queued = 0;
            state.ResumeTiming();
        }
    }
    state.SetLabel(ref.toStdString());
}
BENCHMARK(BM_RequestAssetLoaded)->Arg(0)->Arg(1);
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir cache;
    qputenv("VELQUOR_ASSET_CACHE", cache.path().toUtf8());
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
