// The importer's streaming metadata pre-scan against a QDomDocument parse of the same
// file, the reading the pre-scan replaces. The file (about 20 MB) is generated into a
// temporary directory at start: asset information, geometries whose float and index
// arrays make up most of its size, a scene of many small nodes, and the halvane extension
// with its transform and clips at the end. Each benchmark reports the peak memory one run
// adds (counter peak_MiB), measured before the timed runs.
#include "bench/support/PeakMemory.h"
#include "importer/collada/ColladaMetadataReader.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDomDocument>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <string>

namespace
{
const int Geometries = 60;
const int VerticesPerGeometry = 5000;
const int SceneNodes = 20000;
const int Clips = 40;

QString modelPath;

// Appends count numbers: a float array's text, or an index list's.
void AppendNumbers(std::string& out, int count, int seed, bool integers)
{
    char number[32];
    for (int i = 0; i < count; ++i)
    {
        const int value = static_cast<int>((seed * 7919LL + i * 104729LL) % 100000);
        if (integers)
            std::snprintf(number, sizeof number, i > 0 ? " %d" : "%d", value % VerticesPerGeometry);
        else
            std::snprintf(number, sizeof number, i > 0 ? " %.6g" : "%.6g", value / 1000.0 - 50.0);
        out += number;
    }
}

void AppendGeometry(std::string& out, int g)
{
    const std::string id = "geometry" + std::to_string(g);
    const std::string vertices = std::to_string(VerticesPerGeometry);
    out += "    <geometry id=\"" + id + "\" name=\"" + id + "\">\n      <mesh>\n";
    for (const char* source : {"positions", "normals"})
    {
        const std::string sourceId = id + "-" + source;
        out += "        <source id=\"" + sourceId + "\">\n          <float_array id=\"" + sourceId + "-array\" count=\"" +
               std::to_string(3 * VerticesPerGeometry) + "\">";
        AppendNumbers(out, 3 * VerticesPerGeometry, g, false);
        out += "</float_array>\n          <technique_common><accessor source=\"#" + sourceId + "-array\" count=\"" +
               vertices + "\" stride=\"3\"><param name=\"X\" type=\"float\"/><param name=\"Y\" type=\"float\"/>"
               "<param name=\"Z\" type=\"float\"/></accessor></technique_common>\n        </source>\n";
    }
    out += "        <vertices id=\"" + id + "-vertices\"><input semantic=\"POSITION\" source=\"#" + id +
           "-positions\"/></vertices>\n        <triangles count=\"" + vertices + "\"><input semantic=\"VERTEX\" source=\"#" +
           id + "-vertices\" offset=\"0\"/><p>";
    AppendNumbers(out, 3 * VerticesPerGeometry, g + 1, true);
    out += "</p></triangles>\n      </mesh>\n    </geometry>\n";
}

std::string Document()
{
    std::string out = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                      "<COLLADA xmlns=\"http://www.collada.org/2005/11/COLLADASchema\" version=\"1.4.1\">\n"
                      "  <asset><contributor><authoring_tool>bench_metadata</authoring_tool></contributor>"
                      "<up_axis>Z_UP</up_axis></asset>\n  <library_geometries>\n";
    for (int g = 0; g < Geometries; ++g)
        AppendGeometry(out, g);
    out += "  </library_geometries>\n  <library_visual_scenes><visual_scene id=\"scene\">\n";
    for (int n = 0; n < SceneNodes; ++n)
    {
        const std::string node = "node" + std::to_string(n);
        out += "    <node id=\"" + node + "\" name=\"" + node + "\" type=\"NODE\"><translate sid=\"location\">" +
               std::to_string(n % 17) + " 0 " + std::to_string(n % 5) + "</translate></node>\n";
    }
    out += "  </visual_scene></library_visual_scenes>\n  <halvane>\n"
           "    <halvane_transform position=\"0,1,2\" rotation=\"0,0,90\" scale=\"1,1,1\"/>\n"
           "    <halvane_animations>\n";
    for (int c = 0; c < Clips; ++c)
        out += "      <halvane_animation name=\"clip" + std::to_string(c) + "\" start=\"" + std::to_string(c) +
               "\" duration=\"1\"/>\n";
    out += "    </halvane_animations>\n  </halvane>\n</COLLADA>\n";
    return out;
}

// The pre-scan as the importer runs it; the number of clips found (-1 when not well-formed).
int PreScanOnce(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    ColladaMetadataReader reader;
    return reader.Read(file) ? reader.Metadata().clips.size() : -1;
}

// The whole file decoded as UTF-8 and parsed into a document tree without namespace
// processing; the number of clips in the tree (-1 when not well-formed).
int DomParseOnce()
{
    QFile file(modelPath);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    QDomDocument document;
    if (!document.setContent(QString::fromUtf8(file.readAll()), false))
        return -1;
    return document.documentElement()
        .firstChildElement("halvane")
        .firstChildElement("halvane_animations")
        .elementsByTagName("halvane_animation")
        .count();
}

// Runs once() on the file at path, which must give the clips expected.
template <typename Once>
void Run(benchmark::State& state, const QString& path, int expectedClips, Once once)
{
    int clips = 0;
    PeakMemory::Report(state, PeakMemory::RiseKiB([&] { clips = once(); }));
    if (clips != expectedClips)
        state.SkipWithError("the file did not read as written");
    for (auto _ : state)
        benchmark::DoNotOptimize(once());
    state.SetBytesProcessed(state.iterations() * QFile(path).size());
}

void PreScan(benchmark::State& state)
{
    Run(state, modelPath, Clips, [] { return PreScanOnce(modelPath); });
}

void DomDocument(benchmark::State& state)
{
    Run(state, modelPath, Clips, DomParseOnce);
}

// The large generated avatar: one mesh's long arrays, mostly positive numbers, and two clips.
void PreScanLargeAvatar(benchmark::State& state)
{
    Run(state, VELQUOR_LARGE_AVATAR, 2, [] { return PreScanOnce(VELQUOR_LARGE_AVATAR); });
}
} // namespace

BENCHMARK(PreScan)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(DomDocument)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(PreScanLargeAvatar)->Unit(benchmark::kMillisecond)->MinTime(2);

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    QTemporaryDir directory;
    modelPath = directory.filePath("generated.dae");
    {
        QFile file(modelPath);
        const std::string document = Document();
        const qint64 size = static_cast<qint64>(document.size());
        if (!directory.isValid() || !file.open(QIODevice::WriteOnly) || file.write(document.data(), size) != size)
            qFatal("cannot write %s", qPrintable(modelPath));
        std::printf("Generated model: %.1f MB\n", document.size() / 1e6);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
