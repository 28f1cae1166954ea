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
    if (count == 0)
        return 0;
    // Serializers write a few bytes at a time: the buffer grows by doubling, so that a write
    // is mostly one copy.
    const size_t end = position + count;
    if (end > buffer.size())
        buffer.resize(std::max(end, 2 * buffer.size()));
    std::memcpy(buffer.data() + position, buf, count);
    position = end;
    mSize = std::max(mSize, end);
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
