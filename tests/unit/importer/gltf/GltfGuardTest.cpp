/*
 * Feeds glTF models to GltfGuard::FindProblem and checks the text it returns: empty for a model
 * that may be loaded, an exact message for one that is refused. Most inputs start as a small valid
 * GltfTestDocument, which a lambda changes in a few places before it is written out as JSON, so
 * that a refusal can be traced to that change. ModelFolder supplies the directories against which
 * relative uris are resolved: a temporary texture root with the model's folder below it. The
 * larger tests are tables of named cases run through one loop. Expected messages hold byte counts,
 * indices and depths, so a change to the test document's layout changes them too.
 */
#include "importer/gltf/GltfGuard.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/GltfCorpus.h"
#include "tests/support/GltfTestDocument.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace
{
// The product is worked out in int before it is widened: 536870912 fits, but a limit four times as
// large would overflow unless a factor were made qint64.
constexpr qint64 SizeLimit = 512 * 1024 * 1024;
using Format = GltfGuard::Format;

// A texture root with the model's folder inside it.
class ModelFolder
{
public:
    // The folder's path is built from the temporary directory's, so this relies on temporary being
    // declared, and therefore constructed, before folder.
    ModelFolder() : folder(temporary.path() + "/model") { QDir().mkpath(folder); }
    QString Root() const { return temporary.path(); }
    // Writes a file at a path relative to the model's folder.
    void Write(const QString& name, const QByteArray& bytes) const
    {
        // A failed ASSERT_TRUE leaves just this function, not the test that called it; the test
        // goes on with the failure recorded. The file is flushed and closed when it goes out of
        // scope, so it is complete once Write returns.
        QFile file(folder + "/" + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // Returns the guard's message, or an empty string when it finds nothing wrong. Relative uris
    // start at the model's folder, while the root above it is the boundary they may not leave, so
    // "../x" is still inside and "../../x" is not.
    QString Problem(const QByteArray& bytes, Format format = Format::Json, qint64 limit = SizeLimit) const
    {
        return GltfGuard::FindProblem(bytes, format, folder, Root(), limit);
    }

    // Removes the whole tree when the test ends. It must stay above folder, because members are
    // initialised in the order of their declaration.
    QTemporaryDir temporary;
    const QString folder;
};

// The test document after an edit.
GltfTestDocument Edited(const std::function<void(GltfTestDocument&)>& edit)
{
    // A fresh document for each call, so one case's edit can't leak into another.
    GltfTestDocument document;
    edit(document);
    return document;
}

// A JSON text whose extras nest to the given depth (the extras object counts as one level).
QByteArray NestedExtras(int depth)
{
    // The innermost value counts as a level of its own. For a depth of 17 the loop runs 15 times
    // around the leaf's object, which makes 16 objects, and the number 1 inside them is level 17.
    // Depths below 2 still give one object.
    QJsonValue extras = QJsonObject{{"leaf", 1}};
    for (int level = 1; level < depth - 1; ++level)
        extras = QJsonObject{{"level", extras}};
    GltfTestDocument document;
    document.Set("nodes/0/extras", extras);
    return document.Json();
}

// The first 24 bytes of a PNG (signature and IHDR) declaring the size.
QByteArray PngHeader(quint32 width, quint32 height)
{
    // The length is passed because the literal holds zero bytes, at which a plain C string would
    // end: 8 bytes of signature, 4 of chunk length (13) and 4 of chunk type make 16.
    QByteArray bytes("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
    char be[4];
    qToBigEndian(width, be);
    bytes.append(be, 4);
    qToBigEndian(height, be);
    bytes.append(be, 4);
    // Five more bytes complete the 13 that IHDR declares: 4 of width, 4 of height and 5 of other
    // settings. No pixel data follows, so a test can declare a huge image in a few bytes.
    return bytes + QByteArray(5, '\0');
}

// A JPEG's start: an APP0 segment, then a baseline frame header declaring the size.
QByteArray JpegHeader(quint16 width, quint16 height)
{
    // The APP0 segment's length of 4 counts its own two bytes, so two bytes of content follow
    // before the frame header. A reader has to step over that segment to reach the size.
    QByteArray bytes("\xFF\xD8\xFF\xE0\x00\x04\x00\x00\xFF\xC0\x00\x11\x08", 13);
    char be[2];
    // JPEG stores the height before the width, the reverse of PNG.
    qToBigEndian(height, be);
    bytes.append(be, 2);
    qToBigEndian(width, be);
    bytes.append(be, 2);
    // The frame header declares 17 bytes: 2 of length, 1 of precision, 4 of size and 10 describing
    // components. These zeros fill the last 10 and run 2 bytes past them.
    return bytes + QByteArray(12, '\0');
}

// The media type is written as given and not matched to the bytes, which lets the cases label a
// JPEG as a PNG and the reverse.
QString DataUri(const char* mediaType, const QByteArray& bytes)
{
    return QString("data:%1;base64,%2").arg(mediaType, QString(bytes.toBase64()));
}

// A node chain of the given length under node 0 of the test document's scene.
QByteArray NodeChain(int length)
{
    // Each appended node names the next as its child and the last has none. The document has 4
    // nodes, so a chain of 257 takes indices 4 to 260, and node 260 lies at level 257 with the
    // chain's first node as level 1.
    GltfTestDocument document;
    QJsonArray nodes = document.document.value("nodes").toArray();
    const int first = nodes.size();
    for (int n = 0; n < length; ++n)
        nodes.append(n + 1 < length ? QJsonObject{{"children", QJsonArray{first + n + 1}}} : QJsonObject());
    // The array taken above is a copy, so it has to be put back for the new nodes to take effect.
    document.document["nodes"] = nodes;
    // The chain's first node becomes entry 2 of scene 0's node list.
    document.Set("scenes/0/nodes/2", first);
    return document.Json();
}

// A sparse accessor (appended as accessor 7) of count elements of the type, whose one sparse
// element's index and value come from the positions' view.
void AddSparseAccessor(GltfTestDocument& document, qint64 count, const char* type, bool withView)
{
    // The index is read from view 1, which holds the triangle's 2-byte indices 0, 1 and 2, and the
    // value from view 0, which holds the positions. Without offsets, element 0 is replaced by the
    // first position.
    QJsonObject accessor{{"componentType", 5126}, {"count", count}, {"type", type},
                         {"sparse", QJsonObject{{"count", 1},
                                                {"indices", QJsonObject{{"bufferView", 1}, {"componentType", 5123}}},
                                                {"values", QJsonObject{{"bufferView", 0}}}}}};
    // Without a view no stored bytes stand behind the elements, so the count can't be checked
    // against a view's length and has to be held to the size limit instead. A count of 4294967295
    // at 12 bytes each comes to 51539607540 bytes.
    if (withView)
        accessor["bufferView"] = 0;
    // The document has 7 accessors, so the new one gets index 7, which later edits and expected
    // messages rely on. A second call on the same document would append accessor 8.
    QJsonArray accessors = document.document.value("accessors").toArray();
    accessors.append(accessor);
    document.document["accessors"] = accessors;
}
} // namespace

// Guards against the checks being too strict: these models are unusual or sit exactly on a limit,
// yet have to yield an empty message.
TEST(GltfGuardTest, ValidModelsPass)
{
    ModelFolder model;
    model.Write("buffer.bin", GltfTestDocument().buffer);
    // The image file is a bare header without pixels, and the case that refers to it passes all
    // the same.
    model.Write("skin.png", PngHeader(64, 64));
    const struct
    {
        const char* name;
        QByteArray bytes;
        Format format;
    } cases[] = {
        {"the document with a data: URI", GltfTestDocument().Json(), Format::Json},
        {"the same as a binary glTF", GltfTestDocument().Binary(), Format::Binary},
        {"a buffer file beside the model", Edited([](GltfTestDocument& d) { d.Set("buffers/0/uri", "buffer.bin"); }).Json(),
         Format::Json},
        // glTF allows extras of any type; Assimp 5.2.5 refuses a node's extras that are not an object.
        {"extras that are a string", Edited([](GltfTestDocument& d) { d.Set("nodes/0/extras", "note"); }).Json(),
         Format::Json},
        {"extras at the deepest nesting allowed", NestedExtras(GltfGuard::MaxExtrasDepth), Format::Json},
        {"a node chain at the deepest nesting allowed", NodeChain(GltfGuard::MaxNodeDepth), Format::Json},
        {"a sparse accessor over a view",
         Edited([](GltfTestDocument& d) { AddSparseAccessor(d, 3, "VEC3", true); }).Json(), Format::Json},
        {"a sparse accessor without a view",
         Edited([](GltfTestDocument& d) { AddSparseAccessor(d, 1000, "VEC3", false); }).Json(), Format::Json},
        {"normalised unsigned byte weights", Edited([](GltfTestDocument& d) {
             // Set replaces the accessor as a whole. Three elements of four bytes need 12 bytes of
             // view 2, and glTF permits integer weights when they are normalised.
             d.Set("accessors/3", QJsonObject{{"bufferView", 2}, {"componentType", 5121}, {"normalized", true},
                                              {"count", 3}, {"type", "VEC4"}});
         }).Json(),
         Format::Json},
        {"a joint index beyond the skin where its weight is 0",
         Edited([](GltfTestDocument& d) { d.SetByte(GltfTestDocument::Joints + 3, 9); }).Json(), Format::Json},
        {"a cubic spline sampler with tangents", Edited([](GltfTestDocument& d) {
             // A cubic spline stores three values for each key: an in-tangent, the value and an
             // out-tangent. With the keys cut to one, the output needs 3 elements, which accessor
             // 3 has.
             d.Set("animations/0/samplers/0/interpolation", "CUBICSPLINE");
             d.Set("animations/0/samplers/0/output", 3);
             d.Set("accessors/5/count", 1);
         }).Json(),
         Format::Json},
        // The document Assimp reads gives it identities.
        {"a skin of a mesh without inverse bind matrices", Edited([](GltfTestDocument& d) {
             // The skin is edited as a copy, because a key has to be removed and not just given a
             // new value, and is then put back.
             QJsonObject skin = d.document.value("skins").toArray().at(0).toObject();
             skin.remove("inverseBindMatrices");
             d.Set("skins/0", skin);
         }).Json(),
         Format::Json},
        {"an image file beside the model", Edited([](GltfTestDocument& d) { d.Set("images/0/uri", "skin.png"); }).Json(),
         Format::Json},
        {"an image file that is missing", Edited([](GltfTestDocument& d) { d.Set("images/0/uri", "absent.png"); }).Json(),
         Format::Json},
        {"a JPEG at the size limit in a data: URI", Edited([](GltfTestDocument& d) {
             // At four bytes a pixel, 16384 x 8192 pixels take exactly 536870912 bytes, so this
             // shows that a size equal to the limit is still allowed.
             d.Set("images/0/uri", DataUri("image/png", JpegHeader(16384, 8192)));
         }).Json(),
         Format::Json},
    };
    // EXPECT_EQ lets the loop go on after a failure, and the name tells which case failed.
    for (const auto& c : cases)
        EXPECT_EQ(model.Problem(c.bytes, c.format), QString()) << c.name;
}

TEST(GltfGuardTest, RepeatedKeysAreReadAsAssimpReadsThem)
{
    // Assimp's JSON reader takes the first of repeated keys, Qt's the last.
    ModelFolder model;
    // The keys are repeated by editing the text, because a QJsonObject can't hold the same key
    // twice.
    const QByteArray json = GltfTestDocument().Json();
    const QByteArray uri = "\"uri\": \"data:";
    // If the writer's spacing changed, the replacement below would silently do nothing, so the
    // test stops here instead.
    ASSERT_GE(json.indexOf(uri), 0);
    QByteArray outsideFirst = json;
    outsideFirst.replace(uri, "\"uri\": \"../../outside.bin\", " + uri);
    QByteArray outsideLast = json;
    // The search starts inside the uri's value. Base64 has no quotation marks, so the next one
    // closes the value, and the second key goes right after it.
    const int uriEnd = json.indexOf('"', json.indexOf(uri) + uri.size());
    outsideLast.insert(uriEnd + 1, ", \"uri\": \"../../outside.bin\"");

    // The path climbs from the model's folder past the root, so it ends in the root's parent. That
    // parent is made canonical, as the temporary directory may itself be reached through a link,
    // and the file name is added afterwards because canonicalFilePath is empty for a file that
    // doesn't exist.
    EXPECT_EQ(model.Problem(outsideFirst),
              QString("Buffer 0's uri \"../../outside.bin\" leads to \"%1/outside.bin\", outside the texture root \"%2\"")
                  .arg(QFileInfo(model.Root() + "/..").canonicalFilePath(), QFileInfo(model.Root()).canonicalFilePath()));
    // The data: URI comes first here and is the one that counts, so the outside path after it
    // causes no refusal.
    EXPECT_EQ(model.Problem(outsideLast), QString());
}

// Each case is meant to reach one particular check, so its other parts have to stay valid: a
// second problem found earlier would change the message.
TEST(GltfGuardTest, HostileModelsAreRefusedNamingTheItem)
{
    ModelFolder model;
    // Byte offsets choose the element that gets a bad value: Positions + 16 lies in element 1, as
    // a position takes 12 bytes, and Weights + 32 in element 2, as a set of four weights takes 16.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    const QByteArray valid = GltfTestDocument().Binary();
    // Overwrites four bytes in a copy of the valid binary. In a binary glTF, offset 8 holds the
    // file's length and offset 12 the JSON chunk's length, both little-endian.
    const auto withWord = [&valid](int offset, quint32 word) {
        QByteArray bytes = valid;
        qToLittleEndian(word, bytes.data() + offset);
        return bytes;
    };
    // The JSON chunk's data starts at byte 20, after the 12-byte file header and the 8-byte chunk
    // header. Adding its declared length gives the position of the BIN chunk's length field.
    const int binHeader = 20 + qFromLittleEndian<quint32>(valid.constData() + 12);
    const struct
    {
        const char* name;
        QByteArray bytes;
        // Compared in full, numbers included. For the nested arrays, 40 bytes come before the
        // first bracket and the outer object is level 1, so the 256th bracket, at byte 40 + 255 =
        // 295, opens level 257.
        QString problem;
        Format format;
        // Lowered to 200 for the oversized data: URI. Its 272 bytes become 364 base64 characters,
        // from which three quarters, 273, is the size the message estimates.
        qint64 limit;
    } cases[] = {
        {"arrays nested beyond the limit", "{\"asset\": {\"version\": \"2.0\"}, \"extras\": " + QByteArray(300, '['),
         "The JSON nests arrays and objects deeper than 256 levels at byte 295", Format::Json, SizeLimit},
        {"an accessor counting more elements than its view holds",
         Edited([](GltfTestDocument& d) { d.Set("accessors/0/count", 4); }).Json(),
         "Accessor 0 declares 4 elements of 12 bytes from byte 0 of buffer view 0, which holds 36 bytes", Format::Json,
         SizeLimit},
        {"an accessor starting beyond its view's bytes",
         Edited([](GltfTestDocument& d) { d.Set("accessors/1/byteOffset", 2); }).Json(),
         "Accessor 1 declares 3 elements of 2 bytes from byte 2 of buffer view 1, which holds 6 bytes", Format::Json,
         SizeLimit},
        {"a view's stride stepping past its bytes",
         Edited([](GltfTestDocument& d) { d.Set("bufferViews/0/byteStride", 16); }).Json(),
         "Accessor 0 declares 3 elements of 12 bytes from byte 0 of buffer view 0, which holds 36 bytes", Format::Json,
         SizeLimit},
        {"a view beyond its buffer", Edited([](GltfTestDocument& d) { d.Set("bufferViews/6/byteLength", 40); }).Json(),
         "Buffer view 6 spans bytes 240 to 280 of buffer 0, which holds 272", Format::Json, SizeLimit},
        {"a sparse accessor without a view and with a huge count",
         Edited([](GltfTestDocument& d) { AddSparseAccessor(d, 4294967295LL, "VEC3", false); }).Json(),
         "Accessor 7 brings the sparse accessors' elements to 51539607540 bytes, beyond the size limit of 536870912 "
         "bytes",
         Format::Json, SizeLimit},
        {"a sparse part without the view of its indices", Edited([](GltfTestDocument& d) {
             // The accessor must be added first, because the next edit addresses it by its index.
             // That edit replaces the whole indices object, which drops its bufferView.
             AddSparseAccessor(d, 3, "VEC3", true);
             d.Set("accessors/7/sparse/indices", QJsonObject{{"componentType", 5123}});
         }).Json(),
         "Accessor 7's sparse part lacks the buffer view of its indices or of its values", Format::Json, SizeLimit},
        {"a sparse part with more values than its view holds", Edited([](GltfTestDocument& d) {
             AddSparseAccessor(d, 3, "VEC3", true);
             // Three indices of 2 bytes still fit view 1, so the values are what fails: 3 of 12
             // bytes from byte 12 would end at byte 48 of a view that holds 36.
             d.Set("accessors/7/sparse/count", 3);
             d.Set("accessors/7/sparse/values/byteOffset", 12);
         }).Json(),
         "Accessor 7's sparse part declares 3 values, more than buffer view 0 holds from byte 12", Format::Json, SizeLimit},
        {"a sparse index beyond the accessor's count", Edited([](GltfTestDocument& d) {
             AddSparseAccessor(d, 3, "VEC3", true);
             d.Set("accessors/7/sparse/indices/byteOffset", 4); // the index 2, in an accessor of 2
             // Leaves 0 and 1 as valid indices, so the 2 read above is the first one too high.
             d.Set("accessors/7/count", 2);
         }).Json(),
         "Accessor 7's sparse part's index 0 (2) is not below the accessor's count of 2 and above the index before it",
         Format::Json, SizeLimit},
        {"an index beyond the vertices",
         Edited([](GltfTestDocument& d) { d.SetByte(GltfTestDocument::Indices + 4, 3); }).Json(),
         "Mesh 0 primitive 0's indices (accessor 1) hold 3 at element 2, but the primitive has 3 vertices", Format::Json,
         SizeLimit},
        // Found by fuzzing: the name was looked up again as Latin-1.
        {"an attribute named outside Latin-1 that names no accessor", Edited([](GltfTestDocument& d) {
             d.Set(QString::fromUtf8("meshes/0/primitives/0/attributes/\u0416"), 99);
         }).Json(),
         QString::fromUtf8("Mesh 0 primitive 0's \u0416 does not name one of the 7 items there are"), Format::Json, SizeLimit},
        {"weights for fewer vertices than the positions",
         Edited([](GltfTestDocument& d) { d.Set("accessors/3/count", 2); }).Json(),
         "Mesh 0 primitive 0's WEIGHTS_0 has 2 elements, but the primitive has 3 vertices", Format::Json, SizeLimit},
        {"a joint set without its weight set", Edited([](GltfTestDocument& d) {
             // Accessor 2 already serves JOINTS_0 and is valid for joints, which leaves the
             // missing WEIGHTS_1 as the problem.
             d.Set("meshes/0/primitives/0/attributes/JOINTS_1", 2);
         }).Json(),
         "Mesh 0 primitive 0's joint sets and weight sets do not pair up", Format::Json, SizeLimit},
        {"a joint set named without a number", Edited([](GltfTestDocument& d) {
             // The added WEIGHTS_1 keeps joint sets and weight sets at two each, so pairing raises
             // no complaint and the type check is reached. Its message names JOINTS, which shows
             // that a set without a number is checked as well.
             d.Set("meshes/0/primitives/0/attributes/JOINTS", 2);
             d.Set("meshes/0/primitives/0/attributes/WEIGHTS_1", 3);
             d.Set("accessors/2/type", "VEC2");
         }).Json(),
         "Mesh 0 primitive 0's JOINTS (accessor 2) is a VEC2 of component type 5121, not a VEC4 of a type glTF allows "
         "there",
         Format::Json, SizeLimit},
        {"joints of two components", Edited([](GltfTestDocument& d) { d.Set("accessors/2/type", "VEC2"); }).Json(),
         "Mesh 0 primitive 0's JOINTS_0 (accessor 2) is a VEC2 of component type 5121, not a VEC4 of a type glTF "
         "allows there",
         Format::Json, SizeLimit},
        {"a binary glTF whose header overstates its length", withWord(8, valid.size() + 4),
         QString("The binary glTF's header declares %1 bytes, but the file holds %2").arg(valid.size() + 4).arg(valid.size()),
         Format::Binary, SizeLimit},
        {"a binary glTF whose JSON chunk overstates its length", withWord(12, valid.size()),
         QString("The binary glTF's JSON chunk declares %1 bytes, but %2 follow it").arg(valid.size()).arg(valid.size() - 20),
         Format::Binary, SizeLimit},
        {"a binary glTF whose BIN chunk overstates its length", withWord(binHeader, 276),
         "The binary glTF's BIN chunk declares 276 bytes, but 272 follow it", Format::Binary, SizeLimit},
        {"a binary glTF without its BIN chunk",
         BinaryGltf(QJsonDocument(GltfTestDocument().document).toJson(), QByteArray()),
         "Buffer 0 is the BIN chunk, which the binary glTF lacks", Format::Binary, SizeLimit},
        {"a binary glTF's BIN chunk shorter than its buffer",
         BinaryGltf(QJsonDocument(GltfTestDocument().document).toJson(), GltfTestDocument().buffer.left(200)),
         "Buffer 0 declares 272 bytes, but its data holds 200", Format::Binary, SizeLimit},
        {"a data: URI beyond the size limit", GltfTestDocument().Json(),
         "Buffer 0's data: URI holds about 273 bytes, beyond the size limit of 200 bytes", Format::Json, 200},
        {"a data: URI header that Assimp reads outside of", Edited([](GltfTestDocument& d) {
             // The text before ";base64," is 30 + 100 characters long, which puts the comma at
             // byte 137. The payload itself stays valid.
             d.Set("buffers/0/uri", "data:application/octet-stream;" + QString(100, 'x') + ";base64," +
                                        QString(d.buffer.toBase64()));
         }).Json(),
         "Buffer 0's data: URI has no comma within its first 120 bytes", Format::Json, SizeLimit},
        {"an absolute buffer path", Edited([](GltfTestDocument& d) { d.Set("buffers/0/uri", "/etc/passwd"); }).Json(),
         "Buffer 0's uri \"/etc/passwd\" is absolute or a URL; only paths relative to the model are read", Format::Json,
         SizeLimit},
        {"a file: buffer URL", Edited([](GltfTestDocument& d) { d.Set("buffers/0/uri", "file:///etc/passwd"); }).Json(),
         "Buffer 0's uri \"file:///etc/passwd\" is absolute or a URL; only paths relative to the model are read",
         Format::Json, SizeLimit},
        {"an image path climbing out in percent escapes",
         Edited([](GltfTestDocument& d) { d.Set("images/0/uri", "%2E%2E/%2e%2e/x.png"); }).Json(),
         "Image 0's uri \"%2E%2E/%2e%2e/x.png\" leads to \"" + QFileInfo(model.Root() + "/..").canonicalFilePath() +
             "/x.png\", outside the texture root \"" + QFileInfo(model.Root()).canonicalFilePath() + "\"",
         Format::Json, SizeLimit},
        {"a uri with a control character", Edited([](GltfTestDocument& d) { d.Set("images/0/uri", "\x10" "abc"); }).Json(),
         "Image 0's uri holds a control character or bytes that are not UTF-8", Format::Json, SizeLimit},
        {"a NaN position", Edited([nan](GltfTestDocument& d) { d.SetFloat(GltfTestDocument::Positions + 16, nan); }).Json(),
         "Mesh 0 primitive 0's POSITION (accessor 0) holds a value that is not finite at element 1", Format::Json,
         SizeLimit},
        {"a NaN weight", Edited([nan](GltfTestDocument& d) { d.SetFloat(GltfTestDocument::Weights + 32, nan); }).Json(),
         "Mesh 0 primitive 0's WEIGHTS_0 (accessor 3) holds a value that is not finite at element 2", Format::Json,
         SizeLimit},
        {"an infinite inverse bind matrix",
         Edited([infinity](GltfTestDocument& d) { d.SetFloat(GltfTestDocument::Matrices + 64 + 52, infinity); }).Json(),
         "Skin 0's inverse bind matrices (accessor 4) holds a value that is not finite at element 1", Format::Json,
         SizeLimit},
        {"a NaN key time", Edited([nan](GltfTestDocument& d) { d.SetFloat(GltfTestDocument::Times + 4, nan); }).Json(),
         "Animation 0 sampler 0's input (accessor 5) holds a value that is not finite at element 1", Format::Json,
         SizeLimit},
        {"a NaN key value", Edited([nan](GltfTestDocument& d) { d.SetFloat(GltfTestDocument::Rotations, nan); }).Json(),
         "Animation 0 sampler 0's output (accessor 6) holds a value that is not finite at element 0", Format::Json,
         SizeLimit},
        {"a NaN in a sparse accessor's values", Edited([nan](GltfTestDocument& d) {
             AddSparseAccessor(d, 3, "VEC3", false);
             // The value comes from the rotations' view, since a NaN in view 0 would also spoil
             // the mesh's own positions in accessor 0.
             d.Set("accessors/7/sparse/values/bufferView", 6);
             // Using the accessor as a morph target brings it into the mesh's checks. The same NaN
             // also lies in the animation's output, accessor 6, so the expected message relies on
             // meshes being checked before animations.
             d.Set("meshes/0/primitives/0/targets", QJsonArray{QJsonObject{{"POSITION", 7}}});
             d.SetFloat(GltfTestDocument::Rotations + 8, nan);
         }).Json(),
         "Mesh 0 primitive 0 target 0's POSITION (accessor 7) holds a value that is not finite at element 0",
         Format::Json, SizeLimit},
        {"a translation beyond a float", Edited([](GltfTestDocument& d) {
             // 1e39 is finite as a double, as JSON numbers are read, but lies above the largest
             // float, about 3.4e38, and would become infinite when narrowed.
             d.Set("nodes/2/translation", QJsonArray{0, 1e39, 0});
         }).Json(),
         "Node 2's translation is not 3 finite 32-bit numbers", Format::Json, SizeLimit},
        {"a skin naming a node that does not exist",
         Edited([](GltfTestDocument& d) { d.Set("skins/0/joints/1", 9); }).Json(),
         "Skin 0's joints item 1 does not name one of the 4 there are", Format::Json, SizeLimit},
        {"a joint index beyond the skin's joints",
         Edited([](GltfTestDocument& d) { d.SetByte(GltfTestDocument::Joints + 4, 2); }).Json(),
         "Mesh 0 primitive 0's joint set 0 names joint 2 at vertex 1, but skin 0 of node 3 has 2 joints", Format::Json,
         SizeLimit},
        {"fewer inverse bind matrices than joints",
         Edited([](GltfTestDocument& d) { d.Set("skins/0/joints", QJsonArray{1, 2, 0}); }).Json(),
         "Skin 0's inverse bind matrices (accessor 4) are 2, fewer than its 3 joints", Format::Json, SizeLimit},
        {"a cycle in the node tree", Edited([](GltfTestDocument& d) { d.Set("nodes/2/children", QJsonArray{0}); }).Json(),
         "Node 0 is its own ancestor", Format::Json, SizeLimit},
        {"a node with two parents", Edited([](GltfTestDocument& d) { d.Set("nodes/3/children", QJsonArray{2}); }).Json(),
         "Node 2 is a child of node 1 and again of node 3", Format::Json, SizeLimit},
        {"a node tree beyond the depth limit", NodeChain(GltfGuard::MaxNodeDepth + 1),
         "Node 260 lies 257 levels deep in the node tree, beyond 256", Format::Json, SizeLimit},
        {"extras nested beyond their limit", NestedExtras(GltfGuard::MaxExtrasDepth + 1),
         "The extras at \"/nodes/0/extras\" nest 17 levels deep, beyond 16", Format::Json, SizeLimit},
        {"extras with too many values", Edited([](GltfTestDocument& d) {
             // The array counts as a value too, so 1024 strings inside it make 1025.
             QJsonArray values;
             while (values.size() < GltfGuard::MaxExtrasValues)
                 values.append("x");
             d.Set("meshes/0/extras", values);
         }).Json(),
         "The extras at \"/meshes/0/extras\" hold 1025 values, beyond 1024", Format::Json, SizeLimit},
        {"extras with too many values in all", Edited([](GltfTestDocument& d) {
             // Each array with its 1023 strings counts 1024 values, which is allowed by itself.
             // Seventeen of them make 17408, and the total of 16384 is first passed at the
             // seventeenth, node 4 + 16 = 20.
             QJsonArray values;
             while (values.size() < GltfGuard::MaxExtrasValues - 1)
                 values.append("x");
             for (int node = 0; node < 17; ++node)
                 d.Set(QString("nodes/%1/extras").arg(4 + node), values);
         }).Json(),
         "The extras up to \"/nodes/20/extras\" hold 17408 values in all, beyond 16384", Format::Json, SizeLimit},
        {"a node's extensions nested beyond the limit", Edited([](GltfTestDocument& d) {
             // Sixteen arrays around the number make 17 levels, as the number counts too. A node's
             // extensions are held to the same limit as extras.
             QJsonValue value = 1;
             for (int level = 0; level < GltfGuard::MaxExtrasDepth; ++level)
                 value = QJsonArray{value};
             d.Set("nodes/1/extensions", value);
         }).Json(),
         "The extras at \"/nodes/1/extensions\" nest 17 levels deep, beyond 16", Format::Json, SizeLimit},
        {"a PNG that decodes beyond the size limit", Edited([](GltfTestDocument& d) {
             // The label says JPEG but the bytes are a PNG, so the size in the message must have
             // been read from the bytes. At four bytes a pixel it comes to 1600000000.
             d.Set("images/0/uri", DataUri("image/jpeg", PngHeader(20000, 20000)));
         }).Json(),
         "Image 0 declares 20000 x 20000 pixels, which take more than the size limit of 536870912 bytes decoded",
         Format::Json, SizeLimit},
        {"a JPEG in a buffer view that decodes beyond the size limit", Edited([](GltfTestDocument& d) {
             // The largest size a JPEG header can declare. Decoded at four bytes a pixel it takes
             // 17179344900 bytes, more than 32 bits can hold, so a product worked out in 32 bits
             // would wrap.
             const QByteArray jpeg = JpegHeader(65535, 65535);
             d.buffer.append(jpeg);
             // The declared length has to grow with the buffer, or view 7 would be refused for
             // reaching beyond it. The view starts at End, where the buffer stopped before the
             // append.
             d.Set("buffers/0/byteLength", d.buffer.size());
             d.Set("bufferViews/7", QJsonObject{{"buffer", 0}, {"byteOffset", GltfTestDocument::End}, {"byteLength", jpeg.size()}});
             // Replacing the whole image drops its uri, so the view is its one source.
             d.Set("images/0", QJsonObject{{"bufferView", 7}, {"mimeType", "image/png"}});
         }).Json(),
         "Image 0 declares 65535 x 65535 pixels, which take more than the size limit of 536870912 bytes decoded",
         Format::Json, SizeLimit},
        {"a sampler with fewer values than a cubic spline needs", Edited([](GltfTestDocument& d) {
             // Two keys need 2 x 3 = 6 values once tangents are counted, while the output still
             // holds the 2 that suited the former interpolation.
             d.Set("animations/0/samplers/0/interpolation", "CUBICSPLINE");
         }).Json(),
         "Animation 0 sampler 0 has 2 keys, but its output (accessor 6) holds 2 elements of the 6 they need",
         Format::Json, SizeLimit},
    };
    for (const auto& c : cases)
        EXPECT_EQ(model.Problem(c.bytes, c.format, c.limit), c.problem) << c.name;
}

// The uris here have no ".." in them, so the refusal depends on resolving links on disk and not on
// the text of the path.
TEST(GltfGuardTest, FilesReachedThroughLinksOutsideTheRootAreRefused)
{
    ModelFolder model;
    QTemporaryDir elsewhere;
    QFile outside(elsewhere.path() + "/buffer.bin");
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
    outside.write(GltfTestDocument().buffer);
    // Writes the buffered bytes to disk before the file is read through the link and copied below.
    outside.close();
    ASSERT_TRUE(QFile::link(elsewhere.path(), model.folder + "/linked"));
    // The message gives the resolved path, so the expected one is made canonical too.
    const QString resolved = QFileInfo(elsewhere.path()).canonicalFilePath() + "/buffer.bin";

    EXPECT_EQ(model.Problem(Edited([](GltfTestDocument& d) { d.Set("buffers/0/uri", "linked/buffer.bin"); }).Json()),
              QString("Buffer 0's uri \"linked/buffer.bin\" leads to \"%1\", outside the texture root \"%2\"")
                  .arg(resolved, QFileInfo(model.Root()).canonicalFilePath()));
    // A link that leads to a file inside the root is followed.
    ASSERT_TRUE(QFile::copy(outside.fileName(), model.Root() + "/shared.bin"));
    // The target lies above the model's folder but within the root, which shows that the root is
    // the boundary.
    ASSERT_TRUE(QFile::link(model.Root() + "/shared.bin", model.folder + "/alias.bin"));
    EXPECT_EQ(model.Problem(Edited([](GltfTestDocument& d) { d.Set("buffers/0/uri", "alias.bin"); }).Json()), QString());
}

TEST(GltfGuardTest, EveryCorpusModelPasses)
{
    // The corpus may be absent, in which case the test is reported as skipped and not as passed.
    const QStringList models = GltfCorpusModels();
    if (models.isEmpty())
        GTEST_SKIP() << "no corpus at " << GltfCorpusFolder().toStdString();
    for (const QString& path : models)
    {
        const QFileInfo file(path);
        QFile input(file.filePath());
        ASSERT_TRUE(input.open(QIODevice::ReadOnly));
        // The suffix is compared in lower case, so "GLTF" counts as JSON; a file with another
        // suffix is read as binary.
        const Format format = file.suffix().toLower() == "gltf" ? Format::Json : Format::Binary;
        // The default texture root: the folder that holds the model's folder.
        EXPECT_EQ(GltfGuard::FindProblem(input.readAll(), format, file.absolutePath(), file.dir().filePath(".."), SizeLimit),
                  QString())
            << file.filePath().toStdString();
    }
}
