/*
 * Reads a glTF file into plain lists of nodes, meshes, skins and animations for the deformation
 * check. The guard parses and checks the bytes and fills the JSON document and the accessors that
 * the other steps draw on. The node walk runs first, because it renumbers the scene's nodes and
 * records the new numbers in walkIndex, through which skins and animations translate their node
 * references. Meshes and skins keep the file's order, so a node's mesh and skin numbers index
 * those lists directly.
 */
#include "verify/GltfSourceReader.h"

#include "verify/GltfDracoPrimitive.h"

#include "framework/diagnostics/LoggingFunctions.h"
#include "importer/gltf/GltfAccessors.h"
#include "importer/gltf/GltfAnimationReader.h"
#include "importer/gltf/GltfGuard.h"
#include "platform/asset/FileReadRule.h"
#include "platform/asset/HttpSettings.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>

#include <assimp/types.h>

namespace
{
// The numbers of a JSON array member, when it holds exactly count of them.
bool Numbers(const QJsonObject& object, const char* key, int count, double* values)
{
    // A missing member reads as an empty array, so the count differs and values stays untouched.
    // WalkNodes relies on this to keep the defaults of Node for parts the file leaves out.
    const QJsonArray array = object.value(QLatin1String(key)).toArray();
    if (array.size() != count)
        return false;
    for (int i = 0; i < count; ++i)
        values[i] = array.at(i).toDouble();
    return true;
}

// The first three of every components values as vectors.
std::vector<Ogre::Vector3> Vectors(const std::vector<double>& values, int components)
{
    std::vector<Ogre::Vector3> vectors;
    // Needs at least three components, otherwise the result is empty, and an incomplete group at
    // the end is dropped: 7 values of 3 components give two vectors, since a third would need 9.
    for (size_t at = 0; components >= 3 && at + components <= values.size(); at += components)
        vectors.emplace_back(Ogre::Real(values[at]), Ogre::Real(values[at + 1]), Ogre::Real(values[at + 2]));
    return vectors;
}

// Adds weight to the vertex's entry for joint, a new one when it has none.
void AddWeight(std::vector<GltfSourceReader::Weight>& vertex, int joint, double weight)
{
    // A joint can occur in several slots or sets of one vertex. Summing them, 0.25 and 0.25 into
    // 0.5, leaves one entry per joint, so later steps can count influences by entries.
    for (GltfSourceReader::Weight& entry : vertex)
        if (entry.joint == joint)
        {
            entry.weight += weight;
            return;
        }
    vertex.push_back({joint, weight});
}
} // namespace

// The steps append to the lists without emptying them, so each model needs a reader of its own.
bool GltfSourceReader::Read(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
    {
        LogError("DeformationCheck: cannot read " + path + ": " + file.errorString());
        return false;
    }
    const QByteArray bytes = file.readAll();
    // The content decides, not the file's extension: a binary glTF starts with these four
    // characters, and a .vrm is such a file.
    const GltfGuard::Format format = bytes.startsWith("glTF") ? GltfGuard::Format::Binary : GltfGuard::Format::Json;
    QJsonObject document;
    GltfAccessors accessors;
    QString problem =
        GltfGuard::FindProblem(bytes, format, QFileInfo(path).absolutePath(),
                               FileReadRule::ForModelTextures(QString(), path).Root(), HttpSettings::defaultMaxBytes,
                               document, accessors);
    if (problem.isEmpty())
    {
        // Must come before skins and animations, which look nodes up in walkIndex.
        ReadNodes(document);
        problem = ReadMeshes(document, accessors);
    }
    if (!problem.isEmpty())
    {
        LogError("DeformationCheck: " + path + " cannot be compared: " + problem);
        return false;
    }
    ReadSkins(document, accessors);
    ReadAnimations(document, accessors);
    return true;
}

void GltfSourceReader::ReadNodes(const QJsonObject& document)
{
    const QJsonArray list = document.value("nodes").toArray();
    // One slot per node of the file, not of the scene. Nodes the walk does not reach keep -1,
    // which is how skins and animations recognise them.
    walkIndex.assign(static_cast<size_t>(list.size()), -1);
    QJsonArray roots;
    const QJsonArray scenes = document.value("scenes").toArray();
    // A file with scenes but no default one uses scene 0.
    if (!scenes.isEmpty())
        roots = scenes.at(document.value("scene").toInt(0)).toObject().value("nodes").toArray();
    else
    {
        // Without scenes, every node that is no other's child is a root.
        std::vector<bool> child(walkIndex.size(), false);
        for (const QJsonValue& node : list)
            for (const QJsonValue& c : node.toObject().value("children").toArray())
                if (c.toInt(-1) >= 0 && c.toInt() < list.size())
                    child[static_cast<size_t>(c.toInt())] = true;
        for (int n = 0; n < list.size(); ++n)
            if (!child[static_cast<size_t>(n)])
                roots.append(n);
    }
    for (const QJsonValue& root : roots)
        WalkNodes(list, root.toInt(-1), -1);
}

// Appends the node and then its children, depth first. If the file's root is node 2 with node 0 as
// its child, and node 1 is in no scene, nodes holds file nodes 2 and 0, and walkIndex becomes {1,
// -1, 0}.
void GltfSourceReader::WalkNodes(const QJsonArray& list, int index, int parent)
{
    // The guard has refused cycles and trees deeper than it allows; a node reached twice is read once.
    if (index < 0 || index >= list.size() || walkIndex[static_cast<size_t>(index)] >= 0)
        return;
    const QJsonObject object = list.at(index).toObject();
    Node node;
    node.name = object.value("name").toString().toStdString();
    if (node.name.empty())
        node.name = "nodes[" + std::to_string(index) + "]";
    node.parent = parent;
    double matrix[16];
    node.hasMatrix = Numbers(object, "matrix", 16, matrix);
    if (node.hasMatrix)
        node.matrix = FromColumns(matrix);
    // Read even when there is a matrix, since a node with both follows its parts once an animation
    // moves it.
    Numbers(object, "translation", 3, node.translation);
    Numbers(object, "rotation", 4, node.rotation);
    Numbers(object, "scale", 3, node.scale);
    node.mesh = object.value("mesh").toInt(-1);
    node.skin = object.value("skin").toInt(-1);
    // The node's place is fixed and recorded before its children are walked, so a parent always
    // has a lower index than its children and NodeTransforms can finish in one pass. The children
    // get this index rather than a reference, because their own push_back calls may move the
    // vector's storage.
    const int at = static_cast<int>(nodes.size());
    walkIndex[static_cast<size_t>(index)] = at;
    nodes.push_back(node);
    for (const QJsonValue& c : object.value("children").toArray())
        WalkNodes(list, c.toInt(-1), at);
}

// Stops at the first primitive with a problem and names it by its mesh and primitive numbers in
// the file, both counted from 0.
QString GltfSourceReader::ReadMeshes(const QJsonObject& document, const GltfAccessors& accessors)
{
    const QJsonArray list = document.value("meshes").toArray();
    for (int m = 0; m < list.size(); ++m)
    {
        const QJsonObject object = list.at(m).toObject();
        const QJsonArray primitives = object.value("primitives").toArray();
        Mesh mesh;
        // Sized up front so that each primitive is filled in at its own place.
        mesh.primitives.resize(static_cast<size_t>(primitives.size()));
        for (int p = 0; p < primitives.size(); ++p)
        {
            const QString problem = ReadPrimitive(primitives.at(p).toObject(), accessors, mesh.primitives[size_t(p)]);
            if (!problem.isEmpty())
                return QStringLiteral("Mesh %1 primitive %2: %3").arg(m).arg(p).arg(problem);
        }
        for (const QJsonValue& name : object.value("extras").toObject().value("targetNames").toArray())
            mesh.targetNames.push_back(name.toString().toStdString());
        meshes.push_back(mesh);
    }
    return QString();
}

// Fills positions first, since their count sets the length of the weights and of each target's
// displacements.
QString GltfSourceReader::ReadPrimitive(const QJsonObject& object, const GltfAccessors& accessors,
                                       Primitive& primitive) const
{
    const QJsonObject attributes = object.value("attributes").toObject();
    const QJsonObject draco = object.value("extensions").toObject().value("KHR_draco_mesh_compression").toObject();
    const QJsonObject compressed = draco.value("attributes").toObject();
    GltfDracoPrimitive decoded;
    if (!draco.isEmpty())
    {
        // The default of -1 makes a missing bufferView fail the range check as well.
        const int view = draco.value("bufferView").toInt(-1);
        if (view < 0 || view >= accessors.ViewCount())
            return QStringLiteral("its Draco extension names no buffer view");
        // Has to run before the first read below, which takes compressed attributes from decoded.
        const QString problem = decoded.Decode(accessors.ViewBytes(view));
        if (!problem.isEmpty())
            return problem;
    }
    // An attribute's values and components per vertex, from the Draco data where the extension
    // holds the attribute, otherwise from its accessor; empty when absent.
    const auto read = [&](const QString& semantic, int& components) {
        const int accessor = accessors.IndexOf(attributes, semantic);
        // The component count comes from the accessor even for Draco data, which is then unpacked
        // to that many values per point.
        components = accessor < 0 ? 0 : accessors.Components(accessor);
        if (accessor >= 0 && compressed.contains(semantic))
            return decoded.Values(compressed.value(semantic).toInt(-1), components);
        return accessor < 0 ? std::vector<double>() : accessors.Elements(accessor);
    };
    int components = 0;
    const std::vector<double> positions = read("POSITION", components);
    primitive.positions = Vectors(positions, components);
    const size_t count = primitive.positions.size();
    // Sets are tried from 0 upwards until one lacks its joints or its weights, so a set after a
    // gap in the numbering is not looked at.
    for (int set = 0;; ++set)
    {
        int jointComponents = 0;
        int weightComponents = 0;
        const std::vector<double> joints = read(QStringLiteral("JOINTS_%1").arg(set), jointComponents);
        const std::vector<double> weights = read(QStringLiteral("WEIGHTS_%1").arg(set), weightComponents);
        if (joints.empty() || weights.empty())
            break;
        // A set too short for all the vertices is passed over whole, so the indexing below stays
        // within both lists.
        if (joints.size() < count * jointComponents || weights.size() < count * weightComponents)
            continue;
        // From the second set on this changes nothing, as the size is already count, and the new
        // weights join those of the earlier sets.
        primitive.weights.resize(count);
        for (size_t v = 0; v < count; ++v)
            for (int c = 0; c < std::min(jointComponents, weightComponents); ++c)
            {
                // Both lists are flat: with 4 components, slot 1 of vertex 2 is at 2 * 4 + 1 = 9.
                // Slots of weight 0 are only filler and add no entry.
                const double weight = weights[v * weightComponents + c];
                if (weight > 0.0)
                    AddWeight(primitive.weights[v], int(joints[v * jointComponents + c]), weight);
            }
    }
    for (const QJsonValue& target : object.value("targets").toArray())
    {
        const int accessor = accessors.IndexOf(target.toObject(), "POSITION");
        std::vector<Ogre::Vector3> offsets =
            accessor < 0 ? std::vector<Ogre::Vector3>() : Vectors(accessors.Elements(accessor), accessors.Components(accessor));
        // Gives each target exactly one displacement per vertex, zero where the file has none,
        // because AddListing reads targets[t][v] for every position. A target without positions
        // stays in the list as zeros, so that the target names still line up.
        offsets.resize(count, Ogre::Vector3::ZERO);
        primitive.targets.push_back(offsets);
    }
    return QString();
}

void GltfSourceReader::ReadSkins(const QJsonObject& document, const GltfAccessors& accessors)
{
    for (const QJsonValue& value : document.value("skins").toArray())
    {
        const QJsonObject object = value.toObject();
        Skin skin;
        for (const QJsonValue& joint : object.value("joints").toArray())
        {
            const int index = joint.toInt(-1);
            // Translates the file's node number into the walk's. A joint outside the scene becomes
            // -1 but keeps its slot, as vertex weights refer to joints by slot.
            skin.joints.push_back(index >= 0 && size_t(index) < walkIndex.size() ? walkIndex[size_t(index)] : -1);
        }
        // A skin without inverse bind matrices binds every joint at the identity.
        skin.inverseBinds.assign(skin.joints.size(), Matrix());
        const int binds = accessors.IndexOf(object, "inverseBindMatrices");
        if (binds >= 0 && accessors.Components(binds) == 16)
        {
            const std::vector<double> values = accessors.Elements(binds);
            // Copies only matrices that are there in full. With 3 joints and 40 values, joints 0
            // and 1 need 16 and 32 and are read, while joint 2 would need 48 and stays at the
            // identity.
            for (size_t j = 0; j < skin.joints.size() && 16 * (j + 1) <= values.size(); ++j)
                skin.inverseBinds[j] = FromColumns(values.data() + 16 * j);
        }
        skins.push_back(skin);
    }
}

void GltfSourceReader::ReadAnimations(const QJsonObject& document, const GltfAccessors& accessors)
{
    // Channels name nodes of the file; here they name nodes of the walk, and only those.
    for (GltfAnimationReader::Animation& animation : GltfAnimationReader::Read(document, accessors))
    {
        Animation walked{animation.name, {}};
        for (Channel& channel : animation.channels)
        {
            // channel.node is used as an index unchecked, so it has to be a valid node number of
            // the file.
            const int node = walkIndex[size_t(channel.node)];
            if (node >= 0)
                walked.channels.push_back({node, channel.path, std::move(channel.sampler)});
        }
        // Kept even when no channel is left, so an animation's number here is the one
        // GltfAnimationReader gave it.
        animations.push_back(std::move(walked));
    }
}

GltfSourceReader::Matrix GltfSourceReader::Compose(const double* translation, const double* rotation,
                                                   const double* scale)
{
    // Assimp's constructor takes w first, while glTF stores x, y, z, w, hence index 3 before 0.
    const aiQuaterniont<double> quaternion(rotation[3], rotation[0], rotation[1], rotation[2]);
    const aiMatrix3x3t<double> turn = quaternion.GetMatrix();
    Matrix m;
    for (unsigned r = 0; r < 3; ++r)
    {
        // Scaling column c by scale[c] applies the scale before the rotation: a scale of (2, 1, 1)
        // doubles the first column only. The bottom row keeps the 0, 0, 0, 1 of a new matrix.
        for (unsigned c = 0; c < 3; ++c)
            m[r][c] = turn[r][c] * scale[c];
        m[r][3] = translation[r];
    }
    return m;
}

// Assimp's matrices are indexed by row, so the columns are turned over here. The translation, at
// 12 to 14 in the file, lands in the last column: row 0, column 3 reads 3 * 4 + 0 = 12.
GltfSourceReader::Matrix GltfSourceReader::FromColumns(const double* values)
{
    Matrix m;
    for (unsigned r = 0; r < 4; ++r)
        for (unsigned c = 0; c < 4; ++c)
            m[r][c] = values[c * 4 + r];
    return m;
}
