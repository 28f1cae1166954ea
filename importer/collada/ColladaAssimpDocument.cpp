#include "importer/collada/ColladaAssimpDocument.h"

#include "importer/collada/ColladaMorphReader.h"
#include "importer/collada/ColladaReadingMends.h"

ColladaAssimpDocument::ColladaAssimpDocument(const char* fileBytes, size_t fileSize, ColladaMorphs& morphs) :
    bytes(fileBytes),
    data(fileBytes),
    size(fileSize)
{
    if (ColladaReadingMends::Mend(bytes, size, mended))
    {
        data = mended.data();
        size = mended.size();
    }
    // Read from the mended document: their readable document is the one Assimp reads.
    morphs = ColladaMorphReader::Read(data, size);
    if (!morphs.Empty())
    {
        data = morphs.readable.data();
        size = morphs.readable.size();
        // Assimp reads the morph reader's document: the mended one is not kept beside it.
        std::string().swap(mended);
    }
}
