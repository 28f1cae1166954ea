#pragma once

#include <cstddef>
#include <string>

// Mends what Assimp 5.2.5's COLLADA reader misreads in files that other readers take, before
// it reads them: a skin's weight counts and pairs (<vcount> and <v> inside <vertex_weights>) whose text
//   begins with a blank: ColladaParser::ReadControllerWeights hands it to strtoul10 without
//   skipping blanks, which reads a number 0 at a blank without stepping over it, so every later
//   number lands one place late, a weight index is read as a joint index, and one beyond the
//   joints writes outside the loader's lists (a crash; https://github.com/assimp/assimp/issues/4877,
//   fixed by assimp#4878 in 5.3.0). Exporters often begin those texts with a line break.
// The blanks change places with the first number, so that the document keeps its length, its
// offsets and its lines (messages about it name the file's lines).
class ColladaReadingMends
{
public:
    // True, with out the document so mended, when it needed a mend; false (out untouched) when not.
    static bool Mend(const char* data, size_t size, std::string& out);
};
