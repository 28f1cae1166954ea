/*
 * Replaces each STBI codec in Ogre's codec table with a wrapper that forwards to it, changing only
 * who owns the decoded pixels. LoadStbiCodecs loads the plug-in and swaps the table entries; from
 * then on Ogre's lookups reach the wrapper, whose decode copies the pixels and frees the original
 * buffer. The wrappers keep raw pointers to the plug-in's codecs, so those must exist whenever a
 * wrapper is used.
 */
#include "platform/render/OwnedPixelsCodec.h"

#include <OgreDataStream.h>
#include <OgreException.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <typeinfo>
#include <vector>

namespace
{
// The codecs put in front, kept until the process ends (the codec table names them).
std::vector<std::unique_ptr<OwnedPixelsCodec>>& InstalledCodecs()
{
    // The codec table holds raw pointers; owning each codec through a unique_ptr keeps its address
    // fixed when the vector grows.
    static std::vector<std::unique_ptr<OwnedPixelsCodec>> codecs;
    return codecs;
}

bool IsStbiCodec(const Ogre::Codec& codec)
{
    // Searches the implementation's type name, which GCC mangles but which still contains the
    // class name, as in "N4Ogre14STBIImageCodecE". A wrapper's own type name does not match, so it
    // is not wrapped again.
    return std::string(typeid(codec).name()).find("STBIImageCodec") != std::string::npos;
}
} // namespace

// The deprecated stream-returning decode and encode are the ones the STBI codec implements
// and Ogre's image codec calls; they are overridden here on purpose.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

void OwnedPixelsCodec::LoadStbiCodecs(Ogre::Root& root)
{
    root.loadPlugin(VELQUOR_OGRE_PLUGIN_DIR "/Codec_STBI");
    // getExtensions returns a copy of the list, so changing the codec table inside the loop does
    // not disturb the iteration.
    for (const Ogre::String& extension : Ogre::Codec::getExtensions())
    {
        Ogre::Codec* codec = Ogre::Codec::getCodec(extension);
        if (!codec || !IsStbiCodec(*codec))
            continue;
        InstalledCodecs().push_back(std::make_unique<OwnedPixelsCodec>(codec));
        // The wrapper reports the same type as the codec it wraps, and Ogre refuses a second codec
        // of one type, so the old entry has to go first.
        Ogre::Codec::unregisterCodec(codec);
        Ogre::Codec::registerCodec(InstalledCodecs().back().get());
    }
}

OwnedPixelsCodec::OwnedPixelsCodec(Ogre::Codec* inner) :
    inner(inner)
{
}

Ogre::String OwnedPixelsCodec::getType() const
{
    return inner->getType();
}

Ogre::String OwnedPixelsCodec::magicNumberToFileExt(const char* magicNumberPtr, size_t maxbytes) const
{
    return inner->magicNumberToFileExt(magicNumberPtr, maxbytes);
}

Ogre::Codec::DecodeResult OwnedPixelsCodec::decode(const Ogre::DataStreamPtr& input) const
{
    DecodeResult decoded = inner->decode(input);
    if (!decoded.first)
        OGRE_EXCEPT(Ogre::Exception::ERR_INVALIDPARAMS, "the image codec returned no pixels", "OwnedPixelsCodec");
    Ogre::MemoryDataStreamPtr& pixels = decoded.first;
    auto owned = std::make_shared<Ogre::MemoryDataStream>(pixels->size());
    std::memcpy(owned->getPtr(), pixels->getPtr(), pixels->size());
    // Must be turned off before the free below, or the stream would release the same buffer again
    // when it is destroyed.
    pixels->setFreeOnClose(false);
    std::free(pixels->getPtr());
    return DecodeResult(owned, decoded.second);
}

Ogre::DataStreamPtr OwnedPixelsCodec::encode(const Ogre::MemoryDataStreamPtr& input, const CodecDataPtr& data) const
{
    return inner->encode(input, data);
}

void OwnedPixelsCodec::encodeToFile(const Ogre::MemoryDataStreamPtr& input, const Ogre::String& outFileName,
                                    const CodecDataPtr& data) const
{
    inner->encodeToFile(input, outFileName, data);
}

#pragma GCC diagnostic pop
