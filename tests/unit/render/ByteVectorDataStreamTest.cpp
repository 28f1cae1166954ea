// The growing in-memory stream that Ogre's serializers write resources into.
#include "platform/render/ByteVectorDataStream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
std::string Text(const ByteVectorDataStream& stream)
{
    const std::vector<u8> bytes = stream.Bytes();
    return std::string(bytes.begin(), bytes.end());
}

void Write(ByteVectorDataStream& stream, const std::string& text)
{
    // A short write fails the test here, before any content is compared.
    EXPECT_EQ(stream.write(text.data(), text.size()), text.size());
}
} // namespace

TEST(ByteVectorDataStreamTest, WritesAppendAtTheEndAndOverwriteBehindIt)
{
    struct Case
    {
        const char* name;
        // The position is set once the stream holds the six bytes "abcdef", so 6 is its end.
        size_t seekTo;
        const char* written;
        const char* bytes;
    };
    const Case cases[] = {
        {"append at the end", 6, "gh", "abcdefgh"},
        {"overwrite inside", 1, "XY", "aXYdef"},
        {"overwrite across the end", 4, "XYZ", "abcdXYZ"},
        {"nothing written", 3, "", "abcdef"},
        {"seek past the end stops at it", 99, "g", "abcdefg"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ByteVectorDataStream stream;
        Write(stream, "abc");
        Write(stream, "def");
        // Seeking to 4 and writing "XYZ" replaces "ef" and adds one byte: the size and the
        // position both become 7.
        stream.seek(c.seekTo);
        const std::string written = c.written;
        Write(stream, written);
        EXPECT_EQ(Text(stream), c.bytes);
        EXPECT_EQ(stream.size(), Text(stream).size());
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(stream.Data()), stream.size()), c.bytes);
        // A seek past the end counts as one to 6, so 99 followed by one byte leaves the position
        // at 7, with no gap before it.
        EXPECT_EQ(stream.tell(), std::min<size_t>(c.seekTo, 6) + written.size());
    }
}

TEST(ByteVectorDataStreamTest, ReadsBackWhatWasWritten)
{
    ByteVectorDataStream stream;
    Write(stream, "abcdef");
    stream.seek(0);
    stream.skip(2);
    char buffer[8] = {};
    EXPECT_EQ(stream.read(buffer, 3), 3u);
    EXPECT_EQ(std::string(buffer, 3), "cde");
    EXPECT_FALSE(stream.eof());
    // Five bytes are behind the position, so a read of eight gets only the last one and returns
    // how many it got.
    EXPECT_EQ(stream.read(buffer, 8), 1u);
    EXPECT_EQ(buffer[0], 'f');
    EXPECT_TRUE(stream.eof());
    EXPECT_EQ(stream.read(buffer, 8), 0u);
    // Going back ten from position 6 stops at the start instead of wrapping round below zero.
    stream.skip(-10);
    EXPECT_EQ(stream.tell(), 0u);
}

TEST(ByteVectorDataStreamTest, RoomKeptLetsTheBytesGrowInPlaceAndTheyAreTakenWithoutACopy)
{
    ByteVectorDataStream stream;
    // Asks for 1000 spare bytes beyond the content, to be kept up while the 5000 writes below grow
    // it to 10000.
    stream.KeepRoom(1000);
    for (int i = 0; i < 5000; ++i)
        Write(stream, "ab");
    // Taken after the writes, which may have moved the bytes; from here on they must stay where
    // they are.
    const u8* before = stream.Data();
    stream.KeepRoom(0);
    // The 1000 added bytes just fit the room kept before, so the address stays the same, and the
    // new bytes read as zero.
    stream.Resize(stream.size() + 1000);
    EXPECT_EQ(stream.Data(), before);
    EXPECT_EQ(stream.size(), 11000u);
    EXPECT_EQ(stream.Data()[10999], 0);
    stream.Resize(4);
    EXPECT_EQ(Text(stream), "abab");
    // The position was at 10000 and is pulled back to the new end.
    EXPECT_EQ(stream.tell(), 4u);
    const std::vector<u8> taken = stream.TakeBytes();
    // The same address shows that the vector's storage was handed over; the stream is then empty
    // and back at 0.
    EXPECT_EQ(taken.data(), before);
    EXPECT_EQ(std::string(taken.begin(), taken.end()), "abab");
    EXPECT_EQ(stream.size(), 0u);
    EXPECT_EQ(stream.tell(), 0u);
}
