#pragma once

#include <OgreVertexIndexData.h>

// Lays a submesh's vertex data out anew, as Ogre 1.12's VertexData::reorganiseBuffers does with
// static write-only buffers: a buffer per source of the new declaration, each element's values
// copied from the element of the same meaning, and the new declaration and binding in place of
// the old. It copies element by element in tight loops, where Ogre spends a copy call and a
// look-up per element of every vertex (a few percent of a large avatar's conversion). A
// declaration it could not repeat Ogre's copying for exactly (an element without a match, or
// two of the same meaning) is left to Ogre.
class VertexDataOrganiser
{
public:
    // Takes ownership of newDeclaration.
    static void Reorganise(Ogre::VertexData& data, Ogre::VertexDeclaration* newDeclaration);

private:
    // True when the data starts at its first vertex, every source of newDeclaration holds
    // elements, and each of its elements has exactly one element of the same meaning (semantic
    // and index) and size in the old declaration, bound to a buffer that holds every vertex.
    static bool CanCopy(const Ogre::VertexData& data, const Ogre::VertexDeclaration& newDeclaration);
    // Copies count values of size bytes from one strided array into another.
    static void CopyElement(const unsigned char* from, size_t fromStride, unsigned char* to, size_t toStride,
                            size_t size, size_t count);
};
