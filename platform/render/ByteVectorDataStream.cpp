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
