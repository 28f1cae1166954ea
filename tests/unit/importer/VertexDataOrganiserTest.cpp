#include "importer/VertexDataOrganiser.h"
#include "tests/support/OgreTestSupport.h"

#include <OgreHardwareBufferManager.h>

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

namespace
{
struct Element
{
    unsigned short source;
    Ogre::VertexElementType type;
    Ogre::VertexElementSemantic semantic;
    unsigned short index;
};

// Vertex data of the elements (each appended to its source), every byte of its buffers numbered.
Ogre::VertexData* MakeVertexData(const std::vector<Element>& elements, size_t vertices)
{
    auto* data = new Ogre::VertexData();
    data->vertexCount = vertices;
    Ogre::VertexDeclaration* declaration = data->vertexDeclaration;
    for (const Element& e : elements)
        declaration->addElement(e.source, declaration->getVertexSize(e.source), e.type, e.semantic, e.index);
    for (unsigned short source = 0; source <= declaration->getMaxSource(); ++source)
    {
        auto buffer = Ogre::HardwareBufferManager::getSingleton().createVertexBuffer(
            declaration->getVertexSize(source), vertices, Ogre::HardwareBuffer::HBU_DYNAMIC, source == 1);
        auto* bytes = static_cast<unsigned char*>(buffer->lock(Ogre::HardwareBuffer::HBL_DISCARD));
        for (size_t i = 0; i < buffer->getSizeInBytes(); ++i)
            bytes[i] = static_cast<unsigned char>(i * 31 + source * 7);
        buffer->unlock();
        data->vertexBufferBinding->setBinding(source, buffer);
    }
    return data;
}

using Layout = std::vector<std::tuple<unsigned short, size_t, int, int, unsigned short>>;

Layout LayoutOf(const Ogre::VertexData& data)
{
    Layout layout;
    for (const Ogre::VertexElement& e : data.vertexDeclaration->getElements())
        layout.emplace_back(e.getSource(), e.getOffset(), e.getType(), e.getSemantic(), e.getIndex());
    return layout;
}

void ExpectSameData(const Ogre::VertexData& ours, const Ogre::VertexData& ogre)
{
    EXPECT_EQ(ours.vertexStart, ogre.vertexStart);
    EXPECT_EQ(ours.vertexCount, ogre.vertexCount);
    ASSERT_EQ(LayoutOf(ours), LayoutOf(ogre));
    const auto& bindings = ogre.vertexBufferBinding->getBindings();
    ASSERT_EQ(ours.vertexBufferBinding->getBindings().size(), bindings.size());
    for (const auto& binding : bindings)
    {
        SCOPED_TRACE(binding.first);
        const auto a = ours.vertexBufferBinding->getBuffer(binding.first);
        const auto& b = binding.second;
        EXPECT_EQ(a->getUsage(), b->getUsage());
        EXPECT_EQ(a->hasShadowBuffer(), b->hasShadowBuffer());
        ASSERT_EQ(a->getSizeInBytes(), b->getSizeInBytes());
        std::vector<unsigned char> x(a->getSizeInBytes()), y(b->getSizeInBytes());
        a->readData(0, x.size(), x.data());
        b->readData(0, y.size(), y.data());
        EXPECT_EQ(x, y);
    }
}
} // namespace

// The layouts the mesh step makes (positions and normals, texture sets with a tangent frame,
// colours, blend elements) organised for a skinned and for a plain mesh, and layouts left to
// Ogre: two colour sets of the same index, data that starts past its first vertex.
TEST(VertexDataOrganiserTest, LaysDataOutAsOgresOwnReorganising)
{
    EnsureOgreStarted();
    const std::vector<Element> skinned = {{0, Ogre::VET_FLOAT3, Ogre::VES_POSITION, 0},
                                          {0, Ogre::VET_FLOAT3, Ogre::VES_NORMAL, 0},
                                          {3, Ogre::VET_UBYTE4, Ogre::VES_BLEND_INDICES, 0},
                                          {3, Ogre::VET_FLOAT2, Ogre::VES_BLEND_WEIGHTS, 0},
                                          {1, Ogre::VET_FLOAT2, Ogre::VES_TEXTURE_COORDINATES, 0}};
    const std::vector<Element> rich = {{0, Ogre::VET_FLOAT3, Ogre::VES_POSITION, 0},
                                       {0, Ogre::VET_FLOAT3, Ogre::VES_NORMAL, 0},
                                       {1, Ogre::VET_FLOAT2, Ogre::VES_TEXTURE_COORDINATES, 0},
                                       {1, Ogre::VET_FLOAT3, Ogre::VES_TEXTURE_COORDINATES, 1},
                                       {1, Ogre::VET_FLOAT3, Ogre::VES_TANGENT, 0},
                                       {1, Ogre::VET_FLOAT3, Ogre::VES_BINORMAL, 0},
                                       {2, Ogre::VET_COLOUR_ABGR, Ogre::VES_DIFFUSE, 0},
                                       {3, Ogre::VET_UBYTE4, Ogre::VES_BLEND_INDICES, 0},
                                       {3, Ogre::VET_FLOAT4, Ogre::VES_BLEND_WEIGHTS, 0}};
    std::vector<Element> twoColours = rich;
    twoColours.insert(twoColours.begin() + 7, {2, Ogre::VET_COLOUR_ABGR, Ogre::VES_DIFFUSE, 0});
    const struct
    {
        const char* name;
        std::vector<Element> elements;
        bool skeletal;
        size_t vertexStart;
    } cases[] = {{"skinned", skinned, true, 0},           {"skinned, everything", rich, true, 0},
                 {"plain, everything", rich, false, 0},   {"two colour sets", twoColours, true, 0},
                 {"past the first vertex", rich, true, 2}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::unique_ptr<Ogre::VertexData> ours(MakeVertexData(c.elements, 37));
        ours->vertexStart = c.vertexStart;
        ours->vertexCount -= c.vertexStart;
        std::unique_ptr<Ogre::VertexData> ogre(ours->clone(true));
        Ogre::VertexDeclaration* organised = ogre->vertexDeclaration->getAutoOrganisedDeclaration(c.skeletal, false, false);
        ogre->reorganiseBuffers(organised, Ogre::BufferUsageList(organised->getMaxSource() + 1u, Ogre::HardwareBuffer::HBU_STATIC_WRITE_ONLY));
        VertexDataOrganiser::Reorganise(*ours, ours->vertexDeclaration->getAutoOrganisedDeclaration(c.skeletal, false, false));
        ExpectSameData(*ours, *ogre);
    }
}
