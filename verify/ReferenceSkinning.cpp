/*
 * Computes reference vertex positions from tables of nodes, bones, weights and shapes that a
 * derived reading fills. A reading sets nodeNames, adds bones before the vertices that refer to
 * them, adds shape positions by vertex index, and calls Finish last to store the rest positions.
 * Each query then gets node transforms from the derived NodeTransforms, turns them into bone
 * matrices in PoseAt, and passes them through SkinAll to Skin for each vertex asked for.
 */
#include "verify/ReferenceSkinning.h"

#include "verify/AssimpReferenceSkinning.h"
#include "verify/GltfReferenceSkinning.h"

#include <assimp/types.h>

namespace
{
bool IsGltf(const QString& path)
{
    for (const char* suffix : {".gltf", ".glb", ".vrm"})
        if (path.endsWith(QLatin1String(suffix), Qt::CaseInsensitive))
            return true;
    return false;
}

Ogre::Vector3 ToOgre(const aiVector3D& v)
{
    return Ogre::Vector3(v.x, v.y, v.z);
}
} // namespace

ReferenceSkinning::ReferenceSkinning() :
    metresPerUnit(0.0),
    shearedKeys(0)
{
}

ReferenceSkinning::~ReferenceSkinning() = default;

// Chooses by the suffix alone, without opening the file; the returned object is still empty until
// Read is called on it.
std::unique_ptr<ReferenceSkinning> ReferenceSkinning::ForModel(const QString& path)
{
    if (IsGltf(path))
        return std::make_unique<GltfReferenceSkinning>();
    return std::make_unique<AssimpReferenceSkinning>();
}

// bones and boneNames grow together, so the index returned fits both and is what Influence::bone
// has to hold.
unsigned ReferenceSkinning::AddBone(int node, const aiMatrix4x4& offset, const std::string& name)
{
    bones.push_back({node, offset});
    boneNames.push_back(name);
    return static_cast<unsigned>(bones.size() - 1);
}

void ReferenceSkinning::AddVertex(const Ogre::Vector3& position, int node, const std::vector<Influence>& weights)
{
    meshPositions.push_back(position);
    vertexNodes.push_back(node);
    float sum = 0.0f;
    for (const Influence& influence : weights)
        sum += influence.weight;
    // Weights of 2 and 6 become 0.25 and 0.75. An empty list adds no influences, which later makes
    // the vertex follow its node.
    for (const Influence& influence : weights)
        influences.push_back({influence.bone, influence.weight / sum});
    // The list starts with a 0, so adding each vertex's end also gives the next vertex's start.
    firstInfluence.push_back(influences.size());
}

// Only vertices given here are stored for a shape; ShapePositions takes the mesh position for the
// others. A second position for the same vertex replaces the first.
void ReferenceSkinning::AddShapePosition(const std::string& name, size_t v, const Ogre::Vector3& position)
{
    shapes[name][v] = position;
}

// Calls the derived NodeTransforms through Positions, so it has to run after the node data and
// every vertex are in place. Vertices added later would have no rest position.
void ReferenceSkinning::Finish()
{
    std::vector<size_t> all(meshPositions.size());
    for (size_t v = 0; v < all.size(); ++v)
        all[v] = v;
    restPositions = Positions(-1, 0.0, all);
}

std::vector<ReferenceSkinning::Influence> ReferenceSkinning::Weights(size_t v) const
{
    return std::vector<Influence>(influences.begin() + firstInfluence[v], influences.begin() + firstInfluence[v + 1]);
}

ReferenceSkinning::Pose ReferenceSkinning::PoseAt(int a, double seconds) const
{
    Pose pose;
    pose.nodes = NodeTransforms(a, seconds);
    pose.bones.reserve(bones.size());
    for (const Bone& bone : bones)
        pose.bones.push_back(bone.node < 0 ? bone.offset : pose.nodes[bone.node] * bone.offset);
    return pose;
}

std::map<std::string, Ogre::Affine3> ReferenceSkinning::RestNodeTransforms() const
{
    std::map<std::string, Ogre::Affine3> transforms;
    const std::vector<aiMatrix4x4> rest = NodeTransforms(-1, 0.0);
    for (size_t n = 0; n < rest.size() && n < nodeNames.size(); ++n)
    {
        const aiMatrix4x4& m = rest[n];
        // Only the upper three rows are passed on, as an affine matrix has a fixed last row.
        // emplace leaves an existing entry alone, so the first node of a name wins.
        transforms.emplace(nodeNames[n], Ogre::Affine3(m.a1, m.a2, m.a3, m.a4, m.b1, m.b2, m.b3, m.b4, m.c1, m.c2,
                                                       m.c3, m.c4));
    }
    return transforms;
}

std::vector<Ogre::Vector3> ReferenceSkinning::ShapePositions(const std::string& name,
                                                             const std::vector<size_t>& vertices,
                                                             const std::vector<std::vector<Influence>>& weights) const
{
    const auto shape = shapes.find(name);
    if (shape == shapes.end())
        return {};
    std::vector<Ogre::Vector3> at;
    at.reserve(vertices.size());
    for (size_t v : vertices)
    {
        const auto moved = shape->second.find(v);
        at.push_back(moved == shape->second.end() ? meshPositions[v] : moved->second);
    }
    // The shape is applied to the mesh positions before skinning, so a shaped vertex goes through
    // the same rest matrices as an unshaped one.
    return SkinAll(PoseAt(-1, 0.0), vertices, at, weights);
}

Ogre::Vector3 ReferenceSkinning::Skin(size_t v, const Ogre::Vector3& at, const Pose& pose, const Influence* first,
                                      const Influence* last) const
{
    const aiVector3D position(at.x, at.y, at.z);
    // An unweighted vertex is still in its mesh's space and needs the world transform of the node
    // that lists the mesh.
    if (first == last)
        return ToOgre(pose.nodes[vertexNodes[v]] * position);
    aiVector3D sum(0.0f, 0.0f, 0.0f);
    for (const Influence* influence = first; influence != last; ++influence)
        sum += influence->weight * (pose.bones[influence->bone] * position);
    return ToOgre(sum);
}

std::vector<Ogre::Vector3> ReferenceSkinning::SkinAll(const Pose& pose, const std::vector<size_t>& vertices,
                                                      const std::vector<Ogre::Vector3>& at,
                                                      const std::vector<std::vector<Influence>>& weights) const
{
    std::vector<Ogre::Vector3> positions;
    positions.reserve(vertices.size());
    for (size_t i = 0; i < vertices.size(); ++i)
    {
        const size_t v = vertices[i];
        // Decided per vertex: an empty entry in weights falls back to the vertex's own range, and
        // if that is empty too, Skin uses the node.
        const bool own = weights.empty() || weights[i].empty();
        const Influence* first = own ? influences.data() + firstInfluence[v] : weights[i].data();
        const Influence* last = own ? influences.data() + firstInfluence[v + 1] : weights[i].data() + weights[i].size();
        positions.push_back(Skin(v, at[i], pose, first, last));
    }
    return positions;
}

std::vector<Ogre::Vector3> ReferenceSkinning::Positions(int a, double seconds, const std::vector<size_t>& vertices) const
{
    return Positions(a, seconds, vertices, {});
}

std::vector<Ogre::Vector3> ReferenceSkinning::Positions(int a, double seconds, const std::vector<size_t>& vertices,
                                                        const std::vector<std::vector<Influence>>& weights) const
{
    // Without nodes there is no transform to look up for any vertex, so the result is empty rather
    // than one position per vertex asked for.
    if (nodeNames.empty())
        return {};
    std::vector<Ogre::Vector3> at;
    at.reserve(vertices.size());
    for (size_t v : vertices)
        at.push_back(meshPositions[v]);
    return SkinAll(PoseAt(a, seconds), vertices, at, weights);
}
