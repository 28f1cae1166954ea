#pragma once

#include <cstddef>
#include <string>

// Makes a skin's weight counts and pairs readable for Assimp 5.2.5, whose reader of <vcount>
// and <v> (inside <vertex_weights>) takes a number 0 at a blank without stepping over it:
// every later number then lands one place late, a weight index is read as a joint index, and
// one beyond the joints writes outside Assimp's lists (a crash). Exporters often begin those
// texts with a line break. The blanks that begin such a text are moved behind its first number,
// so that the document keeps its length, its offsets and its lines.
class ColladaWeightLists
{
public:
    // True, with out the document so mended, when a weight list of the document begins with a
    // blank; false (out untouched) when none does.
    static bool Mend(const char* data, size_t size, std::string& out);
};
