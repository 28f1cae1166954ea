#include "platform/render/DecodedImage.h"

#include <OgreCodec.h>
#include <OgreException.h>
#include <OgreImageCodec.h>

#include <typeinfo>

namespace
{
// Ogre's STBI codec (a plug-in without a header) is known by its class name.
bool IsStbiCodec(const Ogre::Codec& codec)
{
    return std::string(typeid(codec).name()).find("STBIImageCodec") != std::string::npos;
}
} // namespace

DecodedImage::DecodedImage(const Ogre::DataStreamPtr& stream, const std::string& type)
{
    Ogre::Codec* codec = Ogre::Codec::getCodec(type);
    if (!codec)
        OGRE_EXCEPT(Ogre::Exception::ERR_INVALIDPARAMS, "no image codec for the type \"" + type + "\"",
                    "DecodedImage");
    // The stream form of decode is the one that leaves the pixels' ownership to the caller.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    Ogre::Codec::DecodeResult decoded = codec->decode(stream);
#pragma GCC diagnostic pop
    pixels = decoded.first;
    auto* data = static_cast<Ogre::ImageCodec::ImageData*>(decoded.second.get());
    if (!pixels || !data)
        OGRE_EXCEPT(Ogre::Exception::ERR_INVALIDPARAMS, "the image codec returned no pixels", "DecodedImage");
    if (IsStbiCodec(*codec))
    {
        pixels->setFreeOnClose(false);
        mallocPixels.reset(pixels->getPtr());
    }
    const size_t faces = (data->flags & Ogre::IF_CUBEMAP) ? 6 : 1;
    image.loadDynamicImage(pixels->getPtr(), data->width, data->height, data->depth, data->format, false, faces,
                           data->num_mipmaps);
}

DecodedImage::~DecodedImage() = default;
