/*
 * Turns the VRM part of a glTF document into a bone map and a list of expressions, whichever of
 * the two VRM layouts it uses. The constructor first stores the node and mesh lists and the target
 * counts, because the later steps check references against them, and then runs the reader for the
 * version found. Both readers pass their entries through the same helpers, AddBone, Binds and
 * AddExpression, which hold the rules on duplicates and ranges. Faults end in Warn and reading
 * goes on, so a caller gets an object in each case and learns of faults only from the log.
 */
#include "importer/gltf/VrmExtension.h"

#include "framework/diagnostics/LoggingFunctions.h"
#include "importer/gltf/GltfFields.h"
#include "importer/gltf/GltfSceneMeshes.h"

#include <algorithm>
#include <climits>

VrmExtension VrmExtension::Read(const QByteArray& bytes, GltfGuard::Format format, const QString& sourceName)
{
    QJsonObject document;
    const QString problem = GltfSceneMeshes::ReadDocument(bytes, format, document);
    if (problem.isEmpty())
        return FromDocument(document, sourceName);
    // An empty document makes the constructor return early, leaving the version None and both
    // results empty, but with sourceName set for the warning.
    VrmExtension none(QJsonObject(), sourceName);
    none.Warn(problem + ": no VRM extension read");
    return none;
}

VrmExtension VrmExtension::FromDocument(const QJsonObject& document, const QString& sourceName)
{
    return VrmExtension(document, sourceName);
}

VrmExtension::VrmExtension(const QJsonObject& document, const QString& sourceName) : sourceName(sourceName)
{
    const QJsonObject extensions = document.value("extensions").toObject();
    // VRMC_vrm wins when both extensions are present, even if it then proves not to be an object;
    // there is no falling back to VRM.
    const bool one = extensions.contains("VRMC_vrm");
    if (!one && !extensions.contains("VRM"))
        return;
    // Without them no reference can be checked; the guard refuses such lists before this is read.
    nodes = document.value("nodes").toArray();
    meshes = document.value("meshes").toArray();
    // Must follow the line that fills meshes; the counts run parallel to that list.
    targetCounts = TargetCounts(meshes);
    const QString key = one ? QStringLiteral("VRMC_vrm") : QStringLiteral("VRM");
    const QJsonValue vrm = extensions.value(key);
    // Returning here leaves the version None, since only the two readers set it.
    if (!vrm.isObject())
    {
        Warn(QStringLiteral("The VRM extension %1 is not an object: no humanoid or expressions read").arg(key));
        return;
    }
    if (one)
        ReadVersionOne(vrm.toObject());
    else
        ReadVersionZero(vrm.toObject());
}

void VrmExtension::ReadVersionZero(const QJsonObject& vrm)
{
    // Set before anything is read, so a document with a faulty humanoid and faulty expressions
    // still reports its version.
    version = Version::Zero;
    QJsonObject humanoidPart;
    QJsonArray bones;
    QString problem = GltfFields::Part(vrm, QStringLiteral("The VRM extension"), "humanoid", humanoidPart);
    if (problem.isEmpty())
        problem = GltfFields::List(humanoidPart, QStringLiteral("The VRM humanoid"), "humanBones", bones);
    if (!problem.isEmpty())
        Warn(problem + ": no humanoid read");
    // In this layout the bones are a list whose entries carry their role in "bone". If the
    // humanoid part failed, the list was never read and is empty, so the loop does nothing.
    for (int i = 0; i < bones.size(); ++i)
    {
        const QString what = QStringLiteral("VRM humanoid bone %1").arg(i);
        const QJsonObject entry = bones.at(i).toObject();
        if (!bones.at(i).isObject() || !entry.value("bone").isString())
            Warn(what + " is not an object with a bone name: left out");
        else
            AddBone(entry.value("bone").toString(), entry, what);
    }

    QJsonObject master;
    QJsonArray groups;
    problem = GltfFields::Part(vrm, QStringLiteral("The VRM extension"), "blendShapeMaster", master);
    if (problem.isEmpty())
        problem = GltfFields::List(master, QStringLiteral("The VRM blend shape master"), "blendShapeGroups", groups);
    if (!problem.isEmpty())
        Warn(problem + ": no expressions read");
    for (int i = 0; i < groups.size(); ++i)
    {
        const QString what = QStringLiteral("VRM blend shape group %1").arg(i);
        const QJsonObject group = groups.at(i).toObject();
        QJsonArray binds;
        // Also refuses a group that is not an object, which group above would show only as an
        // empty object.
        problem = ListOf(groups.at(i), what, "binds", binds);
        if (!problem.isEmpty())
        {
            Warn(problem + ": left out");
            continue;
        }
        // Groups outside the presets are named only by "name"; "unknown" is no name to drive.
        QString name = group.value("name").toString();
        const QString preset = group.value("presetName").toString();
        // A group with an empty name and preset "joy" becomes "joy"; with preset "unknown" the
        // name stays empty and the group is left out below.
        if (name.isEmpty() && preset != QLatin1String("unknown"))
            name = preset;
        if (name.isEmpty())
        {
            Warn(what + " has no name: left out");
            continue;
        }
        // From here on warnings give the group's name, which is easier to find in a model than its
        // index.
        const QString named = QStringLiteral("VRM blend shape group %1").arg(name);
        AddExpression({name, Binary(group, named), Binds(binds, named, false)});
    }
}

void VrmExtension::ReadVersionOne(const QJsonObject& vrm)
{
    version = Version::One;
    QJsonObject humanoidPart;
    QJsonObject bones;
    QString problem = GltfFields::Part(vrm, QStringLiteral("The VRM extension"), "humanoid", humanoidPart);
    if (problem.isEmpty())
        problem = GltfFields::Part(humanoidPart, QStringLiteral("The VRM humanoid"), "humanBones", bones);
    if (!problem.isEmpty())
        Warn(problem + ": no humanoid read");
    // Here the role is the member's key, so the bones come in the object's key order and no role
    // can repeat.
    for (auto bone = bones.begin(); bone != bones.end(); ++bone)
    {
        const QString what = QStringLiteral("VRM humanoid bone %1").arg(bone.key());
        if (bone.value().isObject())
            AddBone(bone.key(), bone.value().toObject(), what);
        else
            Warn(what + " is not an object: left out");
    }

    QJsonObject expressionsPart;
    problem = GltfFields::Part(vrm, QStringLiteral("The VRM extension"), "expressions", expressionsPart);
    if (!problem.isEmpty())
        Warn(problem + ": no expressions read");
    // Presets first, so that a custom expression cannot take a preset's name.
    for (const char* kind : {"preset", "custom"})
    {
        // Declared inside the loop so that the presets do not carry over into the custom pass.
        QJsonObject list;
        problem = GltfFields::Part(expressionsPart, QStringLiteral("The VRM expression list"), kind, list);
        if (!problem.isEmpty())
            Warn(problem + ": left out");
        for (auto entry = list.begin(); entry != list.end(); ++entry)
        {
            const QString what = QStringLiteral("VRM expression %1").arg(entry.key());
            QJsonArray binds;
            problem = ListOf(entry.value(), what, "morphTargetBinds", binds);
            if (!problem.isEmpty())
                Warn(problem + ": left out");
            else
                AddExpression({entry.key(), Binary(entry.value().toObject(), what), Binds(binds, what, true)});
        }
    }
}

void VrmExtension::AddBone(const QString& role, const QJsonObject& entry, const QString& what)
{
    int node = -1;
    // Reference receives the node count as its limit. The node starts at -1 and a value still
    // below 0 means that the entry names none, which is a fault of its own for a bone.
    QString problem = GltfFields::Reference(entry, what, "node", nodes.size(), node);
    if (problem.isEmpty() && node < 0)
        problem = what + " names no node";
    if (problem.isEmpty() && role.isEmpty())
        problem = what + " has an empty role";
    // The first entry for a role wins; later ones are only warned about.
    if (problem.isEmpty() && humanoid.contains(role))
        problem = QStringLiteral("%1 is given a second time").arg(what);
    if (!problem.isEmpty())
        Warn(problem + ": left out");
    else
        humanoid.insert(role, NodeName(node));
}

std::vector<VrmExtension::MorphBind> VrmExtension::Binds(const QJsonArray& binds, const QString& what, bool byNode)
{
    // Holds only the binds that pass, so its positions need not match those in the JSON; warnings
    // use the JSON index.
    std::vector<MorphBind> read;
    for (int i = 0; i < binds.size(); ++i)
    {
        const QString bindWhat = (byNode ? QStringLiteral("%1's morph target bind %2") : QStringLiteral("%1's bind %2"))
                                     .arg(what)
                                     .arg(i);
        int mesh = -1;
        const QString problem = binds.at(i).isObject() ? MeshOf(binds.at(i).toObject(), bindWhat, byNode, mesh)
                                                       : bindWhat + " is not an object";
        // Filled by ReadTarget only on success. The highest weight passed to it is 1 for binds by
        // node and 100 for binds by mesh, the scales of the two layouts.
        MorphBind morph{};
        if (!problem.isEmpty())
            Warn(problem + ": left out");
        else if (ReadTarget(binds.at(i).toObject(), bindWhat, mesh, byNode ? 1.0 : 100.0, morph))
            read.push_back(morph);
    }
    return read;
}

QString VrmExtension::MeshOf(const QJsonObject& bind, const QString& what, bool byNode, int& mesh) const
{
    if (!byNode)
    {
        // A mesh left at -1 without a problem means the member is absent, which is turned into a
        // problem here, so an empty result promises a mesh index that is not negative.
        const QString problem = GltfFields::Reference(bind, what, "mesh", meshes.size(), mesh);
        return problem.isEmpty() && mesh < 0 ? what + " names no mesh" : problem;
    }
    int node = -1;
    QString problem = GltfFields::Reference(bind, what, "node", nodes.size(), node);
    if (problem.isEmpty() && node < 0)
        return what + " names no node";
    // Second step of the lookup: the bind gives the node and the node gives the mesh. A bad mesh
    // reference is the node's fault, so the text names the node and not the bind.
    if (problem.isEmpty())
        problem = GltfFields::Reference(nodes.at(node).toObject(), QStringLiteral("Node %1").arg(node), "mesh",
                                        meshes.size(), mesh);
    if (problem.isEmpty() && mesh < 0)
        return QStringLiteral("%1 names node %2, which holds no mesh").arg(what).arg(node);
    return problem;
}

QString VrmExtension::ListOf(const QJsonValue& item, const QString& what, const QString& key, QJsonArray& list)
{
    // Checked first because toObject would turn anything else into an empty object and hide the
    // fault.
    if (!item.isObject())
        return what + " is not an object";
    return GltfFields::List(item.toObject(), what, key, list);
}

bool VrmExtension::ReadTarget(const QJsonObject& bind, const QString& what, int mesh, double highest, MorphBind& read)
{
    // Indexed without a check, so mesh must come from a MeshOf call that reported no problem.
    const int targets = targetCounts[mesh];
    int target = -1;
    const QJsonValue weight = bind.value("weight");
    // A bad index and a missing one get the same warning, in place of Reference's own text. Warn
    // returns false, so warning and failing are one statement.
    if (!GltfFields::Reference(bind, what, "index", targets, target).isEmpty() || target < 0)
        return Warn(QStringLiteral("%1 names none of the %2 morph targets of mesh %3: left out")
                        .arg(what)
                        .arg(targets)
                        .arg(mesh));
    // A missing weight is not a number either, so it is refused and not taken as 0. Both ends of
    // the range are allowed.
    if (!weight.isDouble() || weight.toDouble() < 0.0 || weight.toDouble() > highest)
        return Warn(QStringLiteral("%1's weight is not a number from 0 to %2: left out").arg(what).arg(highest));
    // Brings both layouts to 0 to 1: a weight of 75 with highest 100 becomes 0.75, and 0.75 with
    // highest 1 stays.
    read = {mesh, target, static_cast<float>(weight.toDouble() / highest)};
    return true;
}

void VrmExtension::AddExpression(Expression expression)
{
    // Tested before the name is recorded, so an expression that lost all its binds does not
    // reserve its name, and a later one with binds can still use it.
    if (expression.binds.empty())
        return;
    if (names.contains(expression.name))
        Warn(QStringLiteral("A second VRM expression is named %1: left out").arg(expression.name));
    else
    {
        // The name is stored before the expression is moved from; after the move it could no
        // longer be relied on.
        names.insert(expression.name);
        expressions.push_back(std::move(expression));
    }
}

bool VrmExtension::Binary(const QJsonObject& expression, const QString& what)
{
    const QJsonValue binary = expression.value("isBinary");
    // Absent is normal and gives no warning. Another type, such as the number 1, is warned about
    // and read as false by toBool.
    if (!binary.isUndefined() && !binary.isBool())
        Warn(what + "'s isBinary is not true or false: read as false");
    return binary.toBool(false);
}

QString VrmExtension::NodeName(int node) const
{
    // The node must be a valid index, which AddBone has settled before calling. An unnamed node 5
    // gives "nodes[5]".
    const QString name = nodes.at(node).toObject().value("name").toString();
    return name.isEmpty() ? QStringLiteral("nodes[%1]").arg(node) : name;
}

std::vector<int> VrmExtension::TargetCounts(const QJsonArray& meshes)
{
    std::vector<int> counts;
    for (const QJsonValue& mesh : meshes)
    {
        const QJsonArray primitives = mesh.toObject().value("primitives").toArray();
        // INT_MAX lets the first primitive set the minimum. Primitives with 3 and 2 targets count
        // as 2, and one without targets brings the mesh to 0. A mesh without primitives starts at
        // 0, so INT_MAX is never stored.
        int fewest = primitives.isEmpty() ? 0 : INT_MAX;
        for (const QJsonValue& primitive : primitives)
            fewest = std::min(fewest, primitive.toObject().value("targets").toArray().size());
        counts.push_back(fewest);
    }
    return counts;
}

bool VrmExtension::Warn(const QString& problem) const
{
    LogWarning("[VelquorVadaRuravIzizod]: " + sourceName + ": " + problem);
    return false;
}
