/*
 * Feeds a glTF model's vertices, bones and shapes into the ReferenceSkinning base and answers its
 * questions about animations and node poses. Read loads the file through the source reader, then
 * adds the mesh of each node that lists one. Later NodeTransforms poses the nodes for an animation
 * and a time, building each world matrix from LocalTransform and the parent's world matrix. Node
 * numbers are positions in the reader's walk order throughout, so names, bones, channels and
 * transforms agree on them.
 */
#include "verify/GltfReferenceSkinning.h"

#include <assimp/types.h>

#include <algorithm>

namespace
{
// Converts only at the hand-over to the base class, so the products along a chain of parents are
// still formed in double.
aiMatrix4x4 ToSingle(const GltfSourceReader::Matrix& m)
{
    aiMatrix4x4 single;
    for (unsigned r = 0; r < 4; ++r)
        for (unsigned c = 0; c < 4; ++c)
            single[r][c] = static_cast<ai_real>(m[r][c]);
    return single;
}
} // namespace

bool GltfReferenceSkinning::Read(const QString& path)
{
    if (!source.Read(path))
        return false;
    metresPerUnit = 1.0;
    // Pushed in walk order, so nodeNames[n] belongs to the transform NodeTransforms returns at n.
    for (const GltfSourceReader::Node& node : source.Nodes())
        nodeNames.push_back(node.name);
    // Every listing, skinned or following its node: a converted skeleton can come from
    // skins, animations or a VRM humanoid, and whichever it was, each vertex is compared.
    for (size_t n = 0; n < source.Nodes().size(); ++n)
        AddListing(static_cast<int>(n));
    Finish();
    return true;
}

// Works per node, not per mesh: a mesh listed by two nodes is added twice, each time with that
// node's own skin and transform.
void GltfReferenceSkinning::AddListing(int n)
{
    const GltfSourceReader::Node& node = source.Nodes()[static_cast<size_t>(n)];
    if (node.mesh < 0 || static_cast<size_t>(node.mesh) >= source.Meshes().size())
        return;
    const GltfSourceReader::Mesh& mesh = source.Meshes()[static_cast<size_t>(node.mesh)];
    const bool skinned = node.skin >= 0 && static_cast<size_t>(node.skin) < source.Skins().size();
    std::vector<unsigned> bones;
    if (skinned)
    {
        // Keeps bones parallel to the skin's joints. A joint outside the scene (-1) still gets an
        // entry, with an empty name, because a vertex weight picks its bone by position in this
        // list and a gap would shift the later ones.
        const GltfSourceReader::Skin& skin = source.Skins()[static_cast<size_t>(node.skin)];
        for (size_t j = 0; j < skin.joints.size(); ++j)
        {
            const int joint = skin.joints[j];
            bones.push_back(AddBone(joint, ToSingle(skin.inverseBinds[j]),
                                    joint >= 0 ? source.Nodes()[static_cast<size_t>(joint)].name : std::string()));
        }
    }
    for (const GltfSourceReader::Primitive& primitive : mesh.primitives)
    {
        // Taken before this primitive adds any vertex, so first + v is the number vertex v is
        // about to get: with 100 vertices already there, v = 3 is vertex 103. Targets beyond the
        // names the mesh gives are left out.
        const size_t first = VertexCount();
        for (size_t t = 0; t < primitive.targets.size() && t < mesh.targetNames.size(); ++t)
            for (size_t v = 0; v < primitive.positions.size(); ++v)
                AddShapePosition(mesh.targetNames[t], first + v, primitive.positions[v] + primitive.targets[t][v]);
        for (size_t v = 0; v < primitive.positions.size(); ++v)
        {
            // Without a skin bones is empty, so no weight passes the check and the vertex is added
            // with node n alone. Weights naming a joint past the skin's list are dropped too.
            std::vector<Influence> weights;
            for (size_t w = 0; v < primitive.weights.size() && w < primitive.weights[v].size(); ++w)
            {
                const GltfSourceReader::Weight& weight = primitive.weights[v][w];
                if (weight.joint >= 0 && static_cast<size_t>(weight.joint) < bones.size())
                    weights.push_back({bones[static_cast<size_t>(weight.joint)], static_cast<float>(weight.weight)});
            }
            AddVertex(primitive.positions[v], n, weights);
        }
    }
}

unsigned GltfReferenceSkinning::AnimationCount() const
{
    return static_cast<unsigned>(source.Animations().size());
}

std::string GltfReferenceSkinning::AnimationName(unsigned a) const
{
    return source.Animations()[a].name;
}

double GltfReferenceSkinning::AnimationSeconds(unsigned a) const
{
    // Starting from 0 gives an animation without channels a length of 0. Taking back() relies on
    // each sampler having at least one time, the latest at the end.
    double last = 0.0;
    for (const GltfSourceReader::Channel& channel : source.Animations()[a].channels)
        last = std::max(last, channel.sampler.Times().back());
    return last;
}

std::vector<double> GltfReferenceSkinning::KeySeconds(unsigned a) const
{
    std::vector<double> seconds;
    for (const GltfSourceReader::Channel& channel : source.Animations()[a].channels)
        seconds.insert(seconds.end(), channel.sampler.Times().begin(), channel.sampler.Times().end());
    std::sort(seconds.begin(), seconds.end());
    // unique removes only equal neighbours, hence the sort before it: channels keyed at {0, 1} and
    // {0, 0.5} give {0, 0.5, 1}.
    seconds.erase(std::unique(seconds.begin(), seconds.end()), seconds.end());
    return seconds;
}

GltfSourceReader::Matrix GltfReferenceSkinning::LocalTransform(size_t n, const GltfSourceReader::Animation* animation,
                                                               double seconds) const
{
    const GltfSourceReader::Node& node = source.Nodes()[n];
    double translation[3], rotation[4], scale[3];
    // Begins with the rest parts, so a part no channel animates keeps its rest value.
    std::copy(node.translation, node.translation + 3, translation);
    std::copy(node.rotation, node.rotation + 4, rotation);
    std::copy(node.scale, node.scale + 3, scale);
    bool animated = false;
    for (size_t c = 0; animation && c < animation->channels.size(); ++c)
    {
        const GltfSourceReader::Channel& channel = animation->channels[c];
        if (channel.node != static_cast<int>(n) || channel.path == GltfSourceReader::Path::Weights)
            continue;
        const bool turn = channel.path == GltfSourceReader::Path::Rotation;
        // Weights channels were skipped above, so what is neither rotation nor scale is
        // translation.
        double* part = turn ? rotation : channel.path == GltfSourceReader::Path::Scale ? scale : translation;
        const std::vector<double> value = channel.sampler.At(seconds);
        // Copies no more than the part holds, 4 numbers for a rotation and 3 otherwise, even if
        // the sampler returns more.
        std::copy(value.begin(), value.begin() + std::min<size_t>(value.size(), turn ? 4 : 3), part);
        animated = true;
    }
    // glTF animates only nodes without a matrix; one that has both follows its channels.
    if (node.hasMatrix && !animated)
        return node.matrix;
    return GltfSourceReader::Compose(translation, rotation, scale);
}

std::vector<aiMatrix4x4> GltfReferenceSkinning::NodeTransforms(int a, double seconds) const
{
    // Any number outside the list, such as -1 for the binding pose, leaves the pointer null, and
    // LocalTransform then gives the rest pose.
    const GltfSourceReader::Animation* animation =
        a >= 0 && static_cast<unsigned>(a) < AnimationCount() ? &source.Animations()[static_cast<size_t>(a)] : nullptr;
    std::vector<GltfSourceReader::Matrix> world(source.Nodes().size());
    std::vector<aiMatrix4x4> transforms(world.size());
    for (size_t n = 0; n < world.size(); ++n)
    {
        const GltfSourceReader::Matrix local = LocalTransform(n, animation, seconds);
        const int parent = source.Nodes()[n].parent;
        // Parents come before their children in walk order.
        world[n] = parent < 0 ? local : world[static_cast<size_t>(parent)] * local;
        transforms[n] = ToSingle(world[n]);
    }
    return transforms;
}
