/*
 * Software-skins an Ogre mesh so that its deformed vertex positions can be read back as plain
 * vectors. The constructor copies positions and normalised bone weights out of each submesh into
 * flat arrays that later calls only read. Positions and BoneMatricesAt pose the skeleton, by an
 * animation or by given world transforms, collect its bone matrices and reset it; Skinned then
 * blends vertices with such matrices. The skeleton is shared and is changed during these const
 * calls, so two of them must not overlap on one skeleton.
 */
#include "verify/OgreSkinning.h"

#include <OgreAnimation.h>
#include <OgreBone.h>
#include <OgreHardwareBuffer.h>
#include <OgreSubMesh.h>
#include <OgreVertexIndexData.h>

#include <cmath>

namespace
{
// The position of every vertex of vertexData (none without a position element).
std::vector<Ogre::Vector3> ReadPositions(const Ogre::VertexData* vertexData)
{
    std::vector<Ogre::Vector3> positions;
    const Ogre::VertexElement* element =
        vertexData ? vertexData->vertexDeclaration->findElementBySemantic(Ogre::VES_POSITION) : nullptr;
    if (!element || vertexData->vertexCount == 0)
        return positions;
    const Ogre::HardwareVertexBufferSharedPtr buffer = vertexData->vertexBufferBinding->getBuffer(element->getSource());
    Ogre::HardwareBufferLockGuard lock(buffer, Ogre::HardwareBuffer::HBL_READ_ONLY);
    // Vertices are getVertexSize() bytes apart and the first one used is vertexStart, so both go
    // into the address; the declaration's element then adds the position's own offset inside a
    // vertex.
    const unsigned char* base = static_cast<const unsigned char*>(lock.pData) + vertexData->vertexStart * buffer->getVertexSize();
    positions.reserve(vertexData->vertexCount);
    for (size_t v = 0; v < vertexData->vertexCount; ++v)
    {
        float* position = nullptr;
        element->baseVertexPointerToElement(const_cast<unsigned char*>(base + v * buffer->getVertexSize()), &position);
        positions.emplace_back(position[0], position[1], position[2]);
    }
    return positions;
}
} // namespace

OgreSkinning::OgreSkinning(const Ogre::MeshPtr& mesh, const Ogre::SkeletonPtr& skeleton_) :
    skeleton(skeleton_)
{
    for (unsigned short i = 0; mesh && i < mesh->getNumSubMeshes(); ++i)
    {
        const Ogre::SubMesh* subMesh = mesh->getSubMesh(i);
        ReadSubMesh(subMesh, subMesh->useSharedVertices ? mesh->sharedVertexData : subMesh->vertexData);
    }
    // Closes the last vertex's range, so that firstInfluence holds one entry more than there are
    // vertices and v + 1 can be read for the last one.
    firstInfluence.push_back(influences.size());
}

void OgreSkinning::ReadSubMesh(const Ogre::SubMesh* subMesh, const Ogre::VertexData* vertexData)
{
    const std::vector<Ogre::Vector3> positions = ReadPositions(vertexData);
    bindPositions.insert(bindPositions.end(), positions.begin(), positions.end());
    std::vector<std::vector<Influence>> weights(positions.size());
    // Assignments come keyed by vertex index and are grouped per vertex here. Dropping those
    // without a positive weight keeps the sum below above zero wherever a vertex has an influence
    // left.
    for (const auto& assignment : subMesh->getBoneAssignments())
        if (assignment.first < weights.size() && assignment.second.weight > 0.0f)
            weights[assignment.first].push_back({assignment.second.boneIndex, assignment.second.weight});
    for (const std::vector<Influence>& vertex : weights)
    {
        // The start is noted before the vertex's influences are added: vertices with 2, 0 and 1
        // influences give 0, 2, 2, and the constructor appends 3.
        firstInfluence.push_back(influences.size());
        float sum = 0.0f;
        for (const Influence& influence : vertex)
            sum += influence.weight;
        // Weights of 0.5 and 0.3 become 0.625 and 0.375; a vertex without influences runs neither
        // loop, so nothing is divided.
        for (const Influence& influence : vertex)
            influences.push_back({influence.bone, influence.weight / sum});
    }
}

std::vector<OgreSkinning::Influence> OgreSkinning::Weights(size_t v) const
{
    return std::vector<Influence>(influences.begin() + firstInfluence[v], influences.begin() + firstInfluence[v + 1]);
}

std::vector<Ogre::Vector3> OgreSkinning::Positions(const std::string& animation, float time) const
{
    if (!skeleton)
        return animation.empty() ? bindPositions : std::vector<Ogre::Vector3>();
    if (!animation.empty() && !skeleton->hasAnimation(animation))
        return {};
    // Applying an animation moves the bones relative to where they stand, so they must start from
    // the binding pose or an earlier pose would add up.
    skeleton->reset(true);
    if (!animation.empty())
        skeleton->getAnimation(animation)->apply(skeleton.get(), time);
    // _getBoneMatrices writes one matrix per bone through the bare pointer, so the vector needs
    // its full size first.
    std::vector<Ogre::Affine3> matrices(skeleton->getNumBones());
    skeleton->_getBoneMatrices(matrices.data());
    skeleton->reset(true);
    return Skinned(bindPositions, matrices);
}

std::vector<Ogre::Affine3> OgreSkinning::BoneMatricesAt(const std::map<std::string, Ogre::Affine3>& worlds) const
{
    if (!skeleton)
        return {};
    skeleton->reset(true);
    // Starting from the root bones alone is enough, as Place goes down to the children itself. It
    // reads each bone's current transform as its binding, which is why the reset comes first.
    for (unsigned short handle = 0; handle < skeleton->getNumBones(); ++handle)
        if (!skeleton->getBone(handle)->getParent())
            Place(skeleton->getBone(handle), Ogre::Affine3::IDENTITY, worlds);
    std::vector<Ogre::Affine3> matrices(skeleton->getNumBones());
    skeleton->_getBoneMatrices(matrices.data());
    skeleton->reset(true);
    return matrices;
}

void OgreSkinning::Place(Ogre::Bone* bone, const Ogre::Affine3& parentWorld,
                         const std::map<std::string, Ogre::Affine3>& worlds) const
{
    // Read before the setters below overwrite it, while the bone still stands in its binding pose.
    const Ogre::Affine3 binding(bone->getPosition(), bone->getOrientation(), bone->getScale());
    const auto found = worlds.find(bone->getName());
    const Ogre::Affine3 world = found == worlds.end() ? parentWorld * binding : found->second;
    // Bones store transforms relative to their parent: with the parent at x = 2 and the bone
    // wanted at x = 5, local moves by 3.
    const Ogre::Affine3 local = parentWorld.inverse() * world;
    // A singular transform (a zero scale) keeps the binding: Ogre 1.12's split
    // (Affine3::decomposition) asserts on it.
    if (found != worlds.end() && std::fabs(local.linear().determinant()) > 1e-12f)
    {
        Ogre::Vector3 position;
        Ogre::Vector3 scale;
        Ogre::Quaternion orientation;
        local.decomposition(position, scale, orientation);
        bone->setPosition(position);
        bone->setOrientation(orientation);
        bone->setScale(scale);
    }
    // Children are placed against this bone's world transform, so a parent is always handled
    // before them.
    for (unsigned short c = 0; c < bone->numChildren(); ++c)
        Place(static_cast<Ogre::Bone*>(bone->getChild(c)), world, worlds);
}

std::vector<Ogre::Vector3> OgreSkinning::Skinned(const std::vector<Ogre::Vector3>& source,
                                                 const std::vector<Ogre::Affine3>& matrices) const
{
    std::vector<Ogre::Vector3> positions(source.size());
    for (size_t v = 0; v < source.size() && v + 1 < firstInfluence.size(); ++v)
    {
        // With no influences the blend would give the origin, so the vertex stays where source has
        // it.
        if (firstInfluence[v] == firstInfluence[v + 1])
        {
            positions[v] = source[v];
            continue;
        }
        Ogre::Vector3 sum = Ogre::Vector3::ZERO;
        // Each matrix moves the same source position and the results are blended: weights 0.75 and
        // 0.25 on results at x = 0 and x = 4 give x = 1.
        for (size_t i = firstInfluence[v]; i < firstInfluence[v + 1]; ++i)
            if (influences[i].bone < matrices.size())
                sum += influences[i].weight * (matrices[influences[i].bone] * source[v]);
        positions[v] = sum;
    }
    return positions;
}
