/*
 * Reads bit-packed values from a byte buffer, lowest bit first, with bytePos and bitOfs marking
 * the next unread bit. Reads check the remaining bits first and throw NetException when too few
 * are left. With a message template, counts take their width from it and reading reports progress
 * back to it.
 */
#include "framework/knet/DataDeserializer.h"

#include "framework/knet/NetException.h"
#include "framework/knet/SerializedDataIterator.h"

#include <algorithm>

namespace kNet
{
namespace
{
// Control characters other than TAB, LF and CR, and the bytes 0xFE and 0xFF, are never text.
char CleanTextByte(char c)
{
    const u8 byte = static_cast<u8>(c);
    const bool allowedControl = byte == 9 || byte == 10 || byte == 13;
    if ((byte < 0x20 && !allowedControl) || byte == 0xFE || byte == 0xFF)
        return ' ';
    return c;
}
} // namespace

DataDeserializer::DataDeserializer(const char* bytes, size_t byteCount) :
    DataDeserializer(bytes, byteCount, nullptr)
{
}

// The bytes are not copied, so the buffer must outlive this object. A null buffer counts as size 0
// whatever byteCount says.
DataDeserializer::DataDeserializer(const char* bytes, size_t byteCount, SerializedDataIterator* iterator) :
    data(reinterpret_cast<const u8*>(bytes)),
    size(bytes ? byteCount : 0),
    bytePos(0),
    bitOfs(0),
    messageTemplate(iterator)
{
}

void DataDeserializer::RequireBits(size_t numBits, const char* message) const
{
    if (BitsLeft() < numBits)
        throw NetException(message);
}

u32 DataDeserializer::ReadBits(int numBits)
{
    RequireBits(static_cast<size_t>(numBits), "Not enough bits left in DataDeserializer::ReadBits!");
    u32 result = 0;
    int shift = 0;
    while (numBits > 0)
    {
        // Takes what the current byte still holds. With bitOfs 6 and numBits 4, two bits come from
        // this byte and two from the next, placed above them by shift.
        const int take = std::min(8 - bitOfs, numBits);
        const u32 bits = (static_cast<u32>(data[bytePos]) >> bitOfs) & ((1u << take) - 1u);
        result |= bits << shift;
        shift += take;
        numBits -= take;
        bitOfs += take;
        if (bitOfs == 8)
        {
            bitOfs = 0;
            ++bytePos;
        }
    }
    return result;
}

u32 DataDeserializer::GetDynamicElemCount()
{
    const int countBits = messageTemplate ? messageTemplate->CountBits() : 8;
    RequireBits(static_cast<size_t>(countBits), "Not enough bits left in DataDeserializer::GetDynamicElemCount!");
    const u32 count = ReadBits(countBits);
    if (messageTemplate)
        messageTemplate->SetVaryingElemSize(count);
    return count;
}

std::string DataDeserializer::ReadString()
{
    const u32 length = messageTemplate ? GetDynamicElemCount() : ReadBits(8);
    // Checked before the string is allocated, so a false length cannot cause a large allocation;
    // the length itself is already consumed if this throws.
    RequireBits(static_cast<size_t>(length) * 8, "Not enough bytes left in DataDeserializer::ReadString!");
    std::string text(length, '\0');
    if (length == 0)
        return text;
    // Whole bytes can be copied only when aligned; a template must also be advanced once per
    // character, which needs the loop.
    if (bitOfs == 0 && !messageTemplate)
    {
        std::memcpy(&text[0], data + bytePos, length);
        bytePos += length;
    }
    else
    {
        for (char& c : text)
        {
            c = static_cast<char>(ReadBits(8));
            if (messageTemplate)
                messageTemplate->ProceedToNextVariable();
        }
    }
    for (char& c : text)
        c = CleanTextByte(c);
    return text;
}
} // namespace kNet
