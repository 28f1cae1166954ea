#include "importer/VrmConversion.h"

#include "framework/diagnostics/LoggingFunctions.h"

#include <OgrePose.h>

#include <QStringList>

#include <map>
#include <set>
#include <utility>

namespace
{
// An expression's sum over one submesh: each vertex's offset and normal change.
struct PoseSum
{
    std::map<size_t, std::pair<Ogre::Vector3, Ogre::Vector3>> changes;
    bool withNormals = false;
};

void Warn(const QString& sourceName, const QString& problem)
{
    LogWarning("[VelquorVadaRuravIzizod]: " + sourceName + ": " + problem);
}

// The mesh's poses by target (submesh index + 1), each target's in the mesh's order.
std::map<unsigned short, std::vector<const Ogre::Pose*>> PosesByTarget(const Ogre::Mesh& mesh)
{
    std::map<unsigned short, std::vector<const Ogre::Pose*>> poses;
    for (const Ogre::Pose* pose : mesh.getPoseList())
        poses[pose->getTarget()].push_back(pose);
    return poses;
}

// Adds weight times each change of a pose's map to the sum's offsets (normals: second).
// Both maps are in vertex order, so each insertion is hinted where the last one ended.
void AddWeighted(PoseSum& sum, const Ogre::Pose::VertexOffsetMap& changes, float weight, bool second)
{
    auto at = sum.changes.begin();
    for (const auto& change : changes)
    {
        // Ogre's Vector3 starts uninitialised.
        at = sum.changes.try_emplace(at, change.first, Ogre::Vector3::ZERO, Ogre::Vector3::ZERO);
        (second ? at->second.second : at->second.first) += weight * change.second;
        ++at;
    }
}

void AddWeighted(PoseSum& sum, const Ogre::Pose& pose, float weight)
{
    AddWeighted(sum, pose.getVertexOffsets(), weight, false);
    AddWeighted(sum, pose.getNormals(), weight, true);
    sum.withNormals = sum.withNormals || pose.getIncludesNormals();
}

// A shape pose of one submesh and the weight an expression gives it.
struct WeightedPose
{
    unsigned short target;
    const Ogre::Pose* pose;
    float weight;
};

// The shape poses the expression's binds name; a bind that finds none is warned of.
std::vector<WeightedPose> PartsOf(const VrmExtension::Expression& expression,
                                  const std::map<int, std::vector<unsigned short>>& targetsOfMesh,
                                  const std::map<unsigned short, std::vector<const Ogre::Pose*>>& shapes,
                                  const QString& sourceName)
{
    std::vector<WeightedPose> parts;
    for (const VrmExtension::MorphBind& bind : expression.binds)
    {
        const size_t before = parts.size();
        const auto targets = targetsOfMesh.find(bind.mesh);
        for (unsigned short target : targets == targetsOfMesh.end() ? std::vector<unsigned short>() : targets->second)
        {
            const auto poses = shapes.find(target);
            if (poses != shapes.end() && bind.target < static_cast<int>(poses->second.size()))
                parts.push_back({target, poses->second[bind.target], bind.weight});
        }
        if (parts.size() == before)
            Warn(sourceName, QStringLiteral("VRM expression %1: morph target %2 of mesh %3 made no pose, left out")
                                 .arg(expression.name)
                                 .arg(bind.target)
                                 .arg(bind.mesh));
    }
    return parts;
}

// The vertex offsets and normals summing the parts reads.
size_t ChangesOf(const std::vector<WeightedPose>& parts)
{
    size_t changes = 0;
    for (const WeightedPose& part : parts)
        changes += part.pose->getVertexOffsets().size() + part.pose->getNormals().size();
    return changes;
}

// Fills the pose directly, as the shape-key step does: Pose::addVertex drops offsets below a
// thousandth of a unit. Ogre writes a pose's normals beside its offsets, vertex by vertex, so
// a pose with normals has one for each vertex it moves.
void Fill(Ogre::Pose& pose, const PoseSum& sum)
{
    Ogre::Pose::VertexOffsetMap& offsets = pose._getVertexOffsets();
    Ogre::Pose::NormalsMap& normals = pose._getNormals();
    for (const auto& change : sum.changes)
    {
        if (change.second.first == Ogre::Vector3::ZERO && change.second.second == Ogre::Vector3::ZERO)
            continue;
        offsets.emplace_hint(offsets.end(), change.first, change.second.first);
        if (sum.withNormals)
            normals.emplace_hint(normals.end(), change.first, change.second.second);
    }
}
} // namespace

QMap<QString, QString> VrmConversion::HumanoidBones(const QMap<QString, QString>& humanoid,
                                                    const Ogre::SkeletonPtr& skeleton, const QString& sourceName)
{
    QMap<QString, QString> bones;
    QStringList missing;
    for (auto role = humanoid.begin(); role != humanoid.end(); ++role)
        if (skeleton && skeleton->hasBone(role.value().toStdString()))
            bones.insert(role.key(), role.value());
        else
            missing << QStringLiteral("%1 (%2)").arg(role.key(), role.value());
    if (!missing.isEmpty())
        Warn(sourceName, QStringLiteral("The VRM humanoid names nodes that are no bones of the skeleton, left out: ") +
                             missing.join(", "));
    return bones;
}

void VrmConversion::AddExpressionPoses(Ogre::Mesh& mesh, const std::vector<int>& meshOfSubMesh,
                                       const std::vector<VrmExtension::Expression>& expressions,
                                       const QString& sourceName)
{
    // Taken before the first expression pose joins them.
    const std::map<unsigned short, std::vector<const Ogre::Pose*>> shapes = PosesByTarget(mesh);
    std::map<int, std::vector<unsigned short>> targetsOfMesh;
    for (size_t s = 0; s < meshOfSubMesh.size(); ++s)
        targetsOfMesh[meshOfSubMesh[s]].push_back(static_cast<unsigned short>(s + 1));
    std::set<std::string> taken;
    for (const Ogre::Pose* pose : mesh.getPoseList())
        taken.insert(pose->getName());
    size_t summed = 0;
    for (const VrmExtension::Expression& expression : expressions)
    {
        const std::string name = expression.name.toStdString();
        if (!taken.insert(name).second)
        {
            Warn(sourceName, QStringLiteral("VRM expression %1 is left out: the mesh has a pose of that name already")
                                 .arg(expression.name));
            continue;
        }
        const std::vector<WeightedPose> parts = PartsOf(expression, targetsOfMesh, shapes, sourceName);
        summed += ChangesOf(parts);
        if (summed > MaxSummedChanges)
        {
            Warn(sourceName, QStringLiteral("VRM expression %1 and those after it are left out: the expressions would "
                                            "sum more than %2 vertex changes")
                                 .arg(expression.name)
                                 .arg(MaxSummedChanges));
            return;
        }
        std::map<unsigned short, PoseSum> sums;
        for (const WeightedPose& part : parts)
            AddWeighted(sums[part.target], *part.pose, part.weight);
        for (const auto& sum : sums)
            Fill(*mesh.createPose(sum.first, name), sum.second);
    }
}
