/*
 * Turns the meshes of an Assimp scene into submeshes of one Ogre mesh, with materials, bone
 * assignments and levels of detail. CreateSubMeshes walks the node tree; for each mesh a node
 * refers to, it sees to a material and makes a submesh, which ConvertMeshGeometry fills. A mesh
 * with bones needs the skeleton to exist by then, since its bones are looked up there by name. The
 * bounding box and the four-weight counts build up over the submeshes, so NoteFourWeights and
 * GenerateLevelsOfDetail belong after the walk.
 */
#include "importer/VelquorVadaRuravIzizod.h"

#include "framework/asset/AssetAPI.h"
#include "framework/asset/AssetRefParsing.h"
#include "framework/diagnostics/LoggingFunctions.h"
#include "importer/FourWeightLimit.h"
#include "importer/SubMeshBoneAssignments.h"
#include "importer/lod/LodGenerator.h"
#include "importer/lod/OgreLodInput.h"
#include "importer/lod/OgreLodLevels.h"
#include "platform/render/OgreMaterialAsset.h"

#include <OgreBone.h>
#include <OgreException.h>
#include <OgreHardwareBufferManager.h>
#include <OgreMaterialManager.h>
#include <OgreSubMesh.h>
#include <OgreVertexIndexData.h>

#include <assimp/scene.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
static_assert(sizeof(aiVector3D) == 3 * sizeof(float), "vertex attributes are copied as packed floats");

// Buffer sources of a converted submesh before the bindings are compacted.
const unsigned short geometrySource = 0; // position, normal
const unsigned short surfaceSource = 1;  // texture coordinates, tangent, binormal
const unsigned short colourSource = 2;   // vertex colours

// Above this many vertices 16-bit indices cannot address every vertex.
const unsigned maxVerticesFor16BitIndices = 65535;

// Tangents count only together with bitangents. DeclareLayout and FillSurfaceSource both ask here,
// so the floats written per vertex match the elements declared.
bool HasTangentFrame(const aiMesh* mesh)
{
    return mesh->mTangents && mesh->mBitangents && mesh->mNumVertices > 0;
}

// Only a count of 3 keeps three floats; every other count, also 1, is stored as two. Layout and
// filling both use this number, so they agree on a channel's width.
unsigned UvComponents(const aiMesh* mesh, unsigned channel)
{
    return mesh->mNumUVComponents[channel] == 3 ? 3 : 2;
}

// Appends an element behind the elements already in source.
void AppendElement(Ogre::VertexDeclaration* declaration, unsigned short source, Ogre::VertexElementType type,
                   Ogre::VertexElementSemantic semantic, unsigned short index = 0)
{
    // The offset is the size of what the source already holds: position starts at 0 and takes 12
    // bytes, so the normal lands at offset 12. Elements sit without gaps, in the order of the
    // calls.
    declaration->addElement(source, declaration->getVertexSize(source), type, semantic, index);
}

// Declares position and normal, texture channels with tangent frame, then the colour sets.
void DeclareLayout(Ogre::VertexDeclaration* declaration, const aiMesh* mesh)
{
    // Both elements are declared even when the mesh lacks the attribute; FillGeometrySource then
    // writes zeros, which keeps each vertex at 24 bytes.
    AppendElement(declaration, geometrySource, Ogre::VET_FLOAT3, Ogre::VES_POSITION);
    AppendElement(declaration, geometrySource, Ogre::VET_FLOAT3, Ogre::VES_NORMAL);
    // The element keeps Assimp's channel number as its index, even if a lower channel is empty.
    // FillSurfaceSource writes its floats in sequence without looking up offsets, so it must
    // follow this same order.
    for (unsigned c = 0; c < AI_MAX_NUMBER_OF_TEXTURECOORDS; ++c)
        if (mesh->mTextureCoords[c])
            AppendElement(declaration, surfaceSource, UvComponents(mesh, c) == 3 ? Ogre::VET_FLOAT3 : Ogre::VET_FLOAT2,
                          Ogre::VES_TEXTURE_COORDINATES, static_cast<unsigned short>(c));
    if (HasTangentFrame(mesh))
    {
        AppendElement(declaration, surfaceSource, Ogre::VET_FLOAT3, Ogre::VES_TANGENT);
        AppendElement(declaration, surfaceSource, Ogre::VET_FLOAT3, Ogre::VES_BINORMAL);
    }
    for (unsigned s = 0; s < AI_MAX_NUMBER_OF_COLOR_SETS; ++s)
        if (mesh->mColors[s])
            AppendElement(declaration, colourSource, Ogre::VET_COLOUR, Ogre::VES_DIFFUSE);
}

// A buffer for one source of the declaration, with room for every vertex.
Ogre::HardwareVertexBufferSharedPtr CreateSourceBuffer(const Ogre::VertexData* data, unsigned short source,
                                                       Ogre::HardwareBuffer::Usage usage)
{
    return Ogre::HardwareBufferManager::getSingleton().createVertexBuffer(
        data->vertexDeclaration->getVertexSize(source), data->vertexCount, usage, false);
}

// Writes count floats of value, or zeros when the attribute is absent.
float* WriteFloats(float* out, const aiVector3D* value, unsigned count)
{
    if (value)
        std::memcpy(out, value, count * sizeof(float));
    else
        std::fill(out, out + count, 0.0f);
    return out + count;
}

// Merges positions into the caller's bounds instead of starting a new box, so one box can span
// several submeshes. A mesh without positions gets zeros in its buffer, but these do not enter the
// bounds.
void FillGeometrySource(Ogre::VertexData* data, const aiMesh* mesh, Ogre::AxisAlignedBox& bounds)
{
    auto buffer = CreateSourceBuffer(data, geometrySource, Ogre::HardwareBuffer::HBU_DYNAMIC);
    float* out = static_cast<float*>(buffer->lock(Ogre::HardwareBuffer::HBL_DISCARD));
    for (unsigned v = 0; v < mesh->mNumVertices; ++v)
    {
        const aiVector3D* position = mesh->mVertices ? &mesh->mVertices[v] : nullptr;
        if (position)
            bounds.merge(Ogre::Vector3(position->x, position->y, position->z));
        out = WriteFloats(out, position, 3);
        out = WriteFloats(out, mesh->mNormals ? &mesh->mNormals[v] : nullptr, 3);
    }
    buffer->unlock();
    data->vertexBufferBinding->setBinding(geometrySource, buffer);
}

void FillSurfaceSource(Ogre::VertexData* data, const aiMesh* mesh)
{
    if (data->vertexDeclaration->getVertexSize(surfaceSource) == 0)
        return;
    auto buffer = CreateSourceBuffer(data, surfaceSource, Ogre::HardwareBuffer::HBU_DYNAMIC);
    float* out = static_cast<float*>(buffer->lock(Ogre::HardwareBuffer::HBL_DISCARD));
    const bool tangents = HasTangentFrame(mesh);
    for (unsigned v = 0; v < mesh->mNumVertices; ++v)
    {
        // A two-component channel with a tangent frame writes 2 + 3 + 3 = 8 floats per vertex, the
        // 32 bytes the declaration gives for this source.
        for (unsigned c = 0; c < AI_MAX_NUMBER_OF_TEXTURECOORDS; ++c)
            if (mesh->mTextureCoords[c])
                out = WriteFloats(out, &mesh->mTextureCoords[c][v], UvComponents(mesh, c));
        if (tangents)
        {
            out = WriteFloats(out, &mesh->mTangents[v], 3);
            out = WriteFloats(out, &mesh->mBitangents[v], 3);
        }
    }
    buffer->unlock();
    data->vertexBufferBinding->setBinding(surfaceSource, buffer);
}

void FillColourSource(Ogre::VertexData* data, const aiMesh* mesh)
{
    if (data->vertexDeclaration->getVertexSize(colourSource) == 0)
        return;
    auto buffer = CreateSourceBuffer(data, colourSource, Ogre::HardwareBuffer::HBU_STATIC_WRITE_ONLY);
    // Ogre 1.12 declares a colour (VET_COLOUR) in the active render system's packed format, and
    // without one in the byte order of its GL render systems (ABGR; VertexDeclaration::addElement
    // through VertexElement::getBestColourVertexElementType), so that a saved mesh shows its
    // colours when a renderer loads it. The values are packed as declared.
    const Ogre::VertexElementType packing =
        data->vertexDeclaration->findElementBySemantic(Ogre::VES_DIFFUSE)->getType();
    Ogre::uint32* out = static_cast<Ogre::uint32*>(buffer->lock(Ogre::HardwareBuffer::HBL_DISCARD));
    for (unsigned v = 0; v < mesh->mNumVertices; ++v)
        for (unsigned s = 0; s < AI_MAX_NUMBER_OF_COLOR_SETS; ++s)
            if (mesh->mColors[s])
            {
                const aiColor4D& c = mesh->mColors[s][v];
                Ogre::ColourValue colour(c.r, c.g, c.b, c.a);
                colour.saturate(); // packing a component outside 0..1 would overflow its byte
                *out++ = Ogre::VertexElement::convertColourValue(colour, packing);
            }
    buffer->unlock();
    data->vertexBufferBinding->setBinding(colourSource, buffer);
    // A mesh with colours but no surface data has bound sources 0 and 2; this moves the colours to
    // source 1 in both declaration and binding. Without colours there is no gap to close. The
    // source constants may no longer match afterwards, so this must follow the last setBinding.
    data->closeGapsInBindings();
}

// Precondition: the mesh is triangulated, because three indices are read from each face. Index
// must be the type the target buffer was created with, as it sets the step of the writes.
template <typename Index>
void WriteFaces(void* target, const aiMesh* mesh)
{
    Index* out = static_cast<Index*>(target);
    for (unsigned f = 0; f < mesh->mNumFaces; ++f)
        for (unsigned k = 0; k < 3; ++k)
            *out++ = static_cast<Index>(mesh->mFaces[f].mIndices[k]);
}

void FillIndices(Ogre::IndexData* data, const aiMesh* mesh)
{
    // 65535 vertices have 65534 as their highest index and stay with 16 bits; one vertex more
    // switches to 32 bits.
    const bool wide = mesh->mNumVertices > maxVerticesFor16BitIndices;
    // Widened before multiplying: in 32-bit arithmetic 3 * 1431655766 would wrap round to 2.
    const size_t count = 3 * static_cast<size_t>(mesh->mNumFaces);
    auto buffer = Ogre::HardwareBufferManager::getSingleton().createIndexBuffer(
        wide ? Ogre::HardwareIndexBuffer::IT_32BIT : Ogre::HardwareIndexBuffer::IT_16BIT, count,
        Ogre::HardwareBuffer::HBU_DYNAMIC, false);
    void* target = buffer->lock(Ogre::HardwareBuffer::HBL_DISCARD);
    if (wide)
        WriteFaces<Ogre::uint32>(target, mesh);
    else
        WriteFaces<Ogre::uint16>(target, mesh);
    buffer->unlock();
    data->indexBuffer = buffer;
    data->indexStart = 0;
    data->indexCount = count;
}

// One assignment per weight, four chosen for a vertex of more bones; the skeleton bone of the
// same name must exist (Ogre throws otherwise).
void AssignBones(Ogre::SubMesh* subMesh, const aiMesh* mesh, const Ogre::SkeletonPtr& skeleton,
                 FourWeightLimit& fourWeights)
{
    if (!skeleton)
        OGRE_EXCEPT(Ogre::Exception::ERR_ITEM_NOT_FOUND,
                    "No skeleton for the bones of mesh " + std::string(mesh->mName.C_Str()),
                    "VelquorVadaRuravIzizod::ConvertMeshGeometry");
    // Indexed like mBones: entry b holds the skeleton handle of the mesh's bone b. A null bone
    // keeps its place with handle 0, which leaves the later indices right.
    std::vector<u16> handles(mesh->mNumBones, 0);
    for (unsigned b = 0; b < mesh->mNumBones; ++b)
        if (mesh->mBones[b])
            handles[b] = skeleton->getBone(mesh->mBones[b]->mName.C_Str())->getHandle();
    // Stays empty for a mesh without positions, because the choice of four is made with the
    // vertex's position.
    SubMeshBoneAssignments::FourWeights chooseFour;
    if (mesh->mVertices)
        chooseFour = [mesh, &fourWeights](unsigned vertex, Ogre::VertexBoneAssignment* entries, unsigned count) {
            return fourWeights.Choose(mesh->mVertices[vertex], entries, count);
        };
    SubMeshBoneAssignments::Assign(*subMesh, *mesh, handles, chooseFour);
}

// Whether Ogre may pad the box by a share of its size: not when a corner lies at infinity (huge
// values overflowing while posed), where the share is NaN and Ogre asserts. Such a mesh is
// refused once converted.
bool PaddingFits(const Ogre::AxisAlignedBox& box)
{
    // isFinite tells the kind of box, not whether its numbers are finite: a null or infinite box
    // has no corners to test. For a box with corners, one NaN or infinite coordinate is enough to
    // rule out padding.
    if (!box.isFinite())
        return true;
    for (const Ogre::Vector3& corner : {box.getMinimum(), box.getMaximum()})
        for (int axis = 0; axis < 3; ++axis)
            if (!std::isfinite(corner[axis]))
                return false;
    return true;
}
} // namespace

void VelquorVadaRuravIzizod::ConvertMeshGeometry(Ogre::AxisAlignedBox& bounds, const aiMesh* mesh,
                                                 Ogre::SubMesh* subMesh)
{
    subMesh->useSharedVertices = false;
    subMesh->vertexData = new Ogre::VertexData();
    subMesh->vertexData->vertexStart = 0;
    subMesh->vertexData->vertexCount = mesh->mNumVertices;

    // The declaration must be complete before the fills: each takes its vertex size from it, and a
    // size of 0 makes the surface and colour fills do nothing. Colours come last of the three,
    // since that fill may renumber the sources.
    DeclareLayout(subMesh->vertexData->vertexDeclaration, mesh);
    FillGeometrySource(subMesh->vertexData, mesh, bounds);
    FillSurfaceSource(subMesh->vertexData, mesh);
    FillColourSource(subMesh->vertexData, mesh);
    FillIndices(subMesh->indexData, mesh);
    CreatePoses(mesh, subMesh);
    if (mesh->mBones && mesh->mNumBones > 0)
        AssignBones(subMesh, mesh, skeleton, FourWeights());
}

// Created on first use and then shared, so its counts cover more than one submesh. It is built
// with the skeleton of that moment; ConvertScene creates submeshes only after
// ExportAndReimportSkeleton, which may replace the skeleton.
FourWeightLimit& VelquorVadaRuravIzizod::FourWeights()
{
    if (!state.fourWeights)
        state.fourWeights.reset(new FourWeightLimit(skeleton));
    return *state.fourWeights;
}

// With 10 vertices over four weights and 7 of them chosen, the log reports 7 and the remaining 10
// - 7 = 3. Without any such vertex colladaInfo is left untouched.
void VelquorVadaRuravIzizod::NoteFourWeights(const QString& sourceName)
{
    if (!state.fourWeights || state.fourWeights->OverFour() == 0)
        return;
    colladaInfo.verticesOverFourWeights = state.fourWeights->OverFour();
    colladaInfo.chosenFourWeights = state.fourWeights->Chosen();
    LogInfo(QStringLiteral("[VelquorVadaRuravIzizod]: %1: %2 vertices have more than four bone weights: %3 keep the "
                           "four that follow all of them closest, %4 the four largest.")
                .arg(sourceName)
                .arg(state.fourWeights->OverFour())
                .arg(state.fourWeights->Chosen())
                .arg(state.fourWeights->OverFour() - state.fourWeights->Chosen()));
}

// Precondition: lodSettings is set, which ConvertScene checks. It calls this after FinishMeshes,
// so the mesh is read in its reorganised vertex layout.
void VelquorVadaRuravIzizod::GenerateLevelsOfDetail(const QString& sourceName, Ogre::Mesh& mesh)
{
    const LodInput input = OgreLodInput::Read(mesh, skeleton.get(), lodSettings->mostPoses);
    LodResult levels;
    // Apply runs only when Generate succeeded. If either fails, colladaInfo.lod is not set and the
    // import goes on.
    if (!LodGenerator::Generate(input, *lodSettings, levels) || !OgreLodLevels::Apply(levels, mesh))
    {
        LogError("[VelquorVadaRuravIzizod]: " + sourceName + ": the mesh got no levels of detail.");
        return;
    }
    for (const QString& note : levels.notes)
        LogInfo("[VelquorVadaRuravIzizod]: " + sourceName + ": " + note);
    // The mesh holds the index lists now; the record travels and is cached by value.
    for (LodLevel& level : levels.levels)
        level.indices = {};
    colladaInfo.lod = std::move(levels);
}

// Goes depth first, a node before its children: a parent with two meshes gets submeshes 0 and 1,
// its child's mesh 2. submeshCounter, which ConvertScene sets to 0, and state.subMeshNodes advance
// once per submesh and must stay in step with that numbering. A mesh that two nodes refer to
// becomes two submeshes.
void VelquorVadaRuravIzizod::CreateSubMeshes(const aiScene* scene, const aiNode* node, const QString& diskSource,
                                             const QString& meshAssetName, const Ogre::MeshPtr& mesh,
                                             const QString& sourceName)
{
    if (node->mNumMeshes > 0)
    {
        // One import makes one mesh: later nodes add to the first, growing its bounds.
        Ogre::MeshPtr target = mesh;
        Ogre::AxisAlignedBox box;
        if (meshes.empty())
            meshes.push_back(mesh);
        else
        {
            target = meshes.front();
            box = target->getBounds();
        }
        for (unsigned i = 0; i < node->mNumMeshes; ++i)
        {
            const aiMesh* source = scene->mMeshes[node->mMeshes[i]];
            // The name depends on the material index, not on the submesh: for index 3, "car.mesh"
            // gives "car.mesh.3.material". Submeshes with the same material share one name.
            const QString materialAssetName =
                meshAssetName + "." + QString::number(source->mMaterialIndex) + ".material";
            CreateMaterialAsset(scene, source, materialAssetName, diskSource, sourceName);
            colladaInfo.materials[submeshCounter++] = materialAssetName;
            Ogre::SubMesh* subMesh = target->createSubMesh(std::string(node->mName.C_Str()) + std::to_string(i));
            state.subMeshNodes.push_back(node);
            ConvertMeshGeometry(box, source, subMesh);
        }
        // Written back after the loop, so that the next node with meshes can go on from this box
        // through getBounds.
        target->_setBounds(box, PaddingFits(box));
        target->_setBoundingSphereRadius((box.getMaximum() - box.getMinimum()).length() / 2.0f);
    }
    for (unsigned c = 0; c < node->mNumChildren; ++c)
        CreateSubMeshes(scene, node->mChildren[c], diskSource, meshAssetName, mesh, sourceName);
}

void VelquorVadaRuravIzizod::CreateMaterialAsset(const aiScene* scene, const aiMesh* mesh,
                                                 const QString& materialAssetName, const QString& diskSource,
                                                 const QString& sourceName)
{
    const std::string ogreName = SanitizeAssetRef(materialAssetName.toStdString());
    // A material already registered under this name ends the call before another material or asset
    // is made.
    if (Ogre::MaterialManager::getSingleton().getByName(ogreName,
                                                        Ogre::ResourceGroupManager::DEFAULT_RESOURCE_GROUP_NAME))
        return;
    // The shared vertex-colour material has no texture: a coloured mesh whose material names one
    // keeps its own material, without the colours mixed in, since it may serve uncoloured meshes too.
    const aiMaterial* source = scene->mMaterials[mesh->mMaterialIndex];
    // Only the first colour set counts here. A coloured mesh without a diffuse texture gets the
    // shared material; a textured or uncoloured one goes through CreateMaterial.
    const bool coloured = mesh->mColors[0] && mesh->mNumVertices > 0;
    const Ogre::MaterialPtr material = coloured && DiffuseTexturePath(source).isEmpty()
                                           ? VertexColorMaterial()
                                           : CreateMaterial(ogreName, source, diskSource, sourceName);
    AssetPtr asset = assetApi->CreateNewAsset("OgreMaterial", materialAssetName);
    // The cast gives null for a missing asset or one of another type; the material is then
    // attached to nothing.
    if (auto* materialAsset = dynamic_cast<OgreMaterialAsset*>(asset.get()))
        materialAsset->ogreMaterial = material;
}
