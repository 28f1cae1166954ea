#pragma once

#include "framework/asset/IAsset.h"

#include <OgreTexture.h>

#include <string>

// An asset of type "Texture": an image (PNG, JPEG, TGA and whatever else Ogre's image codec
// reads) registered as an Ogre texture under the sanitised asset name, which is the name
// materials give their texture units. Without a render system the texture is registered
// but not loaded: Ogre 1.12's offline texture manager (DefaultTextureManager) makes textures
// without pixel buffers, into which Texture::loadImage would write. The image is decoded all
// the same, so a file that is not an image fails its load.
class TextureAsset : public IAsset
{
    Q_OBJECT

public:
    // The largest width and height accepted, checked from the header before decoding.
    static constexpr u32 maxTextureSide = 8192;

    // The suffix of an image format told by the bytes' signature ("png", "jpg", "bmp", "gif"),
    // or empty for bytes of none of them.
    static std::string SignatureSuffix(const u8* data, size_t numBytes);

    // An empty asset (normally made by its factory).
    TextureAsset(AssetAPI* owner, const QString& type, const QString& name);
    ~TextureAsset() override;

    // The Ogre name of the texture: the asset name passed through SanitizeAssetRef.
    std::string OgreTextureName() const;

    bool IsLoaded() const override { return bool(ogreTexture); }

    // The registered Ogre texture; null while the asset is not loaded.
    Ogre::TexturePtr ogreTexture;

protected:
    // Decodes the image and registers (with a render system also loads) the texture; false
    // with an error when the bytes are not an image Ogre can decode, when the image is larger
    // than maxTextureSide on a side, or when its file ends before the pixels it declares.
    bool DeserializeFromData(const u8* data, size_t numBytes) override;
    // Removes the texture from Ogre's texture manager, unless another asset has taken the name.
    void DoUnload() override;

private:
    // The texture under OgreTextureName(), registered (taken over if a material named it
    // first) and, with a render system, loaded from image. Throws Ogre's exceptions.
    Ogre::TexturePtr RegisterTexture(const Ogre::Image& image);
};
