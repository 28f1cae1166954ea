#pragma once

#include "framework/CoreTypes.h"

#include <cstring>
#include <string>
#include <type_traits>

namespace kNet
{
class SerializedDataIterator;

// Bit-stream reader over a byte array it does not own; the counterpart of DataSerializer.
// A read past the end throws NetException; a value read partly (a string whose length was
// read) is not rewound.
class DataDeserializer
{
public:
    DataDeserializer(const char* data, size_t size);
    // A reader driven by a message template (not owned), which gives string length widths.
    DataDeserializer(const char* data, size_t size, SerializedDataIterator* messageTemplate);

    // Reads numBits (0 to 32) bits.
    u32 ReadBits(int numBits);
    // Reads an arithmetic value of sizeof(T) bytes, low byte first.
    template <typename T>
    T Read()
    {
        static_assert(std::is_arithmetic<T>::value, "DataDeserializer::Read gives arithmetic values");
        RequireBits(sizeof(T) * 8, "Not enough bits left in DataDeserializer::ReadBits!");
        u8 bytes[sizeof(T)];
        for (u8& byte : bytes)
            byte = static_cast<u8>(ReadBits(8));
        T value;
        std::memcpy(&value, bytes, sizeof(T));
        return value;
    }
    // Reads a length (8 bits, or the template's count) and that many bytes; every byte below
    // 0x20 other than TAB, LF and CR, and every 0xFE and 0xFF, comes out as a blank.
    std::string ReadString();
    // Reads the count of the template's current variable-length element with its width.
    u32 GetDynamicElemCount();

    // Bits not yet read.
    size_t BitsLeft() const { return (size - bytePos) * 8 - bitOfs; }
    size_t BytePos() const { return bytePos; }
    int BitPos() const { return bitOfs; }

private:
    // Throws NetException(message) unless numBits are left.
    void RequireBits(size_t numBits, const char* message) const;

    const u8* data;
    size_t size;
    size_t bytePos;
    int bitOfs;
    SerializedDataIterator* messageTemplate;
};
} // namespace kNet
