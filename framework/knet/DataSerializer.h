#pragma once

#include "framework/CoreTypes.h"

#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

namespace kNet
{
class SerializedDataIterator;

// Bit-stream writer. Bits are packed least significant first: a field fills the free high
// bits of the current byte, then the following bytes; multi-byte values go low byte first.
// The buffer grows as needed.
class DataSerializer
{
public:
    DataSerializer();
    // A writer driven by a message template (not owned), which gives string length widths.
    explicit DataSerializer(SerializedDataIterator* messageTemplate);

    // Appends the low numBits (0 to 32) bits of value.
    void AppendBits(u32 value, int numBits);
    // Appends 8 bits.
    void AppendByte(u8 byte) { AppendBits(byte, 8); }
    // Appends an arithmetic value as sizeof(T) bytes, low byte first.
    template <typename T>
    void Add(T value)
    {
        static_assert(std::is_arithmetic<T>::value, "DataSerializer::Add takes arithmetic values");
        u8 bytes[sizeof(T)];
        std::memcpy(bytes, &value, sizeof(T));
        // The bytes of a value in memory are low byte first on the little-endian hosts we run on.
        AddArray(bytes, sizeof(T));
    }
    // Appends count bytes.
    void AddArray(const u8* data, size_t count);
    // Appends a length (8 bits, or the template's width) and the bytes. A text longer than the
    // length field can count is logged as an error and written cut to the largest length, so
    // the length always equals the bytes that follow.
    void AddString(const std::string& str);

    // The bytes written so far (a partly filled last byte included).
    const char* GetData() const { return reinterpret_cast<const char*>(data.data()); }
    size_t BytesFilled() const { return data.size(); }
    // Number of bits written so far.
    size_t BitsFilled() const;

private:
    std::vector<u8> data;
    int bitOfs;
    SerializedDataIterator* messageTemplate;
};
} // namespace kNet
