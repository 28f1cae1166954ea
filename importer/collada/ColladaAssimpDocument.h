#pragma once

#include "importer/collada/ColladaMorphs.h"

#include <cstddef>
#include <string>

// The document Assimp reads of a COLLADA file: the file's bytes with their weight lists mended
// (ColladaReadingMends), and without their morph controllers when they have any, which are read
// into the morphs given (ColladaMorphReader). The conversion and the deformation check both read
// this document, so that they see the same scene.
class ColladaAssimpDocument
{
public:
    // Mends the bytes and reads their morphs into morphs (replacing what it held). Data() may be
    // the bytes themselves or morphs.readable: both must outlive the document's use of them.
    ColladaAssimpDocument(const char* bytes, size_t size, ColladaMorphs& morphs);
    ColladaAssimpDocument(const ColladaAssimpDocument&) = delete;
    ColladaAssimpDocument& operator=(const ColladaAssimpDocument&) = delete;

    // The document's bytes.
    const char* Data() const { return data; }
    size_t Size() const { return size; }
    // Whether the document differs from the file's bytes (a mend, or morphs taken out).
    bool Edited() const { return data != bytes; }

private:
    const char* bytes;   // the file's
    std::string mended;  // the bytes mended; empty when they need no mend
    const char* data;
    size_t size;
};
