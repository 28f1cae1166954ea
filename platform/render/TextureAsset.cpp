#include "platform/render/TextureAsset.h"

#include "platform/render/ImageHeader.h"
#include "platform/render/OgreAssetSupport.h"

#include <OgreException.h>
#include <OgreImage.h>
#include <OgreResourceGroupManager.h>
#include <OgreRoot.h>
#include <OgreTextureManager.h>

#include <QFileInfo>

#include <cstring>

namespace
{
// Ogre's image codec cannot tell a format from the bytes: the codec type comes from the
// signature of the well-known formats, else from the name's suffix, else TGA (which has no
// signature).
std::string ImageType(const u8* data, size_t numBytes, const QString& name)
{
    const std::string signature = TextureAsset::SignatureSuffix(data, numBytes);
    if (!signature.empty())
        return signature;
    const QString suffix = QFileInfo(name).suffix().toLower();
    return suffix.isEmpty() ? "tga" : suffix.toStdString();
}

// Why an image of this size is refused, or an empty text. Decoding a huge image takes
// width x height x 4 bytes whatever the file's size (a small PNG can declare gigabytes).
QString SizeRefusal(u32 width, u32 height)
{
    if (width <= TextureAsset::maxTextureSide && height <= TextureAsset::maxTextureSide)
        return QString();
    return QString("the image is %1 x %2 pixels; textures larger than %3 on a side are refused.")
        .arg(width)
        .arg(height)
        .arg(TextureAsset::maxTextureSide);
}

// Why the header alone refuses the image, or an empty text.
QString HeaderRefusal(const ImageHeader& header, size_t numBytes)
{
    if (!header.Known())
        return QString();
    if (header.Truncated())
        return QString("the file ends before the %1 x %2 pixels it declares (%3 bytes).")
            .arg(header.Width())
            .arg(header.Height())
            .arg(numBytes);
    return SizeRefusal(header.Width(), header.Height());
}
} // namespace

std::string TextureAsset::SignatureSuffix(const u8* data, size_t numBytes)
{
    const struct
    {
        const char* signature;
        size_t length;
        const char* type;
    } signatures[] = {{"\x89PNG", 4, "png"}, {"\xFF\xD8\xFF", 3, "jpg"}, {"BM", 2, "bmp"}, {"GIF8", 4, "gif"}};
    for (const auto& s : signatures)
        if (data && numBytes >= s.length && std::memcmp(data, s.signature, s.length) == 0)
            return s.type;
    return std::string();
}

TextureAsset::TextureAsset(AssetAPI* owner, const QString& type, const QString& name) :
    IAsset(owner, type, name)
{
}

TextureAsset::~TextureAsset() = default;

std::string TextureAsset::OgreTextureName() const
{
    return OgreAssetSupport::ResourceName(*this);
}

bool TextureAsset::DeserializeFromData(const u8* data, size_t numBytes)
{
    if (!data || numBytes == 0)
    {
        OgreAssetSupport::LogFailure("TextureAsset", "load texture", *this, "no data.");
        return false;
    }
    const std::string type = ImageType(data, numBytes, Name());
    QString refusal = HeaderRefusal(ImageHeader::Read(data, numBytes, type), numBytes);
    try
    {
        Ogre::Image image;
        if (refusal.isEmpty())
        {
            image.load(OgreAssetSupport::ReadOnlyStream(data, numBytes), type);
            // Formats without a header reader are measured once decoded.
            refusal = SizeRefusal(image.getWidth(), image.getHeight());
        }
        if (!refusal.isEmpty())
        {
            OgreAssetSupport::LogFailure("TextureAsset", "decode texture", *this, refusal);
            return false;
        }
        ogreTexture = RegisterTexture(image);
        return true;
    }
    catch (const Ogre::Exception& e)
    {
        OgreAssetSupport::LogFailure("TextureAsset", "decode texture", *this, OgreAssetSupport::Reason(e));
        return false;
    }
}

Ogre::TexturePtr TextureAsset::RegisterTexture(const Ogre::Image& image)
{
    // A material that names the texture before it arrives has registered it already.
    Ogre::TexturePtr texture = Ogre::static_pointer_cast<Ogre::Texture>(
        Ogre::TextureManager::getSingleton()
            .createOrRetrieve(OgreTextureName(), Ogre::ResourceGroupManager::DEFAULT_RESOURCE_GROUP_NAME)
            .first);
    if (Ogre::Root::getSingleton().getRenderSystem())
    {
        texture->unload();
        texture->loadImage(image);
    }
    return texture;
}

void TextureAsset::DoUnload()
{
    OgreAssetSupport::Release(Ogre::TextureManager::getSingleton(), ogreTexture);
    ogreTexture.reset();
}
