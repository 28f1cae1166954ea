#include "framework/asset/AssetRefParsing.h"
#include "platform/render/TextureAsset.h"
#include "tests/support/OgreTestSupport.h"
#include "tests/support/TestFramework.h"

#include <OgreTextureManager.h>

#include <QFile>
#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

namespace
{
QByteArray FileBytes(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

// An uncompressed 2x2 true-colour TGA (a format without a signature).
QByteArray TinyTga()
{
    QByteArray tga(18, '\0');
    tga[2] = 2;  // uncompressed true-colour
    tga[12] = 2; // width
    tga[14] = 2; // height
    tga[16] = 24;
    for (int i = 0; i < 4; ++i)
        tga.append("\x10\x20\x30", 3);
    return tga;
}

bool Load(const AssetPtr& asset, const QByteArray& bytes)
{
    return asset->LoadFromFileData(reinterpret_cast<const u8*>(bytes.constData()), bytes.size());
}

Ogre::TexturePtr Registered(const std::string& name)
{
    return Ogre::TextureManager::getSingleton().getByName(name, Ogre::ResourceGroupManager::DEFAULT_RESOURCE_GROUP_NAME);
}

class TextureAssetTest : public ::testing::Test
{
protected:
    void SetUp() override { EnsureOgreStarted(); }

    AssetPtr Make(const QString& name)
    {
        return boost::make_shared<TextureAsset>(framework->Asset(), "Texture", name);
    }

    TestFramework framework;
};
} // namespace

TEST_F(TextureAssetTest, DecodesImagesAndRegistersThemUnderTheSanitisedName)
{
    const struct
    {
        const char* name;
        QByteArray bytes;
    } cases[] = {{"local://skin.png", FileBytes(QString(VELQUOR_FIXTURES_DIR) + "/textures/checker.png")},
                 {"http://example.com/maps/skin.tga", TinyTga()},
                 {"local://png-without-suffix", FileBytes(QString(VELQUOR_FIXTURES_DIR) + "/textures/checker.png")}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        AssetPtr asset = Make(c.name);
        ASSERT_TRUE(Load(asset, c.bytes));
        auto* texture = static_cast<TextureAsset*>(asset.get());
        EXPECT_TRUE(texture->IsLoaded());
        EXPECT_EQ(texture->OgreTextureName(), SanitizeAssetRef(std::string(c.name)));
        EXPECT_EQ(Registered(texture->OgreTextureName()), texture->ogreTexture);
        // Without a render system Ogre cannot load a texture; it is only registered.
        EXPECT_FALSE(texture->ogreTexture->isLoaded());

        asset->Unload();
        EXPECT_FALSE(asset->IsLoaded());
        EXPECT_FALSE(Registered(SanitizeAssetRef(std::string(c.name))));
    }
    EXPECT_TRUE(framework.Log().LinesStartingWith("Error: ").isEmpty());
}

TEST_F(TextureAssetTest, BytesThatAreNoImageFailTheLoadWithAnError)
{
    const struct
    {
        const char* name;
        QByteArray bytes;
        const char* error;
    } cases[] = {{"local://empty.png", QByteArray(), "Error: TextureAsset: Cannot load texture \"local://empty.png\": no data."},
                 {"local://text.png", "just some words", "Error: TextureAsset: Cannot decode texture \"local://text.png\": "},
                 {"local://cut.png", FileBytes(QString(VELQUOR_FIXTURES_DIR) + "/textures/checker.png").left(20),
                  "Error: TextureAsset: Cannot decode texture \"local://cut.png\": "}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        framework.Log().Clear();
        AssetPtr asset = Make(c.name);
        EXPECT_FALSE(Load(asset, c.bytes));
        EXPECT_FALSE(asset->IsLoaded());
        const QStringList errors = framework.Log().LinesStartingWith("Error: ");
        ASSERT_EQ(errors.size(), 1);
        EXPECT_TRUE(errors[0].startsWith(c.error)) << errors[0].toStdString();
    }
}

TEST_F(TextureAssetTest, TextureNamedByAMaterialFirstIsTakenOver)
{
    const std::string name = SanitizeAssetRef(std::string("local://early.png"));
    Ogre::TexturePtr early = Ogre::static_pointer_cast<Ogre::Texture>(
        Ogre::TextureManager::getSingleton()
            .createOrRetrieve(name, Ogre::ResourceGroupManager::DEFAULT_RESOURCE_GROUP_NAME)
            .first);
    AssetPtr asset = Make("local://early.png");
    ASSERT_TRUE(Load(asset, FileBytes(QString(VELQUOR_FIXTURES_DIR) + "/textures/checker.png")));
    EXPECT_EQ(static_cast<TextureAsset*>(asset.get())->ogreTexture, early);
    asset->Unload();
}
