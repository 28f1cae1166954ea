// The glTF reference on its own, against positions worked out by hand from the two-joint strip
// (tests/fixtures/gltf_two_joints.gltf): Tip, one up from Root, turns a quarter about z over
// 2 s (LINEAR) while its translation follows a cubic spline from (0, 1, 0) back to (0, 1, 0)
// (out along +x); Root steps up by 0.5 at 1 s (STEP). The strip's own node is moved aside.
#include "tests/support/GltfTestDocument.h"
#include "tests/support/TestFramework.h"
#include "verify/GltfReferenceSkinning.h"
#include "verify/ReferenceSkinning.h"

#include <draco/compression/encode.h>
#include <draco/mesh/triangle_soup_mesh_builder.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{
const QString strip = QStringLiteral(VELQUOR_FIXTURES_DIR "/gltf_two_joints.gltf");
const Ogre::Vector3 rest[] = {{0, 0, 0}, {0, 2, 0}, {1, 1, 0}, {1, 2, 0}};

QJsonObject StripDocument()
{
    QFile file(strip);
    return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
}

QByteArray StripBuffer()
{
    const QString uri = StripDocument()["buffers"].toArray()[0].toObject()["uri"].toString();
    return QByteArray::fromBase64(uri.mid(uri.indexOf(',') + 1).toLatin1());
}

QString Write(const QTemporaryDir& folder, const QString& name, const QByteArray& bytes)
{
    const QString path = folder.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return QString();
    return path;
}

// The strip's document with its buffer named uri (none when empty).
QByteArray WithBufferUri(const QString& uri)
{
    QJsonObject document = StripDocument();
    QJsonObject buffer = document["buffers"].toArray()[0].toObject();
    if (uri.isEmpty())
        buffer.remove("uri");
    else
        buffer["uri"] = uri;
    document["buffers"] = QJsonArray{buffer};
    return QJsonDocument(document).toJson();
}

// The strip as a binary glTF whose primitive keeps its positions, joints and weights only in
// Draco data (their accessors have no buffer view, so they would read as zeros); spoilt, the
// Draco data does not decode.
QByteArray DracoStrip(bool spoilt = false)
{
    const float positions[4][3] = {{0, 0, 0}, {0, 2, 0}, {1, 1, 0}, {1, 2, 0}};
    const unsigned char joints[4][4] = {{0, 0, 0, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}};
    const unsigned char weights[4][4] = {{255, 0, 0, 0}, {255, 0, 0, 0}, {51, 204, 0, 0}, {255, 0, 0, 0}};
    const int faces[2][3] = {{0, 2, 1}, {2, 3, 1}};
    draco::TriangleSoupMeshBuilder builder;
    builder.Start(2);
    const int position = builder.AddAttribute(draco::GeometryAttribute::POSITION, 3, draco::DT_FLOAT32);
    const int joint = builder.AddAttribute(draco::GeometryAttribute::GENERIC, 4, draco::DT_UINT8);
    const int weight = builder.AddAttribute(draco::GeometryAttribute::GENERIC, 4, draco::DT_UINT8, true);
    for (int f = 0; f < 2; ++f)
    {
        const int* c = faces[f];
        builder.SetAttributeValuesForFace(position, draco::FaceIndex(f), positions[c[0]], positions[c[1]], positions[c[2]]);
        builder.SetAttributeValuesForFace(joint, draco::FaceIndex(f), joints[c[0]], joints[c[1]], joints[c[2]]);
        builder.SetAttributeValuesForFace(weight, draco::FaceIndex(f), weights[c[0]], weights[c[1]], weights[c[2]]);
    }
    const std::unique_ptr<draco::Mesh> mesh = builder.Finalize();
    draco::Encoder encoder;
    draco::EncoderBuffer encoded;
    if (!mesh || !encoder.EncodeMeshToBuffer(*mesh, &encoded).ok())
        return QByteArray();
    QByteArray bin = StripBuffer();
    bin.append(spoilt ? QByteArray(int(encoded.size()), 'x') : QByteArray(encoded.data(), int(encoded.size())));
    QJsonObject document = StripDocument();
    QJsonArray views = document["bufferViews"].toArray();
    views.append(QJsonObject{{"buffer", 0}, {"byteOffset", StripBuffer().size()}, {"byteLength", int(encoded.size())}});
    document["bufferViews"] = views;
    QJsonArray accessors = document["accessors"].toArray();
    for (int a = 0; a < 3; ++a)
    {
        QJsonObject accessor = accessors[a].toObject();
        accessor.remove("bufferView");
        accessor["count"] = int(mesh->num_points());
        accessors[a] = accessor;
    }
    document["accessors"] = accessors;
    QJsonObject meshObject = document["meshes"].toArray()[0].toObject();
    QJsonObject primitive = meshObject["primitives"].toArray()[0].toObject();
    primitive["extensions"] = QJsonObject{
        {"KHR_draco_mesh_compression",
         QJsonObject{{"bufferView", views.size() - 1},
                     {"attributes", QJsonObject{{"POSITION", int(mesh->attribute(position)->unique_id())},
                                                {"JOINTS_0", int(mesh->attribute(joint)->unique_id())},
                                                {"WEIGHTS_0", int(mesh->attribute(weight)->unique_id())}}}}}};
    primitive.remove("targets");
    meshObject["primitives"] = QJsonArray{primitive};
    document["meshes"] = QJsonArray{meshObject};
    document["extensionsUsed"] = QJsonArray{"KHR_draco_mesh_compression"};
    QJsonObject buffer = document["buffers"].toArray()[0].toObject();
    buffer.remove("uri");
    buffer["byteLength"] = bin.size();
    document["buffers"] = QJsonArray{buffer};
    return BinaryGltf(QJsonDocument(document).toJson(), bin);
}

// Where the strip's vertices are by glTF's rules at seconds of its animation.
std::vector<Ogre::Vector3> Expected(double seconds)
{
    const double turn = M_PI / 4 * std::min(std::max(seconds, 0.0), 2.0);
    // The spline's x (y stays 1): Hermite bases of the fraction, the tangents times 2 s.
    const double f = std::min(std::max(seconds / 2, 0.0), 1.0);
    const double tipX = 2 * ((f * f * f - 2 * f * f + f) * 1 + (f * f * f - f * f) * -1);
    const Ogre::Vector3 root(0, seconds >= 1.0 ? 0.5f : 0.0f, 0);
    // Tip's world transform applied to a point given relative to Tip's rest place (0, 1, 0).
    const auto onTip = [&](double x, double y) {
        return root + Ogre::Vector3(float(tipX + std::cos(turn) * x - std::sin(turn) * y),
                                    float(1 + std::sin(turn) * x + std::cos(turn) * y), 0);
    };
    return {root, onTip(0, 1), 0.2f * (root + Ogre::Vector3(1, 1, 0)) + 0.8f * onTip(1, 0), onTip(1, 1)};
}

// Each reference vertex against the strip's vertex of the same rest place (a compressed
// primitive may reorder them), at rest for a negative animation.
void ExpectPositions(const ReferenceSkinning& reference, int animation, double seconds)
{
    const std::vector<Ogre::Vector3> expected = animation < 0 ? std::vector<Ogre::Vector3>(rest, rest + 4) : Expected(seconds);
    ASSERT_EQ(reference.VertexCount(), 4u);
    const std::vector<Ogre::Vector3> actual = reference.Positions(animation, seconds, {0, 1, 2, 3});
    ASSERT_EQ(actual.size(), 4u);
    for (size_t r = 0; r < 4; ++r)
    {
        const Ogre::Vector3* place = std::find_if(rest, rest + 4, [&](const Ogre::Vector3& candidate) {
            return candidate.positionEquals(reference.RestPositions()[r], 1e-6f);
        });
        ASSERT_NE(place, rest + 4) << "vertex " << r << " rests at " << reference.RestPositions()[r];
        const size_t v = static_cast<size_t>(place - rest);
        EXPECT_TRUE(actual[r].positionEquals(expected[v], 1e-5f))
            << "vertex " << v << " at " << seconds << " s: " << actual[r] << ", expected " << expected[v];
    }
}
} // namespace

TEST(GltfReferenceSkinning, PositionsOfTheStripWorkedOutByHand)
{
    TestFramework framework;
    const std::unique_ptr<ReferenceSkinning> reference = ReferenceSkinning::ForModel(strip);
    ASSERT_NE(dynamic_cast<GltfReferenceSkinning*>(reference.get()), nullptr);
    ASSERT_TRUE(reference->Read(strip));
    ASSERT_EQ(reference->VertexCount(), 4u);
    ASSERT_EQ(reference->AnimationCount(), 1u);
    EXPECT_EQ(reference->AnimationName(0), "Move");
    EXPECT_DOUBLE_EQ(reference->AnimationSeconds(0), 2.0);
    EXPECT_EQ(reference->KeySeconds(0), (std::vector<double>{0.0, 1.0, 2.0}));
    EXPECT_DOUBLE_EQ(reference->MetresPerUnit(), 1.0);
    // At rest every vertex is where the file puts it: the bind matrices undo the joints, and
    // the strip's own node (moved aside) does not count for a skinned mesh.
    for (size_t v = 0; v < 4; ++v)
        EXPECT_TRUE(reference->RestPositions()[v].positionEquals(rest[v], 1e-6f)) << v;
    ExpectPositions(*reference, -1, 1.0);
    for (double seconds : {-1.0, 0.0, 0.5, 0.999, 1.0, 1.5, 2.0, 5.0})
        ExpectPositions(*reference, 0, seconds);
    // Unsigned bytes 51 and 204, normalised.
    const std::vector<ReferenceSkinning::Influence> shared = reference->Weights(2);
    ASSERT_EQ(shared.size(), 2u);
    EXPECT_EQ(reference->BoneNames().at(shared[0].bone) + "," + reference->BoneNames().at(shared[1].bone), "Root,Tip");
    EXPECT_NEAR(shared[0].weight, 0.2f, 1e-6f);
    EXPECT_NEAR(shared[1].weight, 0.8f, 1e-6f);
    EXPECT_TRUE(reference->RestNodeTransforms().at("Tip").getTrans().positionEquals({0, 1, 0}));
    // The morph target named in the mesh's extras lifts the second vertex.
    const std::vector<Ogre::Vector3> raised = reference->ShapePositions("Raise", {1, 2}, {});
    ASSERT_EQ(raised.size(), 2u);
    EXPECT_TRUE(raised[0].positionEquals({0, 2, 1}, 1e-6f)) << raised[0];
    EXPECT_TRUE(raised[1].positionEquals(rest[2], 1e-6f)) << raised[1];
}

TEST(GltfReferenceSkinning, VerticesReadFromEveryPlaceGltfKeepsThem)
{
    TestFramework framework;
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    ASSERT_FALSE(Write(folder, "strip.bin", StripBuffer()).isEmpty());
    const struct
    {
        const char* name;
        QString path;
    } cases[] = {
        {"a data: URI", strip},
        {"a .bin beside the file", Write(folder, "strip.gltf", WithBufferUri("strip.bin"))},
        {"the BIN chunk of a binary glTF", Write(folder, "strip.glb", BinaryGltf(WithBufferUri(QString()), StripBuffer()))},
        {"the BIN chunk of a VRM", Write(folder, "strip.vrm", BinaryGltf(WithBufferUri(QString()), StripBuffer()))},
        {"Draco-compressed data", Write(folder, "draco.glb", DracoStrip())},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<ReferenceSkinning> reference = ReferenceSkinning::ForModel(c.path);
        ASSERT_TRUE(reference->Read(c.path));
        ExpectPositions(*reference, 0, 0.5);
        ExpectPositions(*reference, 0, 1.5);
    }
}

TEST(GltfReferenceSkinning, ASkinWithoutInverseBindMatricesBindsAtTheIdentity)
{
    TestFramework framework;
    QTemporaryDir folder;
    QJsonObject document = StripDocument();
    QJsonObject skin = document["skins"].toArray()[0].toObject();
    skin.remove("inverseBindMatrices");
    document["skins"] = QJsonArray{skin};
    const QString path = Write(folder, "unbound.gltf", QJsonDocument(document).toJson());
    GltfReferenceSkinning reference;
    ASSERT_TRUE(reference.Read(path));
    // Tip's rest transform (up 1) is no longer undone: its vertices sit one higher.
    EXPECT_TRUE(reference.RestPositions()[1].positionEquals({0, 3, 0}, 1e-6f)) << reference.RestPositions()[1];
    EXPECT_TRUE(reference.RestPositions()[0].positionEquals(rest[0], 1e-6f)) << reference.RestPositions()[0];
}

TEST(GltfReferenceSkinning, AModelThatDoesNotHoldTogetherIsNotRead)
{
    TestFramework framework;
    QTemporaryDir folder;
    QJsonObject document = StripDocument();
    QJsonObject skin = document["skins"].toArray()[0].toObject();
    skin["joints"] = QJsonArray{0, 7};
    document["skins"] = QJsonArray{skin};
    const QString cases[] = {Write(folder, "missing-joint.gltf", QJsonDocument(document).toJson()),
                             Write(folder, "text.gltf", "not JSON"), folder.filePath("absent.glb"),
                             Write(folder, "spoilt-draco.glb", DracoStrip(true))};
    for (const QString& path : cases)
    {
        SCOPED_TRACE(path.toStdString());
        framework.Log().Clear();
        GltfReferenceSkinning reference;
        EXPECT_FALSE(reference.Read(path));
        EXPECT_EQ(reference.VertexCount(), 0u);
        EXPECT_TRUE(reference.Positions(0, 0.5, {}).empty());
        EXPECT_FALSE(framework.Log().LinesStartingWith("Error: DeformationCheck: ").isEmpty()) << framework.Log().Lines().join("\n").toStdString();
    }
}
