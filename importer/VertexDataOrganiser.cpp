/*
 * Moves vertex data into fresh buffers laid out by another declaration. Reorganise first asks
 * CanCopy, which only reads; on false Ogre does the work, otherwise the bound buffers are locked,
 * the new ones filled one element at a time, and only then are the old binding and declaration
 * replaced. CanCopy's checks let the copying use its look-ups without testing them again.
 */
#include "importer/VertexDataOrganiser.h"

#include <OgreHardwareBufferManager.h>

#include <cstring>
#include <map>

namespace
{
const Ogre::HardwareBuffer::Usage organisedUsage = Ogre::HardwareBuffer::HBU_STATIC_WRITE_ONLY;

// The elements of the declaration's meaning (semantic and index).
size_t CountOfMeaning(const Ogre::VertexDeclaration& declaration, const Ogre::VertexElement& element)
{
    size_t count = 0;
    // An element taken from this same declaration counts itself, so 1 means unique there; 0 means
    // no match.
    for (const Ogre::VertexElement& other : declaration.getElements())
        count += other.getSemantic() == element.getSemantic() && other.getIndex() == element.getIndex();
    return count;
}

// Inlined where the size is a constant, so that each copy becomes plain moves.
inline __attribute__((always_inline)) void CopyValues(const unsigned char* from, size_t fromStride, unsigned char* to,
                                                      size_t toStride, size_t size, size_t count)
{
    for (size_t v = 0; v < count; ++v, from += fromStride, to += toStride)
        std::memcpy(to, from, size);
}
} // namespace

void VertexDataOrganiser::Reorganise(Ogre::VertexData& data, Ogre::VertexDeclaration* newDeclaration)
{
    if (!CanCopy(data, *newDeclaration))
    {
        // One usage entry per source: a highest source of 2 gives three entries.
        data.reorganiseBuffers(newDeclaration, Ogre::BufferUsageList(newDeclaration->getMaxSource() + 1u, organisedUsage));
        return;
    }
    Ogre::HardwareBufferManager& manager = Ogre::HardwareBufferManager::getSingleton();
    const Ogre::VertexDeclaration& old = *data.vertexDeclaration;
    // Each bound buffer is locked once, before the loop, because elements of several new sources
    // may read from the same old one.
    std::map<unsigned short, const unsigned char*> oldBytes;
    for (const auto& entry : data.vertexBufferBinding->getBindings())
        oldBytes[entry.first] = static_cast<const unsigned char*>(entry.second->lock(Ogre::HardwareBuffer::HBL_READ_ONLY));

    // Built apart from the old binding, which the loop below still needs for buffers and strides.
    Ogre::VertexBufferBinding* binding = manager.createVertexBufferBinding();
    for (unsigned short source = 0; source <= newDeclaration->getMaxSource(); ++source)
    {
        auto buffer = manager.createVertexBuffer(newDeclaration->getVertexSize(source), data.vertexCount, organisedUsage);
        auto* to = static_cast<unsigned char*>(buffer->lock(Ogre::HardwareBuffer::HBL_DISCARD));
        for (const Ogre::VertexElement& element : newDeclaration->findElementsBySource(source))
        {
            const Ogre::VertexElement* from = old.findElementBySemantic(element.getSemantic(), element.getIndex());
            // For example, an 8-byte UV at offset 24 of a 32-byte vertex, moved to a source of its
            // own, is read from byte 24 in steps of 32 and written from byte 0 in steps of 8.
            CopyElement(oldBytes[from->getSource()] + from->getOffset(),
                        data.vertexBufferBinding->getBuffer(from->getSource())->getVertexSize(), to + element.getOffset(),
                        buffer->getVertexSize(), element.getSize(), data.vertexCount);
        }
        buffer->unlock();
        binding->setBinding(source, buffer);
    }
    // The pointers in oldBytes hold only while the buffers are locked, so this waits until the
    // last source is filled.
    for (const auto& entry : data.vertexBufferBinding->getBindings())
        entry.second->unlock();
    manager.destroyVertexBufferBinding(data.vertexBufferBinding);
    // The reference old dangles from here on.
    manager.destroyVertexDeclaration(data.vertexDeclaration);
    data.vertexBufferBinding = binding;
    data.vertexDeclaration = newDeclaration;
}

bool VertexDataOrganiser::CanCopy(const Ogre::VertexData& data, const Ogre::VertexDeclaration& newDeclaration)
{
    const Ogre::VertexDeclaration& old = *data.vertexDeclaration;
    if (data.vertexStart != 0 || newDeclaration.getElementCount() == 0)
        return false;
    // Sources 0 and 2 without a 1 fail here, as the copy makes a buffer for every number up to the
    // highest.
    for (unsigned short source = 0; source <= newDeclaration.getMaxSource(); ++source)
        if (newDeclaration.getVertexSize(source) == 0)
            return false;
    for (const Ogre::VertexElement& element : newDeclaration.getElements())
    {
        const Ogre::VertexElement* from = old.findElementBySemantic(element.getSemantic(), element.getIndex());
        // The order matters: from is tested before its use, and the binding before its buffer is
        // fetched.
        if (!from || from->getSize() != element.getSize() || CountOfMeaning(old, element) != 1 ||
            CountOfMeaning(newDeclaration, element) != 1 || !data.vertexBufferBinding->isBufferBound(from->getSource()) ||
            data.vertexBufferBinding->getBuffer(from->getSource())->getNumVertices() < data.vertexCount)
            return false;
    }
    return true;
}

void VertexDataOrganiser::CopyElement(const unsigned char* from, size_t fromStride, unsigned char* to, size_t toStride,
                                      size_t size, size_t count)
{
    // The listed sizes pass a constant, so the inlined memcpy has a fixed length; other sizes take
    // the same loop with a run-time length.
    switch (size)
    {
    case 4:
        return CopyValues(from, fromStride, to, toStride, 4, count);
    case 8:
        return CopyValues(from, fromStride, to, toStride, 8, count);
    case 12:
        return CopyValues(from, fromStride, to, toStride, 12, count);
    case 16:
        return CopyValues(from, fromStride, to, toStride, 16, count);
    default:
        return CopyValues(from, fromStride, to, toStride, size, count);
    }
}
