#include "importer/gltf/GltfImageSize.h"

#include <QtEndian>

bool GltfImageSize::Read(const QByteArray& bytes, quint32& width, quint32& height)
{
    return ReadPng(bytes, width, height) || ReadJpeg(bytes, width, height);
}

bool GltfImageSize::ReadPng(const QByteArray& bytes, quint32& width, quint32& height)
{
    // The signature, then the IHDR chunk: its length and type, width and height (big-endian).
    static const char signature[] = "\x89PNG\r\n\x1a\n";
    if (bytes.size() < 24 || !bytes.startsWith(QByteArray::fromRawData(signature, 8)) ||
        bytes.mid(12, 4) != "IHDR")
        return false;
    width = qFromBigEndian<quint32>(bytes.constData() + 16);
    height = qFromBigEndian<quint32>(bytes.constData() + 20);
    return true;
}

bool GltfImageSize::ReadJpeg(const QByteArray& bytes, quint32& width, quint32& height)
{
    const auto byteAt = [&bytes](int at) { return static_cast<unsigned char>(bytes[at]); };
    if (bytes.size() < 4 || byteAt(0) != 0xFF || byteAt(1) != 0xD8)
        return false;
    // Segments follow the start-of-image marker, each a marker and a big-endian length that
    // counts itself, up to the first start-of-frame, which holds the height and then the width.
    int at = 2;
    while (at + 4 <= bytes.size())
    {
        if (byteAt(at) != 0xFF)
            return false;
        const unsigned marker = byteAt(at + 1);
        if (marker == 0xFF)
        {
            ++at; // fill byte
            continue;
        }
        const int length = qFromBigEndian<quint16>(bytes.constData() + at + 2);
        const bool startOfFrame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (startOfFrame)
        {
            if (at + 9 > bytes.size())
                return false;
            height = qFromBigEndian<quint16>(bytes.constData() + at + 5);
            width = qFromBigEndian<quint16>(bytes.constData() + at + 7);
            return true;
        }
        if (length < 2)
            return false;
        at += 2 + length;
    }
    return false;
}
