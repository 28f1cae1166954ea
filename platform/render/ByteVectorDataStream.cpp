#include "platform/render/ByteVectorDataStream.h"

#include <algorithm>
#include <cstring>

ByteVectorDataStream::ByteVectorDataStream() :
    Ogre::DataStream(READ | WRITE)
{
}

std::vector<u8> ByteVectorDataStream::Bytes() const
{
    return std::vector<u8>(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(mSize));
}

std::vector<u8> ByteVectorDataStream::TakeBytes()
{
    std::vector<u8> bytes = std::move(buffer);
    buffer.clear();
    mSize = 0;
    position = 0;
    return bytes;
}

void ByteVectorDataStream::KeepRoom(size_t extra)
{
    room = extra;
    Reserve(0);
}

void ByteVectorDataStream::Resize(size_t size)
{
    Reserve(size > mSize ? size - mSize : 0);
    buffer.resize(size);
    mSize = size;
    position = std::min(position, mSize);
}

void ByteVectorDataStream::Reserve(size_t count)
{
    const size_t needed = buffer.size() + count + room;
    if (needed > buffer.capacity())
        buffer.reserve(std::max(needed, 2 * buffer.capacity()));
}

size_t ByteVectorDataStream::read(void* buf, size_t count)
{
    const size_t available = std::min(count, mSize - position);
    if (available > 0)
        std::memcpy(buf, buffer.data() + position, available);
    position += available;
    return available;
}

size_t ByteVectorDataStream::write(const void* buf, size_t count)
{
    // Overwrites what lies at the position and appends the rest. Serializers write a few bytes
    // at a time: the capacity grows by doubling, so a write is mostly one copy; the room not yet
    // written is never cleared, so it takes no memory.
    const u8* bytes = static_cast<const u8*>(buf);
    const size_t overwritten = std::min(count, buffer.size() - position);
    if (overwritten > 0)
        std::memcpy(buffer.data() + position, bytes, overwritten);
    Reserve(count - overwritten);
    buffer.insert(buffer.end(), bytes + overwritten, bytes + count);
    position += count;
    mSize = buffer.size();
    return count;
}

void ByteVectorDataStream::skip(long count)
{
    const long target = static_cast<long>(position) + count;
    seek(target < 0 ? 0 : static_cast<size_t>(target));
}

void ByteVectorDataStream::seek(size_t pos)
{
    position = std::min(pos, mSize);
}
