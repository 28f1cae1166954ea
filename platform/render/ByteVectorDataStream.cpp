#include "platform/render/ByteVectorDataStream.h"

#include <algorithm>
#include <cstring>

ByteVectorDataStream::ByteVectorDataStream() :
    Ogre::DataStream(READ | WRITE)
{
}

size_t ByteVectorDataStream::read(void* buf, size_t count)
{
    const size_t available = std::min(count, bytes.size() - std::min(position, bytes.size()));
    if (available > 0)
        std::memcpy(buf, bytes.data() + position, available);
    position += available;
    return available;
}

size_t ByteVectorDataStream::write(const void* buf, size_t count)
{
    if (bytes.size() < position + count)
        bytes.resize(position + count);
    if (count > 0)
        std::memcpy(bytes.data() + position, buf, count);
    position += count;
    mSize = bytes.size();
    return count;
}

void ByteVectorDataStream::skip(long count)
{
    const long target = static_cast<long>(position) + count;
    seek(target < 0 ? 0 : static_cast<size_t>(target));
}

void ByteVectorDataStream::seek(size_t pos)
{
    position = std::min(pos, bytes.size());
}
