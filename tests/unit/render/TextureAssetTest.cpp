/*
 * Feeds encoded image bytes to TextureAsset and checks what it accepts, refuses, logs and
 * registers with Ogre. Small builders produce the input, from complete images to bare headers that
 * merely declare a size. The fixture starts Ogre before each test; assets then go through Make and
 * Load, and Registered looks the result up by its sanitised name. Ogre's texture manager is shared
 * by the whole process, so tests that load successfully also unload.
 */
#include "framework/asset/AssetRefParsing.h"
#include "platform/render/TextureAsset.h"
#include "tests/support/OgreTestSupport.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TestFramework.h"

#include <OgreTextureManager.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

namespace
{
QByteArray FileBytes(const QString& path)
{
    // A file that cannot be opened reports a failure but does not stop the test; the caller then
    // gets empty bytes.
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

// An uncompressed 2x2 true-colour TGA (a format without a signature).
QByteArray TinyTga()
{
    // The 18-byte header starts as zeros, so the fields not set below declare no image ID and no
    // colour map.
    QByteArray tga(18, '\0');
    tga[2] = 2;  // uncompressed true-colour
    tga[12] = 2; // width
    tga[14] = 2; // height
    tga[16] = 24;
    // Four pixels of three bytes each follow the header, giving 30 bytes in total.
    for (int i = 0; i < 4; ++i)
        tga.append("\x10\x20\x30", 3);
    return tga;
}

// An uncompressed 24-bit TGA of the given size with every pixel written.
QByteArray SolidTga(int width, int height)
{
    QByteArray tga = TinyTga().left(18);
    // Sizes are 16-bit with the low byte first: a width of 9000 (0x2328) is stored as 28 23.
    tga[12] = char(width & 0xFF);
    tga[13] = char(width >> 8);
    tga[14] = char(height & 0xFF);
    tga[15] = char(height >> 8);
    return tga + QByteArray(width * height * 3, '\x40');
}

// A run-length TGA of 2x2 pixels in one repeated-pixel packet, cut after `keep` bytes.
QByteArray RunLengthTga(int keep)
{
    QByteArray tga = TinyTga().left(18);
    tga[2] = 10; // run-length true-colour
    // In the packet byte 0x83 the high bit means "repeat" and the low seven bits hold the count
    // minus one, so 3 stands for all four pixels. With one three-byte colour the complete file is
    // 18 + 4 = 22 bytes; keeping 20 cuts the colour after its first byte.
    tga.append("\x83\x10\x20\x30", 4);
    return tga.left(keep);
}

// A real PNG of the given size, written by Qt.
QByteArray Png(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::gray);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The first bytes of a PNG that declares a size: the signature and its IHDR chunk only.
QByteArray PngHeader(quint32 width, quint32 height)
{
    // The explicit length is needed because the literal contains zero bytes. It covers the 8-byte
    // signature, the 4-byte chunk length (13) and the 4-byte chunk type.
    QByteArray png("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
    // PNG stores numbers with the high byte first: 16384 becomes 00 00 40 00.
    for (quint32 value : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8)
            png.append(char((value >> shift) & 0xFF));
    // Bit depth 8 and colour type 2 (RGB), three zero method bytes, then four zero bytes in the
    // place of the chunk's checksum.
    return png + QByteArray("\x08\x02\0\0\0\0\0\0\0", 9);
}

// A JPEG start and a baseline frame header that declares a size, after an APP0 segment.
QByteArray JpegHeader(int width, int height)
{
    // The APP0 segment has length 4, which counts its own two length bytes, so a reader must step
    // over it to find the frame header. That header declares 17 bytes and a precision of 8 bits.
    QByteArray jpeg("\xFF\xD8\xFF\xE0\0\x04\0\0\xFF\xC0\0\x11\x08", 13);
    // A JPEG frame header holds the height before the width, each with the high byte first.
    for (int value : {height, width})
        jpeg.append(char(value >> 8)).append(char(value & 0xFF));
    // These ten bytes fill the frame header up to its declared length: 2 for the length, 1 for the
    // precision, 4 for the size and 10 here make 17.
    return jpeg + QByteArray(10, '\0');
}

// The 54-byte header of a 24-bit BMP that declares a size (rows top-down: negative height).
QByteArray BmpHeader(qint32 width, qint32 height)
{
    QByteArray bmp(54, '\0');
    bmp[0] = 'B';
    bmp[1] = 'M';
    // The info header's own size; with the 14-byte file header before it this gives the 54 bytes.
    bmp[14] = 40;
    for (int i = 0; i < 4; ++i)
    {
        // Low byte first, in two's complement: a height of -20 is stored as EC FF FF FF.
        bmp[18 + i] = char((width >> (8 * i)) & 0xFF);
        bmp[22 + i] = char((height >> (8 * i)) & 0xFF);
    }
    bmp[26] = 1;
    bmp[28] = 24;
    return bmp;
}

// A GIF signature and logical screen that declare a size.
QByteArray GifHeader(int width, int height)
{
    QByteArray gif("GIF89a", 6);
    gif.append(char(width & 0xFF)).append(char(width >> 8)).append(char(height & 0xFF)).append(char(height >> 8));
    // Zero flags declare no global colour table; the other two bytes are the background index and
    // the aspect ratio.
    return gif + QByteArray(3, '\0');
}

bool Load(const AssetPtr& asset, const QByteArray& bytes)
{
    return asset->LoadFromFileData(reinterpret_cast<const u8*>(bytes.constData()), bytes.size());
}

Ogre::TexturePtr Registered(const std::string& name)
{
    // The result is a null pointer when the name is not registered, which the tests use to prove
    // absence.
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

    // Loads bytes that must be refused; the lines logged meanwhile.
    QStringList RefusedLoadLines(const QString& name, const QByteArray& bytes)
    {
        // Cleared before the asset is made, so the returned lines belong to this asset alone.
        framework.Log().Clear();
        AssetPtr asset = Make(name);
        EXPECT_FALSE(Load(asset, bytes));
        EXPECT_FALSE(asset->IsLoaded());
        return framework.Log().Lines();
    }

    TestFramework framework;
};
} // namespace

TEST_F(TextureAssetTest, DecodesImagesAndRegistersThemUnderTheSanitisedName)
{
    // The PNG without a suffix shows that the name need not reveal the format, and the widest
    // image sits exactly on the size limit, which must still be accepted.
    const struct
    {
        const char* name;
        QByteArray bytes;
    } cases[] = {{"local://skin.png", FileBytes(QString(VELQUOR_FIXTURES_DIR) + "/textures/checker.png")},
                 {"http://example.com/maps/skin.tga", TinyTga()},
                 {"local://png-without-suffix", FileBytes(QString(VELQUOR_FIXTURES_DIR) + "/textures/checker.png")},
                 {"local://widest.png", Png(TextureAsset::maxTextureSide, 1)},
                 {"local://complete.tga", SolidTga(64, 64)},
                 {"local://complete-run-length.tga", RunLengthTga(22)}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        AssetPtr asset = Make(c.name);
        ASSERT_TRUE(Load(asset, c.bytes)) << framework.Log().Lines().join("\n").toStdString();
        auto* texture = static_cast<TextureAsset*>(asset.get());
        EXPECT_TRUE(texture->IsLoaded());
        EXPECT_EQ(texture->OgreTextureName(), SanitizeAssetRef(std::string(c.name)));
        EXPECT_EQ(Registered(texture->OgreTextureName()), texture->ogreTexture);
        // Without a render system Ogre cannot load a texture; it is only registered.
        EXPECT_FALSE(texture->ogreTexture->isLoaded());

        // Unloading must also remove the name from Ogre's manager, not just reset the asset's own
        // state.
        asset->Unload();
        EXPECT_FALSE(asset->IsLoaded());
        EXPECT_FALSE(Registered(SanitizeAssetRef(std::string(c.name))));
    }
    // The log is not cleared inside the loop, so this covers every case above.
    EXPECT_TRUE(framework.Log().LinesStartingWith("Error: ").isEmpty());
}

TEST_F(TextureAssetTest, BytesThatAreNoImageFailTheLoadWithAnError)
{
    // Expected errors are compared as prefixes, since the decoder's own reason may follow. The cut
    // PNG keeps 20 bytes, which end right after the width and before the height.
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
        const QStringList errors = RefusedLoadLines(c.name, c.bytes).filter(QRegularExpression("^Error: "));
        ASSERT_EQ(errors.size(), 1);
        EXPECT_TRUE(errors[0].startsWith(c.error)) << errors[0].toStdString();
    }
}

TEST_F(TextureAssetTest, TextureNamedByAMaterialFirstIsTakenOver)
{
    const std::string name = SanitizeAssetRef(std::string("local://early.png"));
    // Creates the texture entry under the sanitised name before the asset exists, as a material
    // that refers to it would.
    Ogre::TexturePtr early = Ogre::static_pointer_cast<Ogre::Texture>(
        Ogre::TextureManager::getSingleton()
            .createOrRetrieve(name, Ogre::ResourceGroupManager::DEFAULT_RESOURCE_GROUP_NAME)
            .first);
    AssetPtr asset = Make("local://early.png");
    ASSERT_TRUE(Load(asset, FileBytes(QString(VELQUOR_FIXTURES_DIR) + "/textures/checker.png")));
    // The asset has to adopt the same object; a second texture would leave earlier holders
    // pointing at one without the image.
    EXPECT_EQ(static_cast<TextureAsset*>(asset.get())->ogreTexture, early);
    asset->Unload();
}

TEST_F(TextureAssetTest, OversizedAndTruncatedImagesAreRefusedBeforeDecoding)
{
    const QString tooLarge = "the image is %1 x %2 pixels; textures larger than 8192 on a side are refused.";
    // The PNG, JPEG, BMP and GIF headers carry no pixels, yet the expected message is about size,
    // so the limit must be checked from the header first. The BMP height of -20 is reported as 20.
    // The cut TGA has 1000 of its 18 + 64 * 64 * 3 = 12306 bytes.
    const struct
    {
        const char* name;
        QByteArray bytes;
        QString reason;
    } cases[] = {
        {"local://huge.png", PngHeader(16384, 16384), tooLarge.arg(16384).arg(16384)},
        {"local://wide.png", Png(8193, 1), tooLarge.arg(8193).arg(1)},
        {"local://tall.jpg", JpegHeader(16, 9000), tooLarge.arg(16).arg(9000)},
        {"local://huge.bmp", BmpHeader(10000, -20), tooLarge.arg(10000).arg(20)},
        {"local://huge.gif", GifHeader(20, 65535), tooLarge.arg(20).arg(65535)},
        {"local://huge.tga", SolidTga(9000, 1), tooLarge.arg(9000).arg(1)},
        {"local://cut.tga", SolidTga(64, 64).left(1000), "the file ends before the 64 x 64 pixels it declares (1000 bytes)."},
        {"local://cut-run-length.tga", RunLengthTga(20),
         "the file ends before the 2 x 2 pixels it declares (20 bytes)."},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Comparing the whole list means the refusal may log this one line and nothing else.
        EXPECT_EQ(RefusedLoadLines(c.name, c.bytes),
                  QStringList{QString("Error: TextureAsset: Cannot decode texture \"%1\": %2").arg(c.name, c.reason)});
        EXPECT_FALSE(Registered(SanitizeAssetRef(std::string(c.name))));
    }
}
