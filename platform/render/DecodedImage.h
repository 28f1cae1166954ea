#pragma once

#include <OgreDataStream.h>
#include <OgreImage.h>

#include <cstdlib>
#include <memory>
#include <string>

// An image decoded by Ogre's codec for its type, whose pixels are released the way they were
// allocated. Ogre 1.12's STBI codec hands over stb_image's malloc'ed pixels in a stream, and
// both that stream and an Ogre::Image loaded through the codec free them with delete[]
// (Ogre's allocator), a mismatch; here such pixels are taken over and freed with free().
class DecodedImage
{
public:
    // Decodes the stream as codec type (an image file suffix such as "png"); throws
    // Ogre::Exception when no codec knows the type or the codec refuses the bytes.
    DecodedImage(const Ogre::DataStreamPtr& stream, const std::string& type);
    ~DecodedImage();
    DecodedImage(const DecodedImage&) = delete;
    DecodedImage& operator=(const DecodedImage&) = delete;

    // The pixels as an Ogre image that does not own them; valid while this object lives.
    Ogre::Image& Image() { return image; }

private:
    // Frees pixels that came from malloc.
    struct FreeWithFree
    {
        void operator()(Ogre::uchar* pixels) const { std::free(pixels); }
    };

    Ogre::MemoryDataStreamPtr pixels;
    std::unique_ptr<Ogre::uchar, FreeWithFree> mallocPixels;
    Ogre::Image image;
};
