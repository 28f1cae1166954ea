// The glTF guard on a binary glTF the size of the large generated avatar (102,400 skinned
// vertices, 16 joints, 204,800 triangles, one animation of 300 keys per joint), and on a JSON
// object of 200,000 members (QJsonObject inserted in file order took 6 s there).
#include "importer/gltf/GltfGuard.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtEndian>
#include <benchmark/benchmark.h>


namespace
{
// 102,400 is 320 x 320, the side of the grid that the positions and indices below are laid out on.
constexpr int Vertices = 102400;
constexpr int Triangles = 204800;
constexpr int Joints = 16;
constexpr int Keys = 300;

// Copies the value as it lies in memory, so the buffer data is little-endian, as glTF requires,
// only on a little-endian host.
template <typename T> void Append(QByteArray& bytes, T value)
{
    bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
}

// The container's own words are converted explicitly and do not depend on the host's byte order.
void AppendWord(QByteArray& bytes, quint32 word)
{
    char le[4];
    qToLittleEndian(word, le);
    bytes.append(le, 4);
}

// Appends a view over the bytes added since start and an accessor of it; the accessor's index.
int AddAccessor(QJsonArray& views, QJsonArray& accessors, const QByteArray& bin, int start, int componentType,
                int count, const char* type)
{
    // The view runs from start to the present end of bin, so start must be taken before a block is
    // appended and this called before the next one.
    views.append(QJsonObject{{"buffer", 0}, {"byteOffset", start}, {"byteLength", bin.size() - start}});
    accessors.append(QJsonObject{{"bufferView", views.size() - 1}, {"componentType", componentType}, {"count", count},
                                 {"type", type}});
    return accessors.size() - 1;
}

// Fills the binary buffer first, because the JSON records its offsets and total size, then wraps
// both in the binary container. Every block is a multiple of 4 bytes long (the joints take 4 bytes
// a vertex), so each view starts aligned without padding; the buffer comes to 5,741,424 bytes.
QByteArray LargeAvatar()
{
    QByteArray bin;
    QJsonArray views;
    QJsonArray accessors;
    int start = bin.size();
    for (int v = 0; v < Vertices; ++v)
        for (float c : {float(v % 320), float(v / 320), 0.0f})
            Append(bin, c);
    const int positions = AddAccessor(views, accessors, bin, start, 5126, Vertices, "VEC3");
    start = bin.size();
    // Vertex 15 gets joints 15 and 0; the last two slots are fillers, which the weights below set
    // to zero while the first two sum to 1.
    for (int v = 0; v < Vertices; ++v)
        for (quint8 j : {quint8(v % Joints), quint8((v + 1) % Joints), quint8(0), quint8(0)})
            Append(bin, j);
    const int joints = AddAccessor(views, accessors, bin, start, 5121, Vertices, "VEC4");
    start = bin.size();
    for (int v = 0; v < Vertices; ++v)
        for (float w : {0.75f, 0.25f, 0.0f, 0.0f})
            Append(bin, w);
    const int weights = AddAccessor(views, accessors, bin, start, 5126, Vertices, "VEC4");
    start = bin.size();
    // The modulo keeps the last rows in range: the highest index, 102,399 + 320, wraps to 319.
    for (int t = 0; t < Triangles; ++t)
        for (quint32 i : {quint32(t / 2), quint32(t / 2 + 1), quint32(t / 2 + 320)})
            Append(bin, i % Vertices);
    const int indices = AddAccessor(views, accessors, bin, start, 5125, Triangles * 3, "SCALAR");
    start = bin.size();
    // Entries 0, 5, 10 and 15 are the diagonal, so each joint gets an identity matrix.
    for (int j = 0; j < Joints; ++j)
        for (int c = 0; c < 16; ++c)
            Append(bin, c % 5 == 0 ? 1.0f : 0.0f);
    const int matrices = AddAccessor(views, accessors, bin, start, 5126, Joints, "MAT4");
    start = bin.size();
    // Key times rise strictly, from 0 to 299 / 30, about 9.97.
    for (int k = 0; k < Keys; ++k)
        Append(bin, k / 30.0f);
    const int times = AddAccessor(views, accessors, bin, start, 5126, Keys, "SCALAR");
    start = bin.size();
    for (int k = 0; k < Keys; ++k)
        for (float c : {0.0f, 0.0f, 0.0f, 1.0f})
            Append(bin, c);
    const int rotations = AddAccessor(views, accessors, bin, start, 5126, Keys, "VEC4");

    // Node 0 carries the mesh and its skin, so joint j is node j + 1.
    QJsonArray nodes{QJsonObject{{"mesh", 0}, {"skin", 0}}};
    QJsonArray jointNodes;
    QJsonArray channels;
    for (int j = 0; j < Joints; ++j)
    {
        // The joints form a single chain: node 1 has child 2, and so on to node 16, which has
        // none. The scene therefore lists only nodes 0 and 1 as roots.
        nodes.append(j + 1 < Joints ? QJsonObject{{"children", QJsonArray{j + 2}}} : QJsonObject());
        jointNodes.append(j + 1);
        // All channels share sampler 0, so the 300 rotations are stored once for the 16 joints.
        channels.append(QJsonObject{{"sampler", 0}, {"target", QJsonObject{{"node", j + 1}, {"path", "rotation"}}}});
    }
    const QJsonObject document{
        {"asset", QJsonObject{{"version", "2.0"}}},
        {"scenes", QJsonArray{QJsonObject{{"nodes", QJsonArray{0, 1}}}}},
        {"nodes", nodes},
        {"meshes", QJsonArray{QJsonObject{
                       {"primitives", QJsonArray{QJsonObject{
                                          {"attributes", QJsonObject{{"POSITION", positions}, {"JOINTS_0", joints},
                                                                     {"WEIGHTS_0", weights}}},
                                          {"indices", indices}}}}}}},
        {"skins", QJsonArray{QJsonObject{{"joints", jointNodes}, {"inverseBindMatrices", matrices}}}},
        {"animations", QJsonArray{QJsonObject{{"samplers", QJsonArray{QJsonObject{{"input", times}, {"output", rotations}}}},
                                              {"channels", channels}}}},
        {"buffers", QJsonArray{QJsonObject{{"byteLength", bin.size()}}}},
        {"bufferViews", views},
        {"accessors", accessors},
    };
    QByteArray json = QJsonDocument(document).toJson(QJsonDocument::Compact);
    // A chunk's length must be a multiple of 4, and JSON is padded with spaces. This comes before
    // the lengths are written because they count the padding.
    while (json.size() % 4 != 0)
        json.append(' ');
    QByteArray bytes = "glTF";
    AppendWord(bytes, 2);
    // Total length: the 12-byte file header, then an 8-byte header before each of the two chunks.
    AppendWord(bytes, 12 + 8 + json.size() + 8 + bin.size());
    AppendWord(bytes, json.size());
    bytes.append("JSON");
    bytes.append(json);
    AppendWord(bytes, bin.size());
    // A length of 4 takes in the literal's terminating zero, the fourth byte of the chunk type.
    bytes.append("BIN", 4);
    bytes.append(bin);
    return bytes;
}

QByteArray ManyMembers()
{
    QByteArray text = "{\"asset\": {\"version\": \"2.0\"}, \"extensions\": {";
    // Distinct names, with a comma before every member but the first: "k0":0,"k1":1.
    for (int m = 0; m < 200000; ++m)
        text += (m ? ",\"k" : "\"k") + QByteArray::number(m) + "\":" + QByteArray::number(m);
    return text + "}}";
}

void Guard(benchmark::State& state, const QByteArray& bytes, GltfGuard::Format format)
{
    for (auto _ : state)
    {
        // A reported problem marks the run as an error, so a time is given for accepted documents
        // only.
        const QString problem = GltfGuard::FindProblem(bytes, format, "/tmp", "/tmp", qint64(512) << 20);
        if (!problem.isEmpty())
            state.SkipWithError(problem.toUtf8().constData());
        benchmark::DoNotOptimize(problem);
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

void GuardLargeAvatar(benchmark::State& state)
{
    // Static, so the document is built once, outside the timed loop, even when the library calls
    // this function repeatedly to settle the iteration count.
    static const QByteArray bytes = LargeAvatar();
    Guard(state, bytes, GltfGuard::Format::Binary);
}
BENCHMARK(GuardLargeAvatar)->Unit(benchmark::kMillisecond);

void GuardManyMembers(benchmark::State& state)
{
    static const QByteArray bytes = ManyMembers();
    Guard(state, bytes, GltfGuard::Format::Json);
}
BENCHMARK(GuardManyMembers)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
