#pragma once

#include "framework/CoreTypes.h"

#include <OgreDataStream.h>

#include <vector>

// An Ogre data stream over a byte buffer that grows as it is written, so that Ogre's
// serializers can write a resource into memory instead of a file.
class ByteVectorDataStream : public Ogre::DataStream
{
public:
    // An empty stream open for reading and writing.
    ByteVectorDataStream();

    // The size() bytes written so far; valid until the next write.
    const u8* Data() const { return buffer.data(); }
    u8* Data() { return buffer.data(); }
    // A copy of everything written so far.
    std::vector<u8> Bytes() const;
    // Everything written so far, taken out without a copy; the stream is empty afterwards.
    std::vector<u8> TakeBytes();

    // From now on keeps room for extra bytes beyond those written, so that growing by up to that
    // much with Resize never moves the bytes (nor holds them twice on the way).
    void KeepRoom(size_t extra);
    // Cuts the bytes to size, or grows them with zeros; the position stays within them.
    void Resize(size_t size);

    // Reads up to count bytes from the position on; the number read.
    size_t read(void* buf, size_t count) override;
    // Writes count bytes at the position, growing the stream as needed; count.
    size_t write(const void* buf, size_t count) override;
    // Moves the position by count, within the bytes.
    void skip(long count) override;
    // Moves the position to pos, at most to the end.
    void seek(size_t pos) override;
    size_t tell() const override { return position; }
    bool eof() const override { return position >= mSize; }
    // Nothing to release; the bytes stay readable.
    void close() override {}

private:
    // Makes the capacity hold count more bytes and the room kept.
    void Reserve(size_t count);

    std::vector<u8> buffer; // the mSize bytes written
    size_t position = 0;
    size_t room = 0;
};
