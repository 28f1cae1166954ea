// Converts the real-world COLLADA files of another project (kept outside this repository)
// when they are present: VELQUOR_CORPUS_DIR, or ../shared/corpus/assimp-collada beside the
// source folder.
#include "framework/asset/AssetAPI.h"
#include "platform/asset/AssetCache.h"
#include "platform/render/OgreRenderingModule.h"
#include "tests/support/OgreTestSupport.h"
#include "tests/support/TestFramework.h"
#include "tests/unit/importer/ModelTestSupport.h"

#include <OgreMeshManager.h>
#include <OgreMeshSerializer.h>
#include <OgreSubMesh.h>
#include <OgreVertexIndexData.h>

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace
{
// Writes the mesh with Ogre's serializer and reads it back into a new mesh.
Ogre::MeshPtr RoundTrip(const Ogre::MeshPtr& mesh, const QString& file)
{
    Ogre::MeshSerializer serializer;
    serializer.exportMesh(mesh.get(), file.toStdString());
    QFile input(file);
    EXPECT_TRUE(input.open(QIODevice::ReadOnly));
    QByteArray bytes = input.readAll();
    // The stream wraps the array without copying or freeing it (false) and is read-only (true), so
    // bytes has to outlive the import below.
    Ogre::DataStreamPtr stream(new Ogre::MemoryDataStream(bytes.data(), bytes.size(), false, true));
    // importMesh fills a mesh that already exists, so an empty one is made first.
    Ogre::MeshPtr copy = CreateTestMesh();
    serializer.importMesh(stream, copy.get());
    return copy;
}

// Compares counts, index values and the skeleton name. Vertex values are not compared, so a change
// to them alone would go unnoticed here.
void ExpectSameGeometry(const Ogre::MeshPtr& original, const Ogre::MeshPtr& copy)
{
    // The loop indexes both meshes by the original's count, so a difference has to end the
    // comparison first. This leaves only this function; the calling test goes on.
    ASSERT_EQ(copy->getNumSubMeshes(), original->getNumSubMeshes());
    for (unsigned short i = 0; i < original->getNumSubMeshes(); ++i)
    {
        SCOPED_TRACE(i);
        const Ogre::SubMesh* a = original->getSubMesh(i);
        const Ogre::SubMesh* b = copy->getSubMesh(i);
        EXPECT_EQ(b->vertexData->vertexCount, a->vertexData->vertexCount);
        EXPECT_EQ(b->indexData->indexCount, a->indexData->indexCount);
        EXPECT_EQ(b->vertexData->vertexDeclaration->getElementCount(),
                  a->vertexData->vertexDeclaration->getElementCount());
        EXPECT_EQ(b->getBoneAssignments().size(), a->getBoneAssignments().size());
        if (a->indexData->indexCount > 0)
        {
            EXPECT_EQ(ReadIndices(b->indexData), ReadIndices(a->indexData));
        }
    }
    EXPECT_EQ(copy->getSkeletonName(), original->getSkeletonName());
}
} // namespace

using CorpusTest = ConversionTest;

// Assimp's own reading decides what is expected of each file: a refused one must fail with the
// right log lines, a readable one must convert and survive Ogre's mesh format.
TEST_F(CorpusTest, EveryFileAssimpReadsConverts)
{
    const QString directory = CorpusDirectory();
    const QStringList models = CorpusModels(directory);
    if (models.isEmpty())
        GTEST_SKIP() << "no corpus at " << directory.toStdString();

    for (const QString& name : models)
    {
        SCOPED_TRACE(name.toStdString());
        const QString path = directory + "/" + name;
        const bool readable = AssimpModel(path, false).Scene() != nullptr;
        // Cleared for each model, so that the errors counted below belong to this file alone.
        framework.Log().Clear();
        ImportRun run(framework->Asset());

        const bool converted = run.FromFile(path);

        if (!readable)
        {
            EXPECT_FALSE(converted);
            EXPECT_EQ(run.importDone, 0);
            const QStringList errors = framework.Log().LinesStartingWith("Error: [VelquorVadaRuravIzizod]: ");
            // The disk copy holds the bytes just refused, so it is not read again.
            ASSERT_EQ(errors.size(), 2);
            EXPECT_EQ(errors[0], "Error: [VelquorVadaRuravIzizod]: Failed to import " + path + " from memory.");
            // Only the beginning is fixed, because the rest gives the reason for the refusal,
            // which differs from file to file.
            EXPECT_TRUE(errors[1].startsWith("Error: [VelquorVadaRuravIzizod]: Import error: "));
            EXPECT_TRUE(framework.Log().Contains("[VelquorVadaRuravIzizod]: Not reading " + path +
                                                 " again: it holds the bytes just refused."));
            // A refused file has no mesh to compare, but the rest of the corpus is still run.
            continue;
        }
        // A readable file that does not convert ends the whole test, so the models after it are
        // not tried.
        ASSERT_TRUE(converted);
        EXPECT_EQ(run.importDone, 1); // local textures settle during the import
        ASSERT_TRUE(run.Mesh());
        EXPECT_GT(run.Mesh()->getNumSubMeshes(), 0u);
        ExpectSameGeometry(run.Mesh(), RoundTrip(run.Mesh(), scratch.filePath(name + ".mesh")));
    }
    // Looked at once after the whole corpus, so a file left behind by any conversion, refused ones
    // included, fails the test. Only files directly in the directory are listed, not those in
    // subfolders.
    EXPECT_TRUE(QDir(scratch.filePath("cache")).entryList(QDir::Files).isEmpty());
}
