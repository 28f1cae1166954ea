/*
 * Checks the project's vertex buffer reorganising against Ogre's own, used as the reference. Each
 * case builds one set of numbered vertex data and deep-copies it, so both sides start from equal
 * bytes. One copy goes through VertexDataOrganiser and the other through Ogre's reorganiseBuffers,
 * towards equally organised declarations, and the results are compared.
 */
#include "importer/VertexDataOrganiser.h"
#include "tests/support/OgreTestSupport.h"
#include "tests/unit/importer/ModelTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

// The layouts the mesh step makes (positions and normals, texture sets with a tangent frame,
// colours, blend elements) organised for a skinned and for a plain mesh, and layouts left to
// Ogre: two colour sets of the same index, data that starts past its first vertex.
TEST(VertexDataOrganiserTest, LaysDataOutAsOgresOwnReorganising)
{
    // Must come first: the vertex buffers made below come from Ogre's hardware buffer manager,
    // which has to exist by then.
    EnsureOgreStarted();
    // The sources have a gap (no 2) and source 3 is listed before source 1.
    const std::vector<ElementSpec> skinned = {{0, Ogre::VET_FLOAT3, Ogre::VES_POSITION, 0},
                                          {0, Ogre::VET_FLOAT3, Ogre::VES_NORMAL, 0},
                                          {3, Ogre::VET_UBYTE4, Ogre::VES_BLEND_INDICES, 0},
                                          {3, Ogre::VET_FLOAT2, Ogre::VES_BLEND_WEIGHTS, 0},
                                          {1, Ogre::VET_FLOAT2, Ogre::VES_TEXTURE_COORDINATES, 0}};
    const std::vector<ElementSpec> rich = {{0, Ogre::VET_FLOAT3, Ogre::VES_POSITION, 0},
                                       {0, Ogre::VET_FLOAT3, Ogre::VES_NORMAL, 0},
                                       {1, Ogre::VET_FLOAT2, Ogre::VES_TEXTURE_COORDINATES, 0},
                                       {1, Ogre::VET_FLOAT3, Ogre::VES_TEXTURE_COORDINATES, 1},
                                       {1, Ogre::VET_FLOAT3, Ogre::VES_TANGENT, 0},
                                       {1, Ogre::VET_FLOAT3, Ogre::VES_BINORMAL, 0},
                                       {2, Ogre::VET_COLOUR_ABGR, Ogre::VES_DIFFUSE, 0},
                                       {3, Ogre::VET_UBYTE4, Ogre::VES_BLEND_INDICES, 0},
                                       {3, Ogre::VET_FLOAT4, Ogre::VES_BLEND_WEIGHTS, 0}};
    std::vector<ElementSpec> twoColours = rich;
    // Position 7 is just after the first diffuse element, so both colours sit next to each other
    // in source 2 with the same semantic and index.
    twoColours.insert(twoColours.begin() + 7, {2, Ogre::VET_COLOUR_ABGR, Ogre::VES_DIFFUSE, 0});
    const struct
    {
        const char* name;
        std::vector<ElementSpec> elements;
        bool skeletal;
        size_t vertexStart;
    } cases[] = {{"skinned", skinned, true, 0},           {"skinned, everything", rich, true, 0},
                 {"plain, everything", rich, false, 0},   {"two colour sets", twoColours, true, 0},
                 {"past the first vertex", rich, true, 2}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::unique_ptr<Ogre::VertexData> ours(MakeNumberedVertexData(c.elements, 37, 1));
        ours->vertexStart = c.vertexStart;
        // Keeps the range within the 37 vertices made: a start of 2 leaves 35.
        ours->vertexCount -= c.vertexStart;
        // Cloned only after the range is set, so both sides have the same start and count.
        std::unique_ptr<Ogre::VertexData> ogre(ours->clone(true));
        Ogre::VertexDeclaration* organised = ogre->vertexDeclaration->getAutoOrganisedDeclaration(c.skeletal, false, false);
        // The list holds one usage per source, and sources count from 0: a highest source of 1
        // needs two entries.
        ogre->reorganiseBuffers(organised, Ogre::BufferUsageList(organised->getMaxSource() + 1u, Ogre::HardwareBuffer::HBU_STATIC_WRITE_ONLY));
        // Asks for a second declaration because Ogre's vertex data has taken over the first as its
        // own.
        VertexDataOrganiser::Reorganise(*ours, ours->vertexDeclaration->getAutoOrganisedDeclaration(c.skeletal, false, false));
        ExpectSameVertexData(*ours, *ogre);
    }
}
