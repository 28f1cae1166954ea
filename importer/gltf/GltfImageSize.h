#pragma once

#include <QByteArray>

// The pixel size an image's header declares, read from its bytes (PNG and JPEG, whatever MIME
// type the glTF gives), so that an image whose decoding would take more memory than the size
// limit is refused before anything decodes it.
class GltfImageSize
{
public:
    // Reads the width and height of a PNG or JPEG; false for other or unreadable bytes.
    static bool Read(const QByteArray& bytes, quint32& width, quint32& height);

private:
    static bool ReadPng(const QByteArray& bytes, quint32& width, quint32& height);
    static bool ReadJpeg(const QByteArray& bytes, quint32& width, quint32& height);
};
