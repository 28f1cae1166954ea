#pragma once

#include <OgreHardwareVertexBuffer.h>
#include <OgreMesh.h>

#include "tests/support/QtPrinters.h"

#include <assimp/Importer.hpp>

#include <QString>
#include <memory>
#include <string>
#include <vector>

struct aiScene;

namespace Ogre
{
class VertexData;
}

// Path of a file in tests/fixtures.
QString FixturePath(const QString& name);

// A model read by Assimp with the importer's own settings; the scene lives as long as this.
class AssimpModel
{
public:
    explicit AssimpModel(const QString& path);
    const aiScene* Scene() const { return scene; }
    aiScene* MutableScene() const { return const_cast<aiScene*>(scene); }

private:
    Assimp::Importer importer;
    const aiScene* scene;
};

// An Ogre resource name not used before in this test program.
std::string UniqueOgreName(const std::string& prefix);

// A new manual mesh under a fresh name.
Ogre::MeshPtr CreateTestMesh();

// The floats of one vertex's element (semantic, index), read back from its buffer.
std::vector<float> ReadVertexFloats(const Ogre::VertexData* data, Ogre::VertexElementSemantic semantic,
                                    unsigned short index, size_t vertex);
// The packed 32-bit value of one vertex's element (for colours).
Ogre::uint32 ReadVertexPacked(const Ogre::VertexData* data, Ogre::VertexElementSemantic semantic, size_t vertex);
// Index of the first vertex at position (x, y, z), or -1.
long FindVertex(const Ogre::VertexData* data, float x, float y, float z);
// All indices of an index buffer, widened.
std::vector<Ogre::uint32> ReadIndices(const Ogre::IndexData* data);

class AssetAPI;

// Registers the "Texture" asset type with the asset system unless a factory for it exists.
void EnsureTextureFactory(AssetAPI* assetApi);
