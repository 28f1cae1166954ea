#include "platform/render/TextureAsset.h"

#include "framework/asset/AssetRefParsing.h"
#include "framework/diagnostics/LoggingFunctions.h"

#include <OgreDataStream.h>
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
    return SanitizeAssetRef(Name().toStdString());
}

bool TextureAsset::DeserializeFromData(const u8* data, size_t numBytes)
{
    if (!data || numBytes == 0)
    {
        LogError("TextureAsset: Cannot load texture \"" + Name() + "\": no data.");
        return false;
    }
    Ogre::Image image;
    try
    {
        // The stream only reads the caller's bytes; it neither copies nor frees them.
        Ogre::DataStreamPtr stream(new Ogre::MemoryDataStream(const_cast<u8*>(data), numBytes, false, true));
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
        LogError("TextureAsset: Cannot decode texture \"" + Name() + "\": " + QString::fromStdString(e.getDescription()));
        return false;
    }
}

void TextureAsset::DoUnload()
{
    if (!ogreTexture)
        return;
    Ogre::TextureManager& manager = Ogre::TextureManager::getSingleton();
    if (manager.getByName(OgreTextureName(), ogreTexture->getGroup()) == ogreTexture)
        manager.remove(ogreTexture);
    ogreTexture.reset();
}
