#include "platform/render/ImageHeader.h"

#include <cstdlib>

namespace
{
u32 BigEndian16(const u8* p)
{
    return (u32(p[0]) << 8) | p[1];
}

u32 BigEndian32(const u8* p)
{
    return (u32(p[0]) << 24) | (u32(p[1]) << 16) | (u32(p[2]) << 8) | p[3];
}

u32 LittleEndian16(const u8* p)
{
    return u32(p[0]) | (u32(p[1]) << 8);
}

s32 LittleEndian32(const u8* p)
{
    return static_cast<s32>(u32(p[0]) | (u32(p[1]) << 8) | (u32(p[2]) << 16) | (u32(p[3]) << 24));
}

// JPEG start-of-frame markers: C0 to CF without DHT (C4), JPG (C8) and DAC (CC).
bool IsStartOfFrame(u8 marker)
{
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// JPEG markers that stand alone, without a length field.
bool HasNoLength(u8 marker)
{
    return marker == 0x01 || (marker >= 0xD0 && marker <= 0xD9);
}
} // namespace

ImageHeader ImageHeader::Read(const u8* data, size_t numBytes, const std::string& type)
{
    ImageHeader header;
    if (!data)
        return header;
    if (type == "png")
        header.ReadPng(data, numBytes);
    else if (type == "jpg" || type == "jpeg")
        header.ReadJpeg(data, numBytes);
    else if (type == "bmp")
        header.ReadBmp(data, numBytes);
    else if (type == "gif")
        header.ReadGif(data, numBytes);
    else if (type == "tga")
        header.ReadTga(data, numBytes);
    return header;
}

void ImageHeader::SetSize(u32 w, u32 h)
{
    known = true;
    width = w;
    height = h;
}

void ImageHeader::ReadPng(const u8* data, size_t numBytes)
{
    // Signature (8), then the IHDR chunk: length (4), "IHDR" (4), width (4), height (4).
    if (numBytes >= 24)
        SetSize(BigEndian32(data + 16), BigEndian32(data + 20));
}

void ImageHeader::ReadJpeg(const u8* data, size_t numBytes)
{
    size_t at = 2; // after the start-of-image marker
    while (at + 1 < numBytes)
    {
        if (data[at] != 0xFF)
            return;
        const u8 marker = data[at + 1];
        if (marker == 0xFF)
        {
            ++at; // fill byte
            continue;
        }
        if (HasNoLength(marker))
        {
            at += 2;
            continue;
        }
        if (at + 4 > numBytes)
            return;
        // The frame header: length (2), precision (1), height (2), width (2).
        if (IsStartOfFrame(marker))
        {
            if (at + 9 <= numBytes)
                SetSize(BigEndian16(data + at + 7), BigEndian16(data + at + 5));
            return;
        }
        at += 2 + BigEndian16(data + at + 2);
    }
}

void ImageHeader::ReadBmp(const u8* data, size_t numBytes)
{
    if (numBytes < 26)
        return;
    // An OS/2 core header (12 bytes) holds 16-bit sizes; later headers 32-bit ones, the
    // height negative for rows stored top-down.
    if (LittleEndian32(data + 14) == 12)
        SetSize(LittleEndian16(data + 18), LittleEndian16(data + 20));
    else
        SetSize(static_cast<u32>(std::abs(static_cast<long long>(LittleEndian32(data + 18)))),
                static_cast<u32>(std::abs(static_cast<long long>(LittleEndian32(data + 22)))));
}

void ImageHeader::ReadGif(const u8* data, size_t numBytes)
{
    if (numBytes >= 10)
        SetSize(LittleEndian16(data + 6), LittleEndian16(data + 8));
}

void ImageHeader::ReadTga(const u8* data, size_t numBytes)
{
    const size_t headerSize = 18;
    if (numBytes < headerSize)
        return;
    SetSize(LittleEndian16(data + 12), LittleEndian16(data + 14));
    const u8 imageType = data[2];
    const bool compressed = imageType >= 9 && imageType <= 11;
    if (!compressed && (imageType < 1 || imageType > 3))
        return; // no image data, or a type the decoder refuses itself
    const size_t colourMapBytes = data[1] ? LittleEndian16(data + 5) * ((data[7] + 7u) / 8u) : 0;
    const size_t offset = headerSize + data[0] + colourMapBytes;
    const size_t bytesPerPixel = (data[16] + 7u) / 8u;
    truncated = !TgaPixelsComplete(data, numBytes, offset, bytesPerPixel, compressed);
}

bool ImageHeader::TgaPixelsComplete(const u8* data, size_t numBytes, size_t offset, size_t bytesPerPixel,
                                    bool compressed) const
{
    const unsigned long long pixels = static_cast<unsigned long long>(width) * height;
    if (!compressed)
        return offset <= numBytes && (numBytes - offset) / (bytesPerPixel ? bytesPerPixel : 1) >= pixels;
    // Each packet: a count byte (high bit set: one pixel value repeated), then the pixels.
    unsigned long long seen = 0;
    size_t at = offset;
    while (seen < pixels)
    {
        if (at >= numBytes)
            return false;
        const u8 packet = data[at++];
        const size_t count = (packet & 0x7F) + 1u;
        const size_t bytes = (packet & 0x80) ? bytesPerPixel : count * bytesPerPixel;
        if (bytes > numBytes - at)
            return false;
        at += bytes;
        seen += count;
    }
    return true;
}
