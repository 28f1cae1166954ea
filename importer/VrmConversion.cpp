#include "importer/VrmConversion.h"

#include "framework/diagnostics/LoggingFunctions.h"

#include <OgrePose.h>

#include <QStringList>

#include <algorithm>
#include <map>
#include <set>

namespace
{
// An expression's sum over one submesh, by vertex.
struct PoseSum
{
    Ogre::Pose::VertexOffsetMap offsets;
    Ogre::Pose::NormalsMap normals;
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

bool HasPoseNamed(const Ogre::Mesh& mesh, const std::string& name)
{
    const Ogre::PoseList& poses = mesh.getPoseList();
    return std::any_of(poses.begin(), poses.end(), [&](const Ogre::Pose* pose) { return pose->getName() == name; });
}

// Adds weight times change to the vertex's sum (Ogre's Vector3 starts uninitialised).
void AddWeighted(Ogre::Pose::VertexOffsetMap& sums, size_t vertex, float weight, const Ogre::Vector3& change)
{
    sums.emplace(vertex, Ogre::Vector3::ZERO).first->second += weight * change;
}

void AddWeighted(PoseSum& sum, const Ogre::Pose& pose, float weight)
{
    for (const auto& offset : pose.getVertexOffsets())
        AddWeighted(sum.offsets, offset.first, weight, offset.second);
    for (const auto& normal : pose.getNormals())
        AddWeighted(sum.normals, normal.first, weight, normal.second);
    sum.withNormals = sum.withNormals || pose.getIncludesNormals();
}

// Fills the pose directly, as the shape-key step does: Pose::addVertex drops offsets below a
// thousandth of a unit. Ogre writes a pose's normals beside its offsets, vertex by vertex, so
// a pose with normals has one for each vertex it moves.
void Fill(Ogre::Pose& pose, const PoseSum& sum)
{
    std::set<size_t> vertices;
    for (const auto& offset : sum.offsets)
        vertices.insert(offset.first);
    for (const auto& normal : sum.normals)
        vertices.insert(normal.first);
    for (size_t vertex : vertices)
    {
        const auto offset = sum.offsets.find(vertex);
        const auto normal = sum.normals.find(vertex);
        const Ogre::Vector3 move = offset == sum.offsets.end() ? Ogre::Vector3::ZERO : offset->second;
        const Ogre::Vector3 turn = normal == sum.normals.end() ? Ogre::Vector3::ZERO : normal->second;
        if (move == Ogre::Vector3::ZERO && turn == Ogre::Vector3::ZERO)
            continue;
        pose._getVertexOffsets()[vertex] = move;
        if (sum.withNormals)
            pose._getNormals()[vertex] = turn;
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
    for (const VrmExtension::Expression& expression : expressions)
    {
        const std::string name = expression.name.toStdString();
        if (HasPoseNamed(mesh, name))
        {
            Warn(sourceName, QStringLiteral("VRM expression %1 is left out: the mesh has a pose of that name already")
                                 .arg(expression.name));
            continue;
        }
        std::map<unsigned short, PoseSum> sums;
        for (const VrmExtension::MorphBind& bind : expression.binds)
        {
            bool bound = false;
            for (size_t s = 0; s < meshOfSubMesh.size(); ++s)
            {
                if (meshOfSubMesh[s] != bind.mesh)
                    continue;
                const unsigned short target = static_cast<unsigned short>(s + 1);
                const auto poses = shapes.find(target);
                if (poses == shapes.end() || bind.target >= static_cast<int>(poses->second.size()))
                    continue;
                AddWeighted(sums[target], *poses->second[bind.target], bind.weight);
                bound = true;
            }
            if (!bound)
                Warn(sourceName, QStringLiteral("VRM expression %1: morph target %2 of mesh %3 made no pose, left out")
                                     .arg(expression.name)
                                     .arg(bind.target)
                                     .arg(bind.mesh));
        }
        for (const auto& sum : sums)
            Fill(*mesh.createPose(sum.first, name), sum.second);
    }
}
