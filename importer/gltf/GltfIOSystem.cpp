/*
 * Serves Assimp's file requests from a map of bytes already fetched: Open wraps an entry in a
 * stream and Close deletes it. The map is held by reference, so it must outlive this object.
 */
#include "importer/gltf/GltfIOSystem.h"

#include <assimp/MemoryIOWrapper.h>

#include <cstring>

GltfIOSystem::GltfIOSystem(const GltfExternalFiles::Fetched& files) : files(files)
{
}

bool GltfIOSystem::Exists(const char* file) const
{
    return files.contains(QString::fromUtf8(file));
}

Assimp::IOStream* GltfIOSystem::Open(const char* file, const char* mode)
{
    // Reading only: nothing of a conversion is written through Assimp.
    const auto found = files.find(QString::fromUtf8(file));
    if (found == files.end() || !mode || std::strchr(mode, 'w') || std::strchr(mode, 'a'))
        return nullptr;
    // The false leaves the bytes with files: deleting the stream frees none of them.
    return new Assimp::MemoryIOStream(reinterpret_cast<const uint8_t*>(found->constData()),
                                      static_cast<size_t>(found->size()), false);
}

void GltfIOSystem::Close(Assimp::IOStream* stream)
{
    delete stream;
}
