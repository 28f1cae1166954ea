// Feeds arbitrary bytes to the importer as a glTF model in memory, a binary one when they begin
// with its magic: the guard, the rewrite for Assimp, Assimp's read through the importer's own
// file system, the checks after it and the conversion. Seeds: fuzz/corpus/fuzz_gltf_guard.
#include "fuzz/ImportFuzzing.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const bool binary = size >= 4 && std::memcmp(data, "glTF", 4) == 0;
    return FuzzImport(data, size, binary ? "fuzz.glb" : "fuzz.gltf");
}
