/*
 * Packs values into a growing byte vector. Every write goes through AppendBits except a
 * byte-aligned array, which is copied whole; bitOfs, the bits used in the last byte, carries over
 * from one write to the next. With a template, strings take their length width from it and advance
 * it per byte.
 */
#include "framework/knet/DataSerializer.h"

#include "framework/diagnostics/LoggingFunctions.h"
#include "framework/knet/SerializedDataIterator.h"

#include <algorithm>

#include <QString>

namespace kNet
{
DataSerializer::DataSerializer() :
    bitOfs(0),
    messageTemplate(nullptr)
{
}

DataSerializer::DataSerializer(SerializedDataIterator* iterator) :
    bitOfs(0),
    messageTemplate(iterator)
{
}

void DataSerializer::AppendBits(u32 value, int numBits)
{
    while (numBits > 0)
    {
        // At 0 the last byte is full or none exists yet. With 6 bits used, the 5-bit value 22
        // (binary 10110) puts 10 into bits 6 and 7, then 101 into a new byte.
        if (bitOfs == 0)
            data.push_back(0);
        const int take = std::min(8 - bitOfs, numBits);
        const u32 mask = (1u << take) - 1u;
        data.back() = static_cast<u8>(data.back() | ((value & mask) << bitOfs));
        value >>= take;
        numBits -= take;
        bitOfs = (bitOfs + take) % 8;
    }
}

void DataSerializer::AddArray(const u8* bytes, size_t count)
{
    if (bitOfs == 0)
    {
        data.insert(data.end(), bytes, bytes + count);
        return;
    }
    for (size_t i = 0; i < count; ++i)
        AppendBits(bytes[i], 8);
}

void DataSerializer::AddString(const std::string& str)
{
    const int lengthBits = messageTemplate ? messageTemplate->CountBits() : 8;
    // Shifted as 64 bits because a width of 32 would overflow a 32-bit shift.
    const u64 maxLength = (u64(1) << lengthBits) - 1u;
    size_t length = str.size();
    if (length > maxLength)
    {
        LogError(QString("DataSerializer::AddString: A string of %1 bytes is longer than its %2-bit length field allows; "
                         "writing its first %3 bytes!").arg(length).arg(lengthBits).arg(maxLength));
        length = static_cast<size_t>(maxLength);
    }
    AppendBits(static_cast<u32>(length), lengthBits);
    if (!messageTemplate)
    {
        AddArray(reinterpret_cast<const u8*>(str.data()), length);
        return;
    }
    // A zero length already moves the template on here, so the width had to be fetched earlier.
    messageTemplate->SetVaryingElemSize(static_cast<u32>(length));
    for (size_t i = 0; i < length; ++i)
    {
        AppendByte(static_cast<u8>(str[i]));
        messageTemplate->ProceedToNextVariable();
    }
}

size_t DataSerializer::BitsFilled() const
{
    // 11 bits occupy two bytes with bitOfs 3: 8 + 3.
    return bitOfs == 0 ? data.size() * 8 : (data.size() - 1) * 8 + bitOfs;
}
} // namespace kNet
