#pragma once

#include "importer/gltf/GltfExternalFiles.h"

#include <assimp/IOSystem.hpp>

// What Assimp may open while it reads a glTF model from memory: exactly the files fetched for
// it (its external buffers), under the names it asks for. Any other name is refused, so Assimp
// never opens a file of the disk itself.
class GltfIOSystem : public Assimp::IOSystem
{
public:
    // The bytes must outlive the read.
    explicit GltfIOSystem(const GltfExternalFiles::Fetched& files);

    bool Exists(const char* file) const override;
    char getOsSeparator() const override { return '/'; }
    // A stream over the fetched bytes of file; null for any name not fetched.
    Assimp::IOStream* Open(const char* file, const char* mode = "rb") override;
    void Close(Assimp::IOStream* stream) override;

private:
    const GltfExternalFiles::Fetched& files;
};
