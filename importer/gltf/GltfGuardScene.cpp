/*
 * Checks that a model's meshes, nodes, skins and animations refer to items that exist and fit one
 * another in count, type and range. The methods work on the lists and accessors the guard has
 * already filled, and return the first problem or an empty string. CheckMeshes has to come first:
 * it proves the accessors behind the attributes, which CheckSkins later compares with a skin's
 * joints for the nodes that join a mesh and a skin. It also records the morph target counts from
 * which CheckAnimations works out how many values a sampler's output must hold.
 */
#include "importer/gltf/GltfGuard.h"

#include "importer/gltf/GltfFields.h"


#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>

QString GltfGuard::CheckMeshes()
{
    meshTargets.assign(static_cast<size_t>(meshes.size()), 0);
    for (int m = 0; m < meshes.size(); ++m)
    {
        const QString what = QStringLiteral("Mesh %1").arg(m);
        QJsonArray primitives;
        QString problem = GltfFields::List(meshes.at(m).toObject(), what, "primitives", primitives);
        for (int p = 0; problem.isEmpty() && p < primitives.size(); ++p)
        {
            const QString primitive = QStringLiteral("%1 primitive %2").arg(what).arg(p);
            // ReadLists tested only the top-level lists for objects, so the elements of this inner
            // list need a test of their own.
            problem = primitives.at(p).isObject() ? CheckPrimitive(primitive, primitives.at(p).toObject())
                                                  : primitive + QStringLiteral(" is not an object");
        }
        if (!problem.isEmpty())
            return problem;
        // The first primitive alone gives the count. In a mesh without primitives at(0) is an
        // undefined value, which turns into an empty object, then an empty array, and so into 0.
        meshTargets[static_cast<size_t>(m)] = primitives.at(0).toObject().value("targets").toArray().size();
    }
    return QString();
}

QString GltfGuard::CheckPrimitive(const QString& what, const QJsonObject& primitive)
{
    QJsonObject attributes;
    QJsonArray targets;
    int position = -1;
    int indices = -1;
    QString problem = GltfFields::Part(primitive, what, "attributes", attributes);
    if (problem.isEmpty())
        problem = GltfFields::Reference(attributes, what, "POSITION", accessors.Size(), position);
    // POSITION sets the number of vertices that attributes, indices and targets are held to.
    // Without it the number is 0, so an attribute with elements, or any index at all, is refused.
    const qint64 vertices = position >= 0 ? accessors.Count(position) : 0;
    if (problem.isEmpty())
        problem = CheckAttributes(what, attributes, vertices);
    // Assimp pairs the n-th joint set with the n-th weight set, reading past the shorter list.
    if (problem.isEmpty() && Sets(attributes, "JOINTS").keys() != Sets(attributes, "WEIGHTS").keys())
        problem = what + QStringLiteral("'s joint sets and weight sets do not pair up");
    if (problem.isEmpty())
        problem = GltfFields::Reference(primitive, what, "indices", accessors.Size(), indices);
    if (problem.isEmpty() && indices >= 0)
        problem = CheckIndices(what, indices, vertices);
    if (problem.isEmpty())
        problem = GltfFields::List(primitive, what, "targets", targets);
    // A morph target moves the primitive's own vertices, so its attributes are held to the same
    // count: for 24 vertices, a target's POSITION with 20 elements is refused.
    for (int t = 0; problem.isEmpty() && t < targets.size(); ++t)
        problem = CheckAttributes(QStringLiteral("%1 target %2").arg(what).arg(t), targets.at(t).toObject(), vertices);
    return problem;
}

// Holds every attribute, whatever its name, to the vertex count and to finite values. Joint and
// weight sets are matched by prefix, as in Sets, and must have four components, which CheckJoints
// relies on when it reads four from each.
QString GltfGuard::CheckAttributes(const QString& what, const QJsonObject& attributes, qint64 vertices)
{
    for (auto member = attributes.begin(); member != attributes.end(); ++member)
    {
        const QString key = member.key();
        const QString use = QStringLiteral("%1's %2").arg(what, key);
        int accessor = -1;
        // The key comes from the object itself, so a Reference that passes leaves a real accessor
        // index and not the -1 of an absent member.
        QString problem = GltfFields::Reference(attributes, what, key, accessors.Size(), accessor);
        if (problem.isEmpty() && accessors.Count(accessor) != vertices)
            problem = QStringLiteral("%1 has %2 elements, but the primitive has %3 vertices")
                          .arg(use, QString::number(accessors.Count(accessor)), QString::number(vertices));
        if (problem.isEmpty() && key.startsWith("JOINTS"))
            problem = CheckKind(accessor, use, "VEC4", {GltfAccessors::UnsignedByte, GltfAccessors::UnsignedShort});
        if (problem.isEmpty() && key.startsWith("WEIGHTS"))
            problem = CheckKind(accessor, use, "VEC4",
                                {GltfAccessors::Float, GltfAccessors::UnsignedByte, GltfAccessors::UnsignedShort});
        if (problem.isEmpty())
            problem = CheckFinite(accessor, use);
        if (!problem.isEmpty())
            return problem;
    }
    return QString();
}

QString GltfGuard::CheckIndices(const QString& what, int accessor, qint64 vertices) const
{
    const QString use = what + QStringLiteral("'s indices");
    QString problem = CheckKind(accessor, use, "SCALAR",
                                {GltfAccessors::UnsignedByte, GltfAccessors::UnsignedShort, GltfAccessors::UnsignedInt});
    // The vertex count is part of the key because one index accessor may serve several primitives:
    // indices up to 99 fit 100 vertices but not 50.
    if (!problem.isEmpty() || indexAccessors.contains({accessor, vertices}))
        return problem;
    accessors.ForEachElement(accessor, [&](qint64 element, const double* index) {
        // With 24 vertices, 23 is the last index that passes. CheckKind has proved the indices
        // unsigned, so none is negative, and even the largest 32-bit one is exact as a double.
        if (index[0] < double(vertices))
            return true;
        problem = QStringLiteral("%1 (accessor %2) hold %3 at element %4, but the primitive has %5 vertices")
                      .arg(use)
                      .arg(accessor)
                      .arg(qint64(index[0]))
                      .arg(element)
                      .arg(vertices);
        return false;
    });
    if (problem.isEmpty())
        indexAccessors.insert({accessor, vertices});
    return problem;
}

QString GltfGuard::CheckNodes()
{
    // Holds each node's parent, -1 for a root. A glTF node lists only its children, so the loop
    // turns that around, and a second parent shows as an entry already filled.
    std::vector<int> parents(static_cast<size_t>(nodes.size()), -1);
    for (int n = 0; n < nodes.size(); ++n)
    {
        const QJsonObject node = nodes.at(n).toObject();
        const QString what = QStringLiteral("Node %1").arg(n);
        QJsonArray children;
        int mesh = -1;
        int skin = -1;
        QString problem = GltfFields::List(node, what, "children", children);
        for (int i = 0; problem.isEmpty() && i < children.size(); ++i)
        {
            int child = -1;
            problem = GltfFields::ReferenceAt(children, what, "children", i, nodes.size(), child);
            // The reference is bound before the problem is tested, when child may still be -1
            // after a failed ReferenceAt. The max then gives index 0, which exists because the
            // loop is at a node, and neither branch below touches it.
            int& parent = parents[static_cast<size_t>(std::max(child, 0))];
            if (problem.isEmpty() && parent >= 0)
                problem = QStringLiteral("Node %1 is a child of node %2 and again of node %3").arg(child).arg(parent).arg(n);
            else if (problem.isEmpty())
                parent = n;
        }
        // CheckSkins and CheckAnimations read mesh and skin with a bare toInt, relying on the
        // ranges proved here.
        if (problem.isEmpty())
            problem = GltfFields::Reference(node, what, "mesh", meshes.size(), mesh);
        if (problem.isEmpty())
            problem = GltfFields::Reference(node, what, "skin", skins.size(), skin);
        if (problem.isEmpty())
            problem = CheckTransform(what, node);
        // Assimp copies a node's extensions into its metadata as it does its extras.
        if (problem.isEmpty() && node.contains("extensions"))
            problem = CheckExtrasSize(node.value("extensions"), QStringLiteral("/nodes/%1/extensions").arg(n));
        if (!problem.isEmpty())
            return problem;
    }
    QString problem = CheckNodeTree(parents);
    int scene = -1;
    if (problem.isEmpty())
        problem = GltfFields::Reference(document, QStringLiteral("The document"), "scene", scenes.size(), scene);
    for (int s = 0; problem.isEmpty() && s < scenes.size(); ++s)
    {
        const QString what = QStringLiteral("Scene %1").arg(s);
        QJsonArray roots;
        problem = GltfFields::List(scenes.at(s).toObject(), what, "nodes", roots);
        for (int i = 0, node = -1; problem.isEmpty() && i < roots.size(); ++i)
            problem = GltfFields::ReferenceAt(roots, what, "nodes", i, nodes.size(), node);
    }
    return problem;
}

// Finds cycles and excess depth while climbing through each node only once; entries must be -1 or
// a valid index. For parents {1, 2, -1} the start at 0 collects the chain 0, 1, 2, and walking it
// backwards gives node 2 depth 1, node 1 depth 2 and node 0 depth 3. The starts at 1 and 2 then
// have nothing left to do.
QString GltfGuard::CheckNodeTree(const std::vector<int>& parents) const
{
    // Each node's depth (a root's is 1), climbing to a node whose depth is known.
    std::vector<int> depths(parents.size(), 0);
    std::vector<char> climbing(parents.size(), 0);
    for (size_t start = 0; start < parents.size(); ++start)
    {
        std::vector<int> chain;
        int node = static_cast<int>(start);
        while (node >= 0 && depths[static_cast<size_t>(node)] == 0 && !climbing[static_cast<size_t>(node)])
        {
            climbing[static_cast<size_t>(node)] = 1;
            chain.push_back(node);
            node = parents[static_cast<size_t>(node)];
        }
        // The climb stopped at a node of its own chain, so it went round: with parents {1, 0} it
        // goes from 0 to 1 and back to 0.
        if (node >= 0 && climbing[static_cast<size_t>(node)])
            return QStringLiteral("Node %1 is its own ancestor").arg(node);
        // Either the climb ran out above a root, and counting from 0 makes that root 1, or it met
        // a node of known depth to count on from.
        int depth = node >= 0 ? depths[static_cast<size_t>(node)] : 0;
        for (auto n = chain.rbegin(); n != chain.rend(); ++n)
        {
            depths[static_cast<size_t>(*n)] = ++depth;
            // Without this reset, a later climb that ends at this node would take it for part of
            // its own chain and report a cycle.
            climbing[static_cast<size_t>(*n)] = 0;
            if (depth > MaxNodeDepth)
                return QStringLiteral("Node %1 lies %2 levels deep in the node tree, beyond %3").arg(*n).arg(depth).arg(MaxNodeDepth);
        }
    }
    return QString();
}

QString GltfGuard::CheckTransform(const QString& what, const QJsonObject& node) const
{
    const struct
    {
        const char* key;
        int size;
    } parts[] = {{"matrix", 16}, {"translation", 3}, {"rotation", 4}, {"scale", 3}};
    for (const auto& part : parts)
    {
        if (!node.contains(part.key))
            continue;
        // A value of another kind becomes an empty array, for which all_of is true, so finite
        // proves nothing by itself and the test below asks for the size as well.
        const QJsonArray values = node.value(part.key).toArray();
        // Assimp keeps them as 32-bit floats: a larger number becomes infinite.
        const bool finite = std::all_of(values.begin(), values.end(), [](const QJsonValue& value) {
            // FLT_MAX is about 3.4e38, so 1e39, a valid JSON number, is refused. A string or null
            // fails isDouble.
            return value.isDouble() && std::fabs(value.toDouble()) <= FLT_MAX;
        });
        if (!node.value(part.key).isArray() || values.size() != part.size || !finite)
            return QStringLiteral("%1's %2 is not %3 finite 32-bit numbers").arg(what, part.key).arg(part.size);
    }
    return QString();
}

QString GltfGuard::CheckSkins()
{
    // A skin without inverse bind matrices passes: GltfAssimpDocument gives it identities, which
    // Assimp 5.2.5 would otherwise read from nowhere.
    for (int s = 0; s < skins.size(); ++s)
    {
        const QJsonObject skin = skins.at(s).toObject();
        const QString what = QStringLiteral("Skin %1").arg(s);
        QJsonArray joints;
        int skeleton = -1;
        int matrices = -1;
        QString problem = GltfFields::List(skin, what, "joints", joints);
        if (problem.isEmpty() && joints.isEmpty())
            problem = what + QStringLiteral(" has no joints");
        for (int j = 0, node = -1; problem.isEmpty() && j < joints.size(); ++j)
            problem = GltfFields::ReferenceAt(joints, what, "joints", j, nodes.size(), node);
        if (problem.isEmpty())
            problem = GltfFields::Reference(skin, what, "skeleton", nodes.size(), skeleton);
        if (problem.isEmpty())
            problem = GltfFields::Reference(skin, what, "inverseBindMatrices", accessors.Size(), matrices);
        const QString use = what + QStringLiteral("'s inverse bind matrices");
        if (problem.isEmpty() && matrices >= 0)
            problem = CheckKind(matrices, use, "MAT4", {GltfAccessors::Float});
        // Spare matrices pass: 12 serve 10 joints, while 9 do not.
        if (problem.isEmpty() && matrices >= 0 && accessors.Count(matrices) < joints.size())
            problem = QStringLiteral("%1 (accessor %2) are %3, fewer than its %4 joints")
                          .arg(use)
                          .arg(matrices)
                          .arg(accessors.Count(matrices))
                          .arg(joints.size());
        if (problem.isEmpty() && matrices >= 0)
            problem = CheckFinite(matrices, use);
        if (!problem.isEmpty())
            return problem;
    }
    // Joint numbers can be judged only for a mesh and a skin together, and it is a node that joins
    // the two, hence a second loop once every skin has passed.
    for (int n = 0; n < nodes.size(); ++n)
    {
        const QJsonObject node = nodes.at(n).toObject();
        // An absent member gives 0 here, the same as a reference to item 0, so the contains tests
        // below decide whether the pair means anything.
        const QPair<int, int> skinned(node.value("mesh").toInt(), node.value("skin").toInt());
        if (!node.contains("mesh") || !node.contains("skin") || skinnedMeshes.contains(skinned))
            continue;
        skinnedMeshes.insert(skinned);
        const QString problem = CheckJoints(n, skinned.first, skinned.second);
        if (!problem.isEmpty())
            return problem;
    }
    return QString();
}

// Walks each joint set beside the weight set of the same number and compares the joints in use
// with the skin's joint count. The conversions go untested because CheckMeshes, CheckNodes and the
// first loop of CheckSkins have already passed these members.
QString GltfGuard::CheckJoints(int node, int mesh, int skin) const
{
    const int joints = skins.at(skin).toObject().value("joints").toArray().size();
    const QJsonArray primitives = meshes.at(mesh).toObject().value("primitives").toArray();
    for (int p = 0; p < primitives.size(); ++p)
    {
        const QJsonObject attributes = primitives.at(p).toObject().value("attributes").toObject();
        const QMap<int, int> weightSets = Sets(attributes, "WEIGHTS");
        const QMap<int, int> jointSets = Sets(attributes, "JOINTS");
        for (auto set = jointSets.begin(); set != jointSets.end(); ++set)
        {
            const int indices = set.value();
            // CheckPrimitive has shown both maps to hold the same set numbers. Otherwise value
            // would give 0 for a missing one, and accessor 0 would be read as weights.
            const int weights = weightSets.value(set.key());
            QString problem;
            accessors.ForEachElement(indices, [&](qint64 vertex, const double* joint) {
                double weight[GltfAccessors::MaxComponents];
                accessors.Element(weights, vertex, weight);
                // A joint of weight 0 has no influence and may hold any number: in a skin of 3
                // joints, joint 7 at weight 0 passes and joint 3 at weight 0.5 fails.
                for (int c = 0; c < 4; ++c)
                    if (weight[c] != 0 && joint[c] >= joints)
                    {
                        problem = QStringLiteral("Mesh %1 primitive %2's joint set %3 names joint %4 at vertex %5, but "
                                                 "skin %6 of node %7 has %8 joints")
                                      .arg(mesh)
                                      .arg(p)
                                      .arg(set.key())
                                      .arg(qint64(joint[c]))
                                      .arg(vertex)
                                      .arg(skin)
                                      .arg(node)
                                      .arg(joints);
                        return false;
                    }
                return true;
            });
            if (!problem.isEmpty())
                return problem;
        }
    }
    return QString();
}

QMap<int, int> GltfGuard::Sets(const QJsonObject& attributes, const QString& semantic)
{
    // A QMap keeps its keys sorted, which lets CheckPrimitive compare joint and weight sets by
    // their key lists.
    QMap<int, int> sets;
    for (auto member = attributes.begin(); member != attributes.end(); ++member)
    {
        if (!member.key().startsWith(semantic))
            continue;
        const QString rest = member.key().mid(semantic.size());
        // JOINTS_1 leaves _1 and so gives 1. JOINTS and JOINTS_0 both give 0, as does a suffix
        // that is not a number; the first name met then keeps the entry.
        const int number = rest.startsWith('_') ? std::atoi(rest.mid(1).toLatin1().constData()) : 0;
        if (!sets.contains(number))
            sets.insert(number, member.value().toInt());
    }
    return sets;
}

QString GltfGuard::CheckAnimations()
{
    for (int a = 0; a < animations.size(); ++a)
    {
        const QJsonObject animation = animations.at(a).toObject();
        const QString what = QStringLiteral("Animation %1").arg(a);
        QJsonArray samplers;
        QJsonArray channels;
        QString problem = GltfFields::List(animation, what, "samplers", samplers);
        if (problem.isEmpty())
            problem = GltfFields::List(animation, what, "channels", channels);
        // Values each key of a sampler holds: a weights channel has one per morph target.
        std::vector<qint64> perKey(static_cast<size_t>(samplers.size()), 1);
        for (int c = 0; problem.isEmpty() && c < channels.size(); ++c)
        {
            const QString channelName = QStringLiteral("%1 channel %2").arg(what).arg(c);
            const QJsonObject channel = channels.at(c).toObject();
            const QJsonObject target = channel.value("target").toObject();
            int sampler = -1;
            int node = -1;
            problem = GltfFields::Reference(channel, channelName, "sampler", samplers.size(), sampler);
            if (problem.isEmpty() && sampler < 0)
                problem = channelName + QStringLiteral(" names no sampler");
            if (problem.isEmpty())
                problem = GltfFields::Reference(target, channelName + QStringLiteral("'s target"), "node", nodes.size(), node);
            // The default of -1 keeps a node without a mesh apart from one that uses mesh 0.
            const int mesh = node >= 0 ? nodes.at(node).toObject().value("mesh").toInt(-1) : -1;
            // The mesh index needs no further test, since CheckNodes has held it to the mesh list
            // that meshTargets is sized by. The minimum of 1 makes a mesh without targets still
            // ask for one value per key.
            if (problem.isEmpty() && mesh >= 0 && target.value("path").toString() == QLatin1String("weights"))
                perKey[static_cast<size_t>(sampler)] = std::max<qint64>(1, meshTargets[static_cast<size_t>(mesh)]);
        }
        // Samplers wait until all channels are read, since only a channel tells that a sampler
        // drives weights and needs more values per key.
        for (int s = 0; problem.isEmpty() && s < samplers.size(); ++s)
            problem = CheckSampler(QStringLiteral("%1 sampler %2").arg(what).arg(s), samplers.at(s).toObject(),
                                   perKey[static_cast<size_t>(s)]);
        if (!problem.isEmpty())
            return problem;
    }
    return QString();
}

QString GltfGuard::CheckSampler(const QString& what, const QJsonObject& sampler, qint64 perKey) const
{
    int input = -1;
    int output = -1;
    QString problem = GltfFields::Reference(sampler, what, "input", accessors.Size(), input);
    if (problem.isEmpty())
        problem = GltfFields::Reference(sampler, what, "output", accessors.Size(), output);
    // An absent member passes Reference as -1, so it is refused here, before the calls below use
    // both as accessor indices.
    if (problem.isEmpty() && (input < 0 || output < 0))
        problem = what + QStringLiteral(" lacks its input or its output");
    if (problem.isEmpty())
        problem = CheckKind(input, what + QStringLiteral("'s input"), "SCALAR", {GltfAccessors::Float});
    if (problem.isEmpty())
        problem = CheckFinite(input, what + QStringLiteral("'s input"));
    if (problem.isEmpty())
        problem = CheckFinite(output, what + QStringLiteral("'s output"));
    if (!problem.isEmpty())
        return problem;
    // A cubic spline's key holds an in-tangent, a value and an out-tangent.
    const qint64 perElement = sampler.value("interpolation").toString() == QLatin1String("CUBICSPLINE") ? 3 : 1;
    // Ten keys of a cubic spline that drives four morph targets need 10 x 3 x 4 = 120 output
    // elements; a surplus passes. The product is taken in double, so large counts cannot overflow
    // a 64-bit integer.
    const double needed = double(accessors.Count(input)) * perElement * perKey;
    if (double(accessors.Count(output)) < needed)
        return QStringLiteral("%1 has %2 keys, but its output (accessor %3) holds %4 elements of the %5 they need")
            .arg(what)
            .arg(accessors.Count(input))
            .arg(output)
            .arg(accessors.Count(output))
            .arg(qint64(needed));
    return QString();
}

QString GltfGuard::CheckFinite(int accessor, const QString& use) const
{
    // Integer components cannot hold a NaN or an infinity, so only floats are walked. The accessor
    // alone is the key, unlike in CheckIndices, because the result does not depend on what uses
    // it.
    if (accessors.ComponentTypeOf(accessor) != GltfAccessors::Float || finiteAccessors.contains(accessor))
        return QString();
    QString problem;
    const int components = accessors.Components(accessor);
    accessors.ForEachElement(accessor, [&](qint64 element, const double* values) {
        if (std::all_of(values, values + components, [](double value) { return std::isfinite(value); }))
            return true;
        problem = QStringLiteral("%1 (accessor %2) holds a value that is not finite at element %3").arg(use, QString::number(accessor), QString::number(element));
        return false;
    });
    if (problem.isEmpty())
        finiteAccessors.insert(accessor);
    return problem;
}

// Both the type and the component type must fit. Callers run it before they read elements whose
// layout they take for granted, such as the single component in CheckIndices or the four in
// CheckJoints.
QString GltfGuard::CheckKind(int accessor, const QString& use, const QString& type,
                             std::initializer_list<int> componentTypes) const
{
    const int componentType = accessors.ComponentTypeOf(accessor);
    if (accessors.Type(accessor) == type &&
        std::find(componentTypes.begin(), componentTypes.end(), componentType) != componentTypes.end())
        return QString();
    return QStringLiteral("%1 (accessor %2) is a %3 of component type %4, not a %5 of a type glTF allows there")
        .arg(use, QString::number(accessor), accessors.Type(accessor), QString::number(componentType), type);
}
