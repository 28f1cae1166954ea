#pragma once

#include "framework/CoreTypes.h"

#include <cstddef>
#include <string>

// What an image file's header declares, read without decoding it: the size in pixels and,
// for TGA (whose decoder, stb_image's stbi__tga_load inside Ogre 1.12's STBI codec, accepts a
// file cut short: stbi__get8 reads 0 past the end, so the missing pixels come out black),
// whether the file holds all the pixel data it declares.
class ImageHeader
{
public:
    // Reads the header of an image of codec type "png", "jpg"/"jpeg", "bmp", "gif" or "tga";
    // other types, and headers cut short, leave Known() false.
    static ImageHeader Read(const u8* data, size_t numBytes, const std::string& type);

    // True when the header was read.
    bool Known() const { return known; }
    // Width and height in pixels (0 while not known).
    u32 Width() const { return width; }
    u32 Height() const { return height; }
    // True when the data ends before the pixels the header declares.
    bool Truncated() const { return truncated; }

private:
    // Each reads its format's header from bytes the caller has checked to be at least of the
    // length it tests for itself.
    void ReadPng(const u8* data, size_t numBytes);
    void ReadJpeg(const u8* data, size_t numBytes);
    void ReadBmp(const u8* data, size_t numBytes);
    void ReadGif(const u8* data, size_t numBytes);
    void ReadTga(const u8* data, size_t numBytes);
    // Whether TGA pixel data starting at offset holds width x height pixels, walking the
    // run-length packets when compressed.
    bool TgaPixelsComplete(const u8* data, size_t numBytes, size_t offset, size_t bytesPerPixel, bool compressed) const;
    // Sets a known size.
    void SetSize(u32 w, u32 h);

    bool known = false;
    u32 width = 0;
    u32 height = 0;
    bool truncated = false;
};
