#include "platform/render/TextureAsset.h"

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
    const struct
    {
        const char* signature;
        size_t length;
        const char* type;
    } signatures[] = {{"\x89PNG", 4, "png"}, {"\xFF\xD8\xFF", 3, "jpg"}, {"BM", 2, "bmp"}, {"GIF8", 4, "gif"}};
    for (const auto& s : signatures)
        if (numBytes >= s.length && std::memcmp(data, s.signature, s.length) == 0)
            return s.type;
    const QString suffix = QFileInfo(name).suffix().toLower();
    return suffix.isEmpty() ? "tga" : suffix.toStdString();
}
} // namespace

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
    Ogre::Image image;
    try
    {
        Ogre::DataStreamPtr stream = OgreAssetSupport::ReadOnlyStream(data, numBytes);
        image.load(stream, ImageType(data, numBytes, Name()));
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
        ogreTexture = texture;
        return true;
    }
    catch (const Ogre::Exception& e)
    {
        OgreAssetSupport::LogFailure("TextureAsset", "decode texture", *this, OgreAssetSupport::Reason(e));
        return false;
    }
}

void TextureAsset::DoUnload()
{
    OgreAssetSupport::Release(Ogre::TextureManager::getSingleton(), ogreTexture);
    ogreTexture.reset();
}
