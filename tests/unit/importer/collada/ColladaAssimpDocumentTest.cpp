// The document Assimp reads of a COLLADA file, which the conversion and the check share.
#include "importer/collada/ColladaAssimpDocument.h"
#include "importer/collada/ColladaReadingMends.h"
#include "tests/unit/importer/ModelTestSupport.h"

#include <QFile>
#include <gtest/gtest.h>

#include <string>

namespace
{
std::string FixtureText(const QString& name)
{
    QFile file(FixturePath(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    return file.readAll().toStdString();
}

// The text with its weight counts led by a line break, which Assimp misreads.
std::string BlankLedCounts(std::string text)
{
    const std::string counts = "<vcount>1 1 2 2";
    const size_t at = text.find(counts);
    EXPECT_NE(at, std::string::npos);
    return at == std::string::npos ? text : text.insert(at + counts.find('1'), "\n");
}
} // namespace

TEST(ColladaAssimpDocument, HandsAssimpTheFileMendedAndWithoutItsMorphs)
{
    const std::string skin = FixtureText("skinned_two_bones.dae");
    const std::string morph = FixtureText("morph_chain.dae");
    // Which bytes Assimp is handed: the file's own, their mended copy, or the morphs' document.
    enum class Picked
    {
        File,
        Mended,
        WithoutMorphs
    };
    const struct
    {
        const char* name;
        std::string text;
        Picked picked;
    } cases[] = {
        {"a skin as it is", skin, Picked::File},
        {"a skin whose counts begin with a blank", BlankLedCounts(skin), Picked::Mended},
        {"morphs", morph, Picked::WithoutMorphs},
        {"morphs beside counts that begin with a blank", BlankLedCounts(morph), Picked::WithoutMorphs},
        {"no bytes", std::string(), Picked::File},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ColladaMorphs morphs;
        morphs.warnings << "left from before";
        const ColladaAssimpDocument document(c.text.data(), c.text.size(), morphs);
        EXPECT_EQ(document.Edited(), c.picked != Picked::File);
        EXPECT_EQ(morphs.Empty(), c.picked != Picked::WithoutMorphs);
        EXPECT_TRUE(morphs.warnings.isEmpty());
        const std::string read(document.Data(), document.Size());
        std::string mended;
        switch (c.picked)
        {
        case Picked::File:
            EXPECT_EQ(document.Data(), c.text.data());
            EXPECT_EQ(document.Size(), c.text.size());
            break;
        case Picked::Mended:
            ASSERT_TRUE(ColladaReadingMends::Mend(c.text.data(), c.text.size(), mended));
            EXPECT_EQ(read, mended);
            break;
        case Picked::WithoutMorphs:
            EXPECT_EQ(document.Data(), morphs.readable.data());
            break;
        }
        // A mend is kept in the document without the morphs too.
        EXPECT_EQ(read.find("<vcount>\n"), std::string::npos);
    }
}
