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
    // A copy of everything written so far.
    std::vector<u8> Bytes() const;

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
    std::vector<u8> buffer; // the mSize bytes written
    size_t position = 0;
};
