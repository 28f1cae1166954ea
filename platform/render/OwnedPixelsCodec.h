#pragma once

#include <OgreImageCodec.h>
#include <OgreRoot.h>

// An image codec in front of one of Ogre 1.12's STBI codecs that hands its pixels over in
// memory from Ogre's allocator. STBIImageCodec::decode returns stb_image's malloc'ed pixels in
// a MemoryDataStream that frees them on close, and Ogre::Image frees what it takes over, both
// with OGRE_FREE (delete[]): a mismatch in every decoded texture, Ogre's own texture loading
// included.
class OwnedPixelsCodec : public Ogre::ImageCodec
{
public:
    // Loads Ogre's STBI codec plug-in into root and puts a codec of this class in front of each
    // of its codecs (the plug-in has no header; its codecs are known by their class name); throws
    // what Ogre throws. The codecs live until the process ends; unloading the plug-in
    // unregisters them.
    static void LoadStbiCodecs(Ogre::Root& root);

    // In front of inner, which stays the plug-in's.
    explicit OwnedPixelsCodec(Ogre::Codec* inner);

    // The inner codec's type and signature check.
    Ogre::String getType() const override;
    Ogre::String magicNumberToFileExt(const char* magicNumberPtr, size_t maxbytes) const override;

    // The inner codec's pixels, copied into memory from Ogre's allocator; the inner buffer is
    // freed with free(), as stb_image allocated it.
    DecodeResult decode(const Ogre::DataStreamPtr& input) const override;
    // Encoding goes to the inner codec unchanged.
    Ogre::DataStreamPtr encode(const Ogre::MemoryDataStreamPtr& input, const CodecDataPtr& data) const override;
    void encodeToFile(const Ogre::MemoryDataStreamPtr& input, const Ogre::String& outFileName,
                      const CodecDataPtr& data) const override;

private:
    Ogre::Codec* inner;
};
