#include "importer/VelquorVadaRuravIzizod.h"

#include "framework/diagnostics/LoggingFunctions.h"
#include "importer/ChannelSampler.h"

#include <OgreAnimation.h>
#include <OgreAnimationTrack.h>
#include <OgreKeyFrame.h>
#include <OgrePose.h>
#include <OgreSubMesh.h>

#include <assimp/mesh.h>

#include <algorithm>
#include <set>

namespace
{
Ogre::Vector3 ToOgre(const aiVector3D& v)
{
    return Ogre::Vector3(v.x, v.y, v.z);
}

// The index of subMesh in its mesh.
unsigned short IndexOf(const Ogre::SubMesh* subMesh)
{
    const Ogre::Mesh::SubMeshList& list = subMesh->parent->getSubMeshes();
    return static_cast<unsigned short>(std::find(list.begin(), list.end(), subMesh) - list.begin());
}

// The weight of a channel at time (seconds): linear between keys, held before the first and
// after the last.
float WeightAt(const MorphWeightChannel& channel, double time)
{
    const auto& times = channel.times;
    const auto after = std::upper_bound(times.begin(), times.end(), time);
    if (after == times.begin())
        return channel.weights.front();
    if (after == times.end())
        return channel.weights.back();
    const size_t k = static_cast<size_t>(after - times.begin());
    const double span = times[k] - times[k - 1];
    const double factor = span > 0.0 ? (time - times[k - 1]) / span : 1.0;
    return static_cast<float>(channel.weights[k - 1] + factor * (channel.weights[k] - channel.weights[k - 1]));
}

// The key times of the channels of target's poses, ascending, each once.
std::vector<double> KeySeconds(const std::vector<const MorphWeightChannel*>& channelOf,
                               const std::vector<ImportState::PoseSource>& poses, unsigned short target)
{
    std::vector<double> seconds;
    for (size_t p = 0; p < poses.size(); ++p)
        if (poses[p].target == target && channelOf[p])
            seconds.insert(seconds.end(), channelOf[p]->times.begin(), channelOf[p]->times.end());
    std::sort(seconds.begin(), seconds.end());
    seconds.erase(std::unique(seconds.begin(), seconds.end()), seconds.end());
    return seconds;
}

// The last key time of all channels; 0 without any.
double LastKeyTime(const std::vector<MorphWeightChannel>& channels)
{
    double last = 0.0;
    for (const MorphWeightChannel& channel : channels)
        last = std::max(last, channel.times.back());
    return last;
}
} // namespace

void VelquorVadaRuravIzizod::CreatePoses(const aiMesh* mesh, Ogre::SubMesh* subMesh)
{
    if (mesh->mNumAnimMeshes == 0)
        return;
    Ogre::Mesh* owner = subMesh->parent;
    const unsigned short target = static_cast<unsigned short>(IndexOf(subMesh) + 1);
    const std::vector<MorphController>& controllers = state.morphs.controllers;
    for (unsigned s = 0; s < mesh->mNumAnimMeshes; ++s)
    {
        const aiAnimMesh* shape = mesh->mAnimMeshes[s];
        if (!shape)
            continue;
        // A pose is driven by its name: one without gets its mesh's name and its index.
        const std::string name =
            shape->mName.length > 0 ? shape->mName.C_Str() : mesh->mName.C_Str() + std::string(".target") + std::to_string(s);
        const auto controller = std::find_if(controllers.begin(), controllers.end(),
                                             [&](const MorphController& c) { return c.base == mesh->mName.C_Str(); });
        std::string geometry;
        if (controller != controllers.end())
            for (const MorphTarget& t : controller->targets)
                if (t.name == name)
                    geometry = t.geometry;
        const unsigned short index = static_cast<unsigned short>(owner->getPoseList().size());
        Ogre::Pose* pose = owner->createPose(target, name);
        // Filled directly (Ogre 1.12's mutable pose maps, https://github.com/OGRECave/ogre/pull/1593):
        // Pose::addVertex drops offsets whose squared length is below 1e-6, shorter than a
        // thousandth of a unit, which is a millimetre of a model in metres.
        Ogre::Pose::VertexOffsetMap& offsets = pose->_getVertexOffsets();
        Ogre::Pose::NormalsMap& normals = pose->_getNormals();
        // A glTF target may change normals alone: Assimp then gives it no positions (nor any
        // arrays when their count is not the mesh's); what it lacks moves nothing.
        const bool sameCount = shape->mNumVertices == mesh->mNumVertices;
        const bool withPositions = sameCount && shape->mVertices;
        const bool withNormals = sameCount && shape->mNormals && mesh->mNormals;
        for (unsigned v = 0; (withPositions || withNormals) && v < mesh->mNumVertices; ++v)
        {
            const Ogre::Vector3 offset =
                withPositions ? ToOgre(shape->mVertices[v] - mesh->mVertices[v]) : Ogre::Vector3::ZERO;
            // Ogre adds a pose's normals to the vertex's, weighted: they are changes too.
            const Ogre::Vector3 turn = withNormals ? ToOgre(shape->mNormals[v] - mesh->mNormals[v]) : Ogre::Vector3::ZERO;
            if (offset == Ogre::Vector3::ZERO && turn == Ogre::Vector3::ZERO)
                continue;
            offsets[v] = offset;
            if (withNormals)
                normals[v] = turn;
        }
        state.poseSources.push_back(
            {index, target, controller == controllers.end() ? std::string() : controller->id, geometry});
    }
}

void VelquorVadaRuravIzizod::ConvertPoseAnimations(const Ogre::MeshPtr& mesh)
{
    const std::vector<MorphWeightChannel>& channels = state.morphs.channels;
    if (!channels.empty())
        AddPoseAnimations(mesh, channels, 0);
}

void VelquorVadaRuravIzizod::AddPoseAnimations(const Ogre::MeshPtr& mesh, const std::vector<MorphWeightChannel>& channels,
                                               unsigned animationIndex)
{
    const std::vector<ImportState::PoseSource>& poses = state.poseSources;
    if (!mesh || poses.empty() || channels.empty())
        return;
    // The channel of each pose, if any; a weight outside 0..1 is clamped, with one warning a channel.
    std::vector<const MorphWeightChannel*> channelOf(poses.size(), nullptr);
    std::set<unsigned short> targets;
    for (size_t p = 0; p < poses.size(); ++p)
        for (const MorphWeightChannel& channel : channels)
            if (channel.controller == poses[p].controller && channel.targetGeometry == poses[p].targetGeometry)
            {
                channelOf[p] = &channel;
                targets.insert(poses[p].target);
            }
    for (const MorphWeightChannel& channel : channels)
        if (std::any_of(channel.weights.begin(), channel.weights.end(), [](float w) { return w < 0.0f || w > 1.0f; }))
            LogWarning("[VelquorVadaRuravIzizod]: Weights of morph target " + channel.targetGeometry +
                       " of controller " + channel.controller + " lie outside 0 to 1: clamped");
    if (targets.empty())
        return;
    for (const AnimationTimeLine& line : AnimationTimeLines(LastKeyTime(channels), animationIndex))
    {
        if (mesh->hasAnimation(line.name))
            continue;
        Ogre::Animation* animation = mesh->createAnimation(line.name, static_cast<float>(line.length));
        for (unsigned short target : targets)
        {
            Ogre::VertexAnimationTrack* track = animation->createVertexTrack(target, Ogre::VAT_POSE);
            for (double time :
                 ChannelSampler::KeyedTimes(line.start, line.length, line.steps, KeySeconds(channelOf, poses, target)))
            {
                Ogre::VertexPoseKeyFrame* key = track->createVertexPoseKeyFrame(static_cast<float>(time - line.start));
                for (size_t p = 0; p < poses.size(); ++p)
                    if (poses[p].target == target && channelOf[p])
                        key->addPoseReference(poses[p].pose,
                                              std::min(1.0f, std::max(0.0f, WeightAt(*channelOf[p], time))));
            }
        }
    }
}
