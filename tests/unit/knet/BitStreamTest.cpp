/*
 * Checks the bit-level format that DataSerializer writes and DataDeserializer reads. Most tests
 * write fields, compare the raw bytes or the bit count with values worked out by hand, then read
 * the fields back in the same order, because the stream holds neither types nor widths and the
 * reader has to know them. Where a SerializedDataIterator sets the width of string lengths, writer
 * and reader each get their own, since using it moves it forward.
 */
#include "framework/knet/DataDeserializer.h"
#include "framework/knet/DataSerializer.h"
#include "framework/knet/NetException.h"
#include "framework/knet/SerializedDataIterator.h"
#include "tests/support/TestFramework.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using kNet::DataDeserializer;
using kNet::DataSerializer;
using kNet::NetException;
using kNet::SerializedDataIterator;

namespace
{
// A last byte that is only partly filled is copied too: four single bits give one byte.
std::vector<u8> Bytes(const DataSerializer& writer)
{
    const u8* data = reinterpret_cast<const u8*>(writer.GetData());
    return std::vector<u8>(data, data + writer.BytesFilled());
}

// The message of the NetException that read throws, or "" when it throws none.
template <typename Read>
std::string NetExceptionMessage(Read read)
{
    // Only a NetException is turned into text; an exception of another type passes on to the
    // caller.
    try
    {
        read();
    }
    catch (const NetException& e)
    {
        return e.what();
    }
    return std::string();
}

struct Field
{
    u32 value;
    int bits;
};

struct PackingCase
{
    const char* name;
    std::vector<Field> fields;
    std::vector<u8> expected;
};
} // namespace

TEST(BitPacking, FieldsFillHighFreeBitsFirstAndBytesGoLowFirst)
{
    // Each field starts at the lowest free bit and sends its own low bits first. With 0x5 in 3
    // bits, then 0xFF in 8, the first byte gets 101 with five ones above it, 0xFD, and the other
    // three ones start the next, 0x07. For 0xABC at offset 5, the low bits 100 go above 0x1F,
    // giving 0x9F, and the remaining 0x157 gives 0x57, 0x01.
    const std::vector<PackingCase> cases = {
        {"whole byte", {{0xA5, 8}}, {0xA5}},
        {"16 bits low byte first", {{0x1234, 16}}, {0x34, 0x12}},
        {"32 bits low byte first", {{0x12345678u, 32}}, {0x78, 0x56, 0x34, 0x12}},
        {"three bits then a byte split across two", {{0x5, 3}, {0xFF, 8}}, {0xFD, 0x07}},
        {"single bits", {{1, 1}, {0, 1}, {1, 1}, {1, 1}}, {0x0D}},
        {"12 bits at offset 5", {{0x1F, 5}, {0xABC, 12}}, {0x9F, 0x57, 0x01}},
        {"byte at offset 7", {{0, 7}, {0xFF, 8}}, {0x80, 0x7F}},
    };
    for (const PackingCase& c : cases)
    {
        DataSerializer writer;
        size_t bits = 0;
        for (const Field& f : c.fields)
        {
            writer.AppendBits(f.value, f.bits);
            bits += static_cast<size_t>(f.bits);
        }
        EXPECT_EQ(Bytes(writer), c.expected) << c.name;
        EXPECT_EQ(writer.BitsFilled(), bits) << c.name;

        DataDeserializer reader(writer.GetData(), writer.BytesFilled());
        for (const Field& f : c.fields)
            EXPECT_EQ(reader.ReadBits(f.bits), f.value) << c.name;
    }
}

TEST(BitPacking, ValuesAndStringsRoundTripAtEveryBitOffset)
{
    const std::string text("Tab\tand \"quotes\" <tags>");
    for (int offset = 0; offset < 8; ++offset)
    {
        DataSerializer writer;
        // 0x55 has seven significant bits, more than offsets 0 to 6 take; only the low ones may
        // reach the stream, for example 101 at offset 3.
        writer.AppendBits(0x55u, offset);
        writer.AppendByte(0xC3);
        writer.Add<u16>(0xBEEF);
        writer.Add<u32>(0xDEADBEEFu);
        writer.Add<float>(-1.25f);
        writer.AddString(text);
        writer.AddString("");
        const u8 raw[] = {0x00, 0xFF, 0x80};
        writer.AddArray(raw, sizeof(raw));
        // The sum has one length byte ahead of each string and none ahead of the array: 39 bytes
        // with the 23-character text, so 312 bits plus the offset.
        EXPECT_EQ(writer.BitsFilled(), static_cast<size_t>(offset) + 8 * (1 + 2 + 4 + 4 + 1 + text.size() + 1 + 3));

        DataDeserializer reader(writer.GetData(), writer.BytesFilled());
        EXPECT_EQ(reader.ReadBits(offset), offset ? (0x55u & ((1u << offset) - 1u)) : 0u);
        EXPECT_EQ(reader.ReadBits(8), 0xC3u) << offset;
        EXPECT_EQ(reader.Read<u16>(), 0xBEEF) << offset;
        EXPECT_EQ(reader.Read<u32>(), 0xDEADBEEFu) << offset;
        EXPECT_EQ(reader.Read<float>(), -1.25f) << offset;
        EXPECT_EQ(reader.ReadString(), text) << offset;
        EXPECT_EQ(reader.ReadString(), "") << offset;
        EXPECT_EQ(reader.ReadBits(8), 0x00u);
        EXPECT_EQ(reader.ReadBits(8), 0xFFu);
        EXPECT_EQ(reader.ReadBits(8), 0x80u);
        // Only the padding of the last byte is left: 5 bits at offset 3, where 315 bits take 40
        // bytes, and none at offset 0.
        EXPECT_EQ(reader.BitsLeft(), writer.BytesFilled() * 8 - writer.BitsFilled()) << offset;
    }
}

TEST(StringEncoding, IsAnEightBitLengthAndTheBytesWithoutTerminator)
{
    DataSerializer writer;
    writer.AddString("0123456789");
    const std::vector<u8> bytes = Bytes(writer);
    ASSERT_EQ(bytes.size(), 11u);
    EXPECT_EQ(bytes[0], 10);
    EXPECT_EQ(std::string(bytes.begin() + 1, bytes.end()), "0123456789");
}

TEST(StringEncoding, ReadingCleansControlCharactersButKeepsTabLineFeedAndReturn)
{
    struct Case
    {
        u8 byte;
        char expected;
    };
    // Besides the control characters, 0xFE and 0xFF become spaces, while 0x7F, 0x80 and 0xFD pass
    // through. A replaced byte keeps its place, so the string does not get shorter.
    const std::vector<Case> cases = {{0x00, ' '}, {0x1B, ' '}, {0x01, ' '}, {0x1F, ' '}, {0xFE, ' '},
                                     {0xFF, ' '}, {0x09, '\t'}, {0x0A, '\n'}, {0x0D, '\r'}, {0x20, ' '},
                                     {'a', 'a'},  {0x7F, '\x7F'}, {0x80, '\x80'}, {0xFD, '\xFD'}};
    for (int offset : {0, 3})
        for (const Case& c : cases)
        {
            DataSerializer writer;
            writer.AppendBits(0, offset);
            // Appending a char lets the 0x00 case put a real zero in the middle of the text
            // instead of ending it.
            writer.AddString(std::string("a") + static_cast<char>(c.byte) + "b");
            DataDeserializer reader(writer.GetData(), writer.BytesFilled());
            reader.ReadBits(offset);
            EXPECT_EQ(reader.ReadString(), std::string("a") + c.expected + "b")
                << "byte " << int(c.byte) << " at offset " << offset;
        }
}

TEST(StringEncoding, OverLongTextIsReportedAndWrittenWellFormed)
{
    TestFramework framework;
    const std::string longText(300, 'x');
    DataSerializer writer;
    writer.AddString(longText);
    // A marker behind the string: it reads back as 0x42 only if the length field agrees with the
    // number of bytes written.
    writer.AppendByte(0x42);

    EXPECT_EQ(framework.Log().Lines(),
              QStringList{"Error: DataSerializer::AddString: A string of 300 bytes is longer than its 8-bit length field allows; "
                          "writing its first 255 bytes!"});
    ASSERT_EQ(writer.BytesFilled(), 1u + 255u + 1u);
    DataDeserializer reader(writer.GetData(), writer.BytesFilled());
    EXPECT_EQ(reader.ReadString(), std::string(255, 'x'));
    EXPECT_EQ(reader.ReadBits(8), 0x42u);
}

TEST(ReadErrors, ThrowTheExactMessages)
{
    const char shortString[] = {5, 'a', 'b'};
    const char threeBytes[] = {1, 2, 3};
    const char oneByte[] = {1};

    EXPECT_EQ(NetExceptionMessage([] {
                  DataDeserializer empty(nullptr, 0);
                  empty.ReadBits(8);
              }),
              "Not enough bits left in DataDeserializer::ReadBits!");
    EXPECT_EQ(NetExceptionMessage([&] {
                  DataDeserializer reader(shortString, sizeof(shortString));
                  reader.ReadString();
              }),
              "Not enough bytes left in DataDeserializer::ReadString!");
    EXPECT_EQ(NetExceptionMessage([&] {
                  // The template asks for a 16-bit length and the buffer has 8 bits, so reading
                  // fails at the length, before any character.
                  SerializedDataIterator messageTemplate({16});
                  DataDeserializer reader(oneByte, sizeof(oneByte), &messageTemplate);
                  reader.ReadString();
              }),
              "Not enough bits left in DataDeserializer::GetDynamicElemCount!");

    // A value that does not fit is not read in part.
    DataDeserializer reader(threeBytes, sizeof(threeBytes));
    reader.ReadBits(3);
    EXPECT_EQ(NetExceptionMessage([&] { reader.Read<u32>(); }), "Not enough bits left in DataDeserializer::ReadBits!");
    // Three of the 24 bits are gone, and the refused 32-bit read took none of the rest. Asking for
    // 22 fails by one bit; the last read takes exactly 21: 0x030201 >> 3 = 0x6040.
    EXPECT_EQ(reader.BitsLeft(), 21u);
    EXPECT_EQ(NetExceptionMessage([&] { reader.ReadBits(22); }), "Not enough bits left in DataDeserializer::ReadBits!");
    EXPECT_EQ(reader.ReadBits(21), (0x030201u >> 3));
}

TEST(MessageTemplate, GivesTheLengthWidthAndAdvancesPerByte)
{
    SerializedDataIterator writeTemplate({16, 4});
    DataSerializer writer(&writeTemplate);
    writer.AddString("abc");
    EXPECT_TRUE(writeTemplate.HasElement());
    // The first string has used up the 16-bit element, so the next length takes 4 bits. An empty
    // string uses up its element too.
    EXPECT_EQ(writeTemplate.CountBits(), 4);
    writer.AddString("");
    EXPECT_FALSE(writeTemplate.HasElement());
    EXPECT_EQ(Bytes(writer), (std::vector<u8>{3, 0, 'a', 'b', 'c', 0x00}));
    EXPECT_EQ(writer.BitsFilled(), 16u + 24u + 4u);

    SerializedDataIterator readTemplate({16, 4});
    DataDeserializer reader(writer.GetData(), writer.BytesFilled(), &readTemplate);
    EXPECT_EQ(reader.ReadString(), "abc");
    EXPECT_EQ(reader.ReadString(), "");
    EXPECT_FALSE(readTemplate.HasElement());
    EXPECT_EQ(reader.BitsLeft(), 4u);
}

TEST(MessageTemplate, TextLongerThanItsLengthWidthIsCutToTheLargestLength)
{
    TestFramework framework;
    SerializedDataIterator writeTemplate({4});
    DataSerializer writer(&writeTemplate);
    // Four bits hold lengths up to 15, so five characters are dropped. The stream is 4 + 15 * 8 =
    // 124 bits in 16 bytes, which leaves the 4 padding bits checked at the end.
    writer.AddString(std::string(20, 'y'));
    EXPECT_EQ(framework.Log().Lines(),
              QStringList{"Error: DataSerializer::AddString: A string of 20 bytes is longer than its 4-bit length field allows; "
                          "writing its first 15 bytes!"});

    SerializedDataIterator readTemplate({4});
    DataDeserializer reader(writer.GetData(), writer.BytesFilled(), &readTemplate);
    EXPECT_EQ(reader.ReadString(), std::string(15, 'y'));
    EXPECT_EQ(reader.BitsLeft(), 4u);
}
