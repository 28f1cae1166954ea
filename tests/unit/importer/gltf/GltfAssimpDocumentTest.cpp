/*
 * Builds small glTF models in memory, mostly as both JSON and binary, passes them through
 * GltfAssimpDocument and lets Assimp read the outcome. The usual path is to edit a
 * GltfTestDocument, turn it into bytes, check Problem() and Rewritten(), and then compare the bone
 * weights in Assimp's scene by bone name with the expected ones. Models that need no rewrite must
 * come back as the caller's own bytes, and those that cannot be rewritten must give a message and
 * no data. The last two tests run over a folder of corpus models and are skipped if it offers none
 * that suit them.
 */
#include "importer/gltf/GltfAssimpDocument.h"
#include "importer/gltf/GltfAccessors.h"
#include "importer/gltf/GltfContainer.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/GltfCorpus.h"
#include "tests/support/GltfTestDocument.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QtEndian>
#include <assimp/Importer.hpp>
#include <assimp/scene.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace
{
using Format = GltfAssimpDocument::Format;
// Each vertex's weights by bone name, as Assimp's scene holds them.
using Weights = std::vector<std::map<std::string, float>>;

// Buffer files' bytes by the URI the model gives them, as with "avatar.bin" further down. With
// this empty map, a rewrite that needs the bytes of such a file is refused.
const QMap<QString, QByteArray> NoFiles;

// The test document after an edit.
GltfTestDocument Edited(const std::function<void(GltfTestDocument&)>& edit)
{
    GltfTestDocument document;
    edit(document);
    return document;
}

QByteArray Bytes(const GltfTestDocument& document, Format format)
{
    return format == Format::Json ? document.Json() : document.Binary();
}

// Appends bytes to the document's buffer as a new buffer view; its index.
int AppendView(GltfTestDocument& document, const QByteArray& bytes, int stride = 0)
{
    // Zeros pad the buffer so that the new view starts at a multiple of four, which suits floats
    // as well as shorts and bytes. A buffer of 102 bytes would get two zeros and the view would
    // start at 104.
    while (document.buffer.size() % 4 != 0)
        document.buffer.append('\0');
    // The offset is the buffer's size before the bytes go in, so the view has to be described
    // before they are appended.
    QJsonObject view{{"buffer", 0}, {"byteOffset", document.buffer.size()}, {"byteLength", bytes.size()}};
    if (stride > 0)
        view["byteStride"] = stride;
    document.buffer.append(bytes);
    // The buffer's declared length has to grow with its bytes, or the new view would reach past
    // the end that the JSON states.
    document.Set("buffers/0/byteLength", document.buffer.size());
    QJsonArray views = document.document.value("bufferViews").toArray();
    views.append(view);
    // The array taken from the JSON is a copy, so it has to be stored again for the new view to
    // take effect.
    document.document["bufferViews"] = views;
    return views.size() - 1;
}

// The values as glTF stores them: one after another without gaps, in little-endian order whatever
// the machine's own order is. Three VEC4 elements of quint16 take 24 bytes.
template <typename T> QByteArray Packed(const std::vector<T>& values)
{
    QByteArray bytes(static_cast<int>(values.size() * sizeof(T)), '\0');
    for (size_t i = 0; i < values.size(); ++i)
        qToLittleEndian(values[i], bytes.data() + i * sizeof(T));
    return bytes;
}

// Replaces accessor 3 (WEIGHTS_0) by normalised integers of the component type over a new view.
void SetWeights(GltfTestDocument& document, int componentType, const QByteArray& bytes, int stride = 0)
{
    // The accessor is replaced as a whole, so nothing of its former description stays. Its count
    // is fixed at three, so bytes must hold three elements of four components, spaced by stride if
    // one is given. The view it used before stays in the buffer.
    const int view = AppendView(document, bytes, stride);
    document.Set("accessors/3", QJsonObject{{"bufferView", view}, {"componentType", componentType},
                                            {"normalized", true}, {"count", 3}, {"type", "VEC4"}});
}

// The flags are 0, so Assimp runs no post-processing step that could join vertices or limit and
// rescale weights. The scene belongs to the importer, which must outlive each use of it; it is
// null if the read fails.
const aiScene* ReadByAssimp(Assimp::Importer& importer, const GltfAssimpDocument& document, const char* hint)
{
    return importer.ReadFileFromMemory(document.Data(), document.Size(), 0, hint);
}

// Data in memory has no file name, so this extension tells Assimp which format to expect.
const char* HintOf(Format format)
{
    return format == Format::Json ? "gltf" : "glb";
}

// Assimp lists weights by bone, and this turns them round to lists by vertex. Weights of zero are
// left out, so unused joint slots add no bones, and several entries of one bone for a vertex are
// summed. A vertex without weights keeps its place with an empty map.
Weights WeightsOf(const aiMesh& mesh)
{
    Weights weights(mesh.mNumVertices);
    for (unsigned b = 0; b < mesh.mNumBones; ++b)
        for (unsigned w = 0; w < mesh.mBones[b]->mNumWeights; ++w)
        {
            const aiVertexWeight& weight = mesh.mBones[b]->mWeights[w];
            if (weight.mWeight > 0)
                weights[weight.mVertexId][mesh.mBones[b]->mName.C_Str()] += weight.mWeight;
        }
    return weights;
}

// The count of bones is compared before their weights, so a bone too many fails as well as one
// missing. A failed ASSERT leaves only this function, and the calling test goes on.
void ExpectWeights(const Weights& read, const Weights& expected, const std::string& name)
{
    ASSERT_EQ(read.size(), expected.size()) << name;
    for (size_t v = 0; v < expected.size(); ++v)
    {
        std::string seen;
        for (const auto& [bone, weight] : read[v])
            seen += bone + "=" + std::to_string(weight) + " ";
        ASSERT_EQ(read[v].size(), expected[v].size()) << name << ", vertex " << v << ": " << seen;
        // A missing bone counts as -1, which is never near an expected weight, so it fails here
        // instead of throwing from at().
        for (const auto& [bone, weight] : expected[v])
            EXPECT_NEAR(read[v].count(bone) ? read[v].at(bone) : -1.0f, weight, 1e-6) << name << ", vertex " << v << ", " << bone << ": " << seen;
    }
}
} // namespace

TEST(GltfAssimpDocumentTest, NormalisedIntegerWeightsAreReadAsFractions)
{
    // Each component is divided by its type's largest value: 128 and 127 become 128/255 and
    // 127/255, about 0.502 and 0.498, which add up to one. Root and Tip are the joints that the
    // first two slots of the last vertex name.
    const Weights bytesRead = {{{"Root", 1.0f}}, {{"Tip", 1.0f}}, {{"Root", 128 / 255.0f}, {"Tip", 127 / 255.0f}}};
    const Weights shortsRead = {{{"Root", 1.0f}}, {{"Tip", 1.0f}}, {{"Root", 32768 / 65535.0f}, {"Tip", 32767 / 65535.0f}}};
    const QByteArray byteWeights = Packed<quint8>({255, 0, 0, 0, 255, 0, 0, 0, 128, 127, 0, 0});
    const struct
    {
        const char* name;
        GltfTestDocument document;
        Weights expected;
    } cases[] = {
        {"unsigned bytes", Edited([&](GltfTestDocument& d) { SetWeights(d, 5121, byteWeights); }), bytesRead},
        {"unsigned shorts", Edited([](GltfTestDocument& d) {
             SetWeights(d, 5123, Packed<quint16>({65535, 0, 0, 0, 65535, 0, 0, 0, 32768, 32767, 0, 0}));
         }),
         shortsRead},
        // Each element's four bytes followed by four others.
        {"unsigned bytes in a strided view", Edited([](GltfTestDocument& d) {
             // The elements start at bytes 0, 8 and 16, and the last has no filler behind it, so
             // the view is 20 bytes long. If the stride were ignored, the second vertex would be
             // given the nines as its weights.
             SetWeights(d, 5121, Packed<quint8>({255, 0, 0, 0, 9, 9, 9, 9, 255, 0, 0, 0, 9, 9, 9, 9, 128, 127, 0, 0}), 8);
         }),
         bytesRead},
        // The last vertex's weights replaced by sparse values.
        {"sparse unsigned bytes", Edited([&](GltfTestDocument& d) {
             // The stored values give the last vertex wholly to Tip. The sparse part names element
             // 2 and puts 128 and 127 in its place, so the expected halves appear only if the
             // replacement is applied.
             SetWeights(d, 5121, Packed<quint8>({255, 0, 0, 0, 255, 0, 0, 0, 0, 255, 0, 0}));
             const int indices = AppendView(d, Packed<quint16>({2}));
             const int values = AppendView(d, Packed<quint8>({128, 127, 0, 0}));
             d.Set("accessors/3/sparse",
                   QJsonObject{{"count", 1},
                               {"indices", QJsonObject{{"bufferView", indices}, {"componentType", 5123}}},
                               {"values", QJsonObject{{"bufferView", values}}}});
         }),
         bytesRead},
    };
    for (const auto& c : cases)
        for (const Format format : {Format::Json, Format::Binary})
        {
            const std::string name = std::string(c.name) + (format == Format::Json ? " (.gltf)" : " (.glb)");
            // The model's bytes are kept in a variable because the document's Data() may point
            // straight into them, as it does when nothing is rewritten. They have to last until
            // Assimp has read them.
            const QByteArray model = Bytes(c.document, format);
            const GltfAssimpDocument document(model.constData(), model.size(), format, NoFiles);
            ASSERT_EQ(document.Problem(), QString()) << name;
            EXPECT_TRUE(document.Rewritten()) << name;
            Assimp::Importer importer;
            const aiScene* scene = ReadByAssimp(importer, document, HintOf(format));
            ASSERT_TRUE(scene) << name << ": " << importer.GetErrorString();
            ASSERT_EQ(scene->mNumMeshes, 1u) << name;
            ExpectWeights(WeightsOf(*scene->mMeshes[0]), c.expected, name);
        }
}

TEST(GltfAssimpDocumentTest, ModelsAssimpReadsRightPassUnchanged)
{
    const QByteArray models[] = {GltfTestDocument().Json(), GltfTestDocument().Binary()};
    for (const QByteArray& model : models)
    {
        // A binary glTF starts with the four letters "glTF", which JSON text cannot start with.
        const Format format = model.startsWith("glTF") ? Format::Binary : Format::Json;
        const GltfAssimpDocument document(model.constData(), model.size(), format, NoFiles);
        EXPECT_EQ(document.Problem(), QString());
        EXPECT_FALSE(document.Rewritten());
        // The pointers themselves are compared: an unchanged model is handed on without a copy.
        EXPECT_EQ(document.Data(), model.constData());
        EXPECT_EQ(document.Size(), size_t(model.size()));
    }
}

TEST(GltfAssimpDocumentTest, ASecondJointAndWeightSetReachesAssimp)
{
    // Vertex 0 of the triangle on eight joints: the skin's two and six more under the tip.
    const auto eightJoints = [](GltfTestDocument& d, int jointType1, int weightType1) {
        // Joint j of the skin is node 2 + j from the third joint on, so J2 to J7 are nodes 4 to 9.
        // Node 3 is passed over and is no joint.
        for (int j = 2; j < 8; ++j)
            d.Set(QString("nodes/%1").arg(2 + j), QJsonObject{{"name", QString("J%1").arg(j)}});
        d.Set("nodes/2/children", QJsonArray{4, 5, 6, 7, 8, 9});
        d.Set("skins/0/joints", QJsonArray{1, 2, 4, 5, 6, 7, 8, 9});
        // The skin now has eight joints and needs a matrix for each. In a 4x4 matrix of 16 floats
        // the diagonal lies at 0, 5, 10 and 15, the multiples of five, so these are identities.
        std::vector<float> identities;
        for (int m = 0; m < 8; ++m)
            for (int i = 0; i < 16; ++i)
                identities.push_back(i % 5 == 0 ? 1.0f : 0.0f);
        d.Set("accessors/4", QJsonObject{{"bufferView", AppendView(d, Packed<float>(identities))},
                                         {"componentType", 5126}, {"count", 8}, {"type", "MAT4"}});
        // Only vertex 0's element is overwritten in each view: four joint bytes and four floats.
        // The replacements are as long as what they replace, so the offsets of all views still
        // hold.
        d.buffer.replace(GltfTestDocument::Joints, 4, Packed<quint8>({0, 1, 2, 3}));
        d.buffer.replace(GltfTestDocument::Weights, 16, Packed<float>({0.3f, 0.2f, 0.15f, 0.1f}));
        const QByteArray joints1 = jointType1 == 5121 ? Packed<quint8>({4, 5, 6, 7, 0, 0, 0, 0, 0, 0, 0, 0})
                                                      : Packed<quint16>({4, 5, 6, 7, 0, 0, 0, 0, 0, 0, 0, 0});
        // Vertex 0 has 0.75 in its first set and 0.25 here, one in total. The other two vertices
        // have only zeros in this set and keep the weights of their first.
        const std::vector<float> weights1 = {0.1f, 0.08f, 0.05f, 0.02f, 0, 0, 0, 0, 0, 0, 0, 0};
        QByteArray weightBytes = Packed<float>(weights1);
        if (weightType1 == 5123)
        {
            std::vector<quint16> shorts;
            // Adding 0.5 before the cast rounds to the nearest short: 0.02 gives 1310.7, which is
            // stored as 1311 and read back as about 0.020005.
            for (const float w : weights1)
                shorts.push_back(static_cast<quint16>(w * 65535 + 0.5f));
            weightBytes = Packed<quint16>(shorts);
        }
        d.Set("accessors/7", QJsonObject{{"bufferView", AppendView(d, joints1)}, {"componentType", jointType1},
                                         {"count", 3}, {"type", "VEC4"}});
        d.Set("accessors/8", QJsonObject{{"bufferView", AppendView(d, weightBytes)}, {"componentType", weightType1},
                                         {"normalized", weightType1 != 5126}, {"count", 3}, {"type", "VEC4"}});
        d.Set("meshes/0/primitives/0/attributes/JOINTS_1", 7);
        d.Set("meshes/0/primitives/0/attributes/WEIGHTS_1", 8);
    };
    const struct
    {
        const char* name;
        int jointType1;
        int weightType1;
        bool rewritten;
        // Floats must come back nearly exact, while a weight stored as a short may be off by half
        // a step, 0.5 / 65535 or about 0.0000076.
        float tolerance;
    } cases[] = {
        {"both sets as Assimp reads them", 5121, 5126, false, 1e-6f},
        {"a second joint set of unsigned shorts", 5123, 5126, true, 1e-6f},
        {"a second weight set of unsigned shorts", 5121, 5123, true, 0.5f / 65535},
    };
    const std::map<std::string, float> vertex0 = {{"Root", 0.3f}, {"Tip", 0.2f}, {"J2", 0.15f}, {"J3", 0.1f},
                                                  {"J4", 0.1f},   {"J5", 0.08f}, {"J6", 0.05f}, {"J7", 0.02f}};
    for (const auto& c : cases)
        for (const Format format : {Format::Json, Format::Binary})
        {
            const std::string name = std::string(c.name) + (format == Format::Json ? " (.gltf)" : " (.glb)");
            const QByteArray model =
                Bytes(Edited([&](GltfTestDocument& d) { eightJoints(d, c.jointType1, c.weightType1); }), format);
            const GltfAssimpDocument document(model.constData(), model.size(), format, NoFiles);
            ASSERT_EQ(document.Problem(), QString()) << name;
            EXPECT_EQ(document.Rewritten(), c.rewritten) << name;
            Assimp::Importer importer;
            const aiScene* scene = ReadByAssimp(importer, document, HintOf(format));
            ASSERT_TRUE(scene) << name << ": " << importer.GetErrorString();
            const Weights weights = WeightsOf(*scene->mMeshes[0]);
            // Eight bones on vertex 0 show that both sets arrived, for either set alone could give
            // no more than four.
            ASSERT_EQ(weights[0].size(), 8u) << name;
            for (const auto& [bone, weight] : vertex0)
                EXPECT_NEAR(weights[0].count(bone) ? weights[0].at(bone) : -1.0f, weight, c.tolerance) << name << ", " << bone;
        }
}

TEST(GltfAssimpDocumentTest, ASkinWithoutInverseBindMatricesGetsIdentities)
{
    const GltfTestDocument withoutMatrices = Edited([](GltfTestDocument& d) {
        QJsonObject skin = d.document.value("skins").toArray().at(0).toObject();
        skin.remove("inverseBindMatrices");
        // The skin was taken out as a copy, so it is put back without its matrices.
        d.Set("skins/0", skin);
    });
    for (const Format format : {Format::Json, Format::Binary})
    {
        const QByteArray model = Bytes(withoutMatrices, format);
        const GltfAssimpDocument document(model.constData(), model.size(), format, NoFiles);
        ASSERT_EQ(document.Problem(), QString());
        EXPECT_TRUE(document.Rewritten());
        Assimp::Importer importer;
        const aiScene* scene = ReadByAssimp(importer, document, HintOf(format));
        ASSERT_TRUE(scene) << importer.GetErrorString();
        const aiMesh& mesh = *scene->mMeshes[0];
        ASSERT_EQ(mesh.mNumBones, 2u);
        // A default aiMatrix4x4 is the identity, and Equal allows for small rounding differences.
        for (unsigned b = 0; b < mesh.mNumBones; ++b)
            EXPECT_TRUE(mesh.mBones[b]->mOffsetMatrix.Equal(aiMatrix4x4())) << mesh.mBones[b]->mName.C_Str();
        ExpectWeights(WeightsOf(mesh), {{{"Root", 1.0f}}, {{"Tip", 1.0f}}, {{"Root", 0.5f}, {"Tip", 0.5f}}},
                      format == Format::Json ? "the .gltf" : "the .glb");
    }
}

// A refusal is told by the text of Problem(), with Data() null and Size() zero, so a caller must
// ask for the problem before handing the data to Assimp. The texts are compared whole, so a change
// of wording has to be made here too.
TEST(GltfAssimpDocumentTest, ModelsThatCannotBeRewrittenAreRefused)
{
    const QByteArray byteWeights = Packed<quint8>({255, 0, 0, 0, 255, 0, 0, 0, 128, 127, 0, 0});
    const struct
    {
        const char* name;
        QByteArray model;
        QString problem;
    } cases[] = {
        {"integer weights without normalized", Edited([&](GltfTestDocument& d) {
             SetWeights(d, 5121, byteWeights);
             // SetWeights marks the accessor as normalized, so the flag has to be cleared after
             // that call.
             d.Set("accessors/3/normalized", false);
         }).Json(),
         "Mesh 0 primitive 0's WEIGHTS_0 (accessor 3) holds integer weights that are not normalized, which glTF does "
         "not allow"},
        {"a buffer file that was not read", Edited([&](GltfTestDocument& d) {
             SetWeights(d, 5121, byteWeights);
             // The buffer now names a file while the document below is given none, so the integer
             // weights have no bytes to be rewritten from.
             d.Set("buffers/0/uri", "avatar.bin");
         }).Json(),
         "Buffer 0's file \"avatar.bin\" was not read"},
        {"weights of a Draco-compressed primitive", Edited([&](GltfTestDocument& d) {
             SetWeights(d, 5121, byteWeights);
             d.Set("meshes/0/primitives/0/extensions/KHR_draco_mesh_compression",
                   QJsonObject{{"bufferView", 0}, {"attributes", QJsonObject{{"POSITION", 0}, {"WEIGHTS_0", 1}}}});
         }).Json(),
         "Accessor 3 holds weights or joints that Assimp 5.2.5 misreads, in Draco-compressed data, which cannot be "
         "rewritten before Assimp decodes it"},
        // A sparse accessor of one stored element (from the indices' and joints' views) and a
        // count whose floats would pass 2 GiB.
        {"weights whose floats would outgrow a rewrite", Edited([](GltfTestDocument& d) {
             // As floats, 200,000,000 elements of four components of four bytes take 3,200,000,000
             // bytes, above the 2,147,483,648 of 2 GiB. The accessor has no view of its own, so
             // its other elements count as zeros and the model stays small despite its count.
             d.Set("accessors/3",
                   QJsonObject{{"componentType", 5121}, {"normalized", true}, {"count", 200000000}, {"type", "VEC4"},
                               {"sparse", QJsonObject{{"count", 1},
                                                      {"indices", QJsonObject{{"bufferView", 1}, {"componentType", 5123}}},
                                                      {"values", QJsonObject{{"bufferView", 2}}}}}});
         }).Json(),
         "The model's weights, joints and matrices as Assimp reads them right take 3200000000 bytes, more than a glTF "
         "rewrite can hold"},
        {"a binary glTF cut short", GltfTestDocument().Binary().left(16),
         "The binary glTF holds 16 bytes, fewer than its header and a chunk's header"},
    };
    for (const auto& c : cases)
    {
        // The binary cut to 16 bytes still begins with "glTF" and so is taken as binary. The file
        // header takes 12 bytes and a chunk's header 8, so at least 20 are needed.
        const Format format = c.model.startsWith("glTF") ? Format::Binary : Format::Json;
        const GltfAssimpDocument document(c.model.constData(), c.model.size(), format, NoFiles);
        EXPECT_EQ(document.Problem(), c.problem) << c.name;
        EXPECT_EQ(document.Data(), nullptr) << c.name;
        EXPECT_EQ(document.Size(), 0u) << c.name;
    }
}

TEST(GltfAssimpDocumentTest, AModelWithBufferFilesIsRewrittenFromTheirBytes)
{
    GltfTestDocument model;
    // The shorts go into the model's buffer before its bytes are passed on and written out below,
    // so both the map's entry and the file on disk hold them.
    SetWeights(model, 5123, Packed<quint16>({65535, 0, 0, 0, 65535, 0, 0, 0, 32768, 32767, 0, 0}));
    model.Set("buffers/0/uri", "avatar.bin");
    const QByteArray json = model.Json();
    const GltfAssimpDocument document(json.constData(), json.size(), Format::Json, {{"avatar.bin", model.buffer}});
    ASSERT_EQ(document.Problem(), QString());
    ASSERT_TRUE(document.Rewritten());
    // Assimp reads the rewrite's own buffer from its data: URI, and the model's file beside it.
    QTemporaryDir folder;
    // The file has to bear the name in the buffer's URI and lie in the same folder as avatar.gltf,
    // since a relative URI is resolved from the model's place.
    QFile bin(folder.filePath("avatar.bin"));
    ASSERT_TRUE(bin.open(QIODevice::WriteOnly));
    bin.write(model.buffer);
    // Closing writes out what QFile still holds back, so that Assimp finds the whole file.
    bin.close();
    QFile rewritten(folder.filePath("avatar.gltf"));
    ASSERT_TRUE(rewritten.open(QIODevice::WriteOnly));
    rewritten.write(document.Data(), static_cast<qint64>(document.Size()));
    rewritten.close();
    Assimp::Importer importer;
    // Read by path and not from memory, because Assimp needs the model's folder to find
    // avatar.bin.
    const aiScene* scene = importer.ReadFile(rewritten.fileName().toStdString(), 0);
    ASSERT_TRUE(scene) << importer.GetErrorString();
    ExpectWeights(WeightsOf(*scene->mMeshes[0]),
                  {{{"Root", 1.0f}}, {{"Tip", 1.0f}}, {{"Root", 32768 / 65535.0f}, {"Tip", 32767 / 65535.0f}}},
                  "the model with a buffer file");
}

TEST(GltfAssimpDocumentTest, EveryCorpusModelPassesUnchangedAndReads)
{
    const QStringList models = GltfCorpusModels();
    if (models.isEmpty())
        GTEST_SKIP() << "no corpus at " << GltfCorpusFolder().toStdString();
    for (const QString& path : models)
    {
        const QFileInfo file(path);
        QFile input(file.filePath());
        ASSERT_TRUE(input.open(QIODevice::ReadOnly));
        const QByteArray model = input.readAll();
        const bool json = file.suffix().toLower() == "gltf";
        // No buffer files are passed, even for a .gltf that names some, and still no problem may
        // be reported.
        const GltfAssimpDocument document(model.constData(), model.size(), json ? Format::Json : Format::Binary, NoFiles);
        EXPECT_EQ(document.Problem(), QString()) << file.fileName().toStdString();
        // Only nodes named apart (the three.js robot repeats its joints' names on mesh nodes).
        EXPECT_EQ(document.Rewritten(), document.NodesRenamed() > 0) << file.fileName().toStdString();
        if (!document.Rewritten())
            EXPECT_EQ(document.Data(), model.constData()) << file.fileName().toStdString();
        // A .gltf's buffer files are read from its folder.
        Assimp::Importer importer;
        const aiScene* scene = json ? importer.ReadFile(file.filePath().toStdString(), 0)
                                    : ReadByAssimp(importer, document, "glb");
        EXPECT_TRUE(scene) << file.fileName().toStdString() << ": " << importer.GetErrorString();
    }
}

TEST(GltfAssimpDocumentTest, CorpusModelsWithTheirWeightsAsShortsReadAsBefore)
{
    // Each skinned binary model of the corpus with its float weights written again as normalised
    // unsigned shorts: the rewrite reads them within a short's rounding of the original.
    int models = 0;
    for (const QString& path : GltfCorpusModels({"*.glb", "*.vrm"}))
    {
        const std::string name = QFileInfo(path).fileName().toStdString();
        QFile input(path);
        ASSERT_TRUE(input.open(QIODevice::ReadOnly));
        const QByteArray original = input.readAll();
        GltfContainer container;
        ASSERT_EQ(GltfContainer::Split(original, container), QString()) << name;
        QJsonObject json = QJsonDocument::fromJson(container.json).object();
        QJsonArray accessorList = json.value("accessors").toArray();
        QJsonArray views = json.value("bufferViews").toArray();
        GltfAccessors accessors;
        ASSERT_EQ(accessors.Read(views, accessorList, {container.bin}, qint64(1) << 40), QString()) << name;
        // The new shorts are appended to this copy, while container.bin keeps the bytes that
        // accessors was given to read.
        QByteArray bin = container.bin;
        // Several primitives may share one weight accessor; the set lets each be converted once.
        std::set<int> weightAccessors;
        for (const QJsonValue mesh : json.value("meshes").toArray())
            for (const QJsonValue primitive : mesh.toObject().value("primitives").toArray())
                if (primitive.toObject().value("attributes").toObject().contains("WEIGHTS_0"))
                    weightAccessors.insert(primitive.toObject().value("attributes").toObject().value("WEIGHTS_0").toInt());
        // A model without weights is not counted, so a corpus of only such models ends in the skip
        // at the bottom.
        if (weightAccessors.empty())
            continue;
        for (const int a : weightAccessors)
        {
            std::vector<quint16> shorts;
            double element[GltfAccessors::MaxComponents];
            for (qint64 e = 0; e < accessors.Count(a); ++e)
            {
                accessors.Element(a, e, element);
                // Rounds to the nearest short: 0.5 gives 32767.5 and is stored as 32768, and 1
                // gives 65535.5, which the cast cuts to 65535. A weight must lie between 0 and 1
                // to fit.
                for (int c = 0; c < 4; ++c)
                    shorts.push_back(static_cast<quint16>(element[c] * 65535 + 0.5));
            }
            const QByteArray values = Packed<quint16>(shorts);
            views.append(QJsonObject{{"buffer", 0}, {"byteOffset", bin.size()}, {"byteLength", values.size()}});
            bin.append(values);
            QJsonObject accessor = accessorList.at(a).toObject();
            // The old offset counted from the start of the old view. The new view holds nothing
            // but this accessor's values, so they begin at its first byte.
            accessor.remove("byteOffset");
            accessor["bufferView"] = views.size() - 1;
            accessor["componentType"] = 5123;
            accessor["normalized"] = true;
            accessorList[a] = accessor;
        }
        QJsonArray buffers = json.value("buffers").toArray();
        // The entry is made anew with the length of the grown binary chunk and without a URI,
        // which is how a binary glTF marks the buffer that its own chunk holds.
        buffers[0] = QJsonObject{{"byteLength", bin.size()}};
        json["buffers"] = buffers;
        json["bufferViews"] = views;
        json["accessors"] = accessorList;
        const QByteArray shortWeights = BinaryGltf(QJsonDocument(json).toJson(QJsonDocument::Compact), bin);
        const GltfAssimpDocument document(shortWeights.constData(), shortWeights.size(), Format::Binary, NoFiles);
        ASSERT_EQ(document.Problem(), QString()) << name;
        EXPECT_TRUE(document.Rewritten()) << name;

        // Two importers are needed because each owns the scene it read and frees it at its next
        // read, and both scenes are compared below.
        Assimp::Importer before;
        Assimp::Importer after;
        const aiScene* expected = before.ReadFileFromMemory(original.constData(), original.size(), 0, "glb");
        const aiScene* read = ReadByAssimp(after, document, "glb");
        ASSERT_TRUE(expected && read) << name << ": " << before.GetErrorString() << after.GetErrorString();
        ASSERT_EQ(read->mNumMeshes, expected->mNumMeshes) << name;
        for (unsigned m = 0; m < read->mNumMeshes; ++m)
        {
            const Weights was = WeightsOf(*expected->mMeshes[m]);
            const Weights is = WeightsOf(*read->mMeshes[m]);
            ASSERT_EQ(is.size(), was.size()) << name;
            float largest = 0;
            for (size_t v = 0; v < was.size(); ++v)
                for (const auto& [bone, weight] : was[v])
                    largest = std::max(largest, std::fabs((is[v].count(bone) ? is[v].at(bone) : 0.0f) - weight));
            // Half a short's step is the most that rounding can shift a weight; the 1e-7 makes
            // room for float arithmetic.
            EXPECT_LE(largest, 0.5f / 65535 + 1e-7f) << name << ", mesh " << m;
        }
        ++models;
    }
    if (models == 0)
        GTEST_SKIP() << "no skinned binary models in the corpus at " << GltfCorpusFolder().toStdString();
}
