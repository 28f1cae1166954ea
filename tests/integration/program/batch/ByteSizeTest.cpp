/*
 * Runs ByteSize::Parse and ByteSize::Format over tables of cases. Text that is no size gives -1,
 * which leaves 0 free as a valid answer.
 */
#include "app/batch/ByteSize.h"

#include <gtest/gtest.h>

TEST(ByteSize, ParsesTheFormsUsersWrite)
{
    const struct
    {
        const char* text;
        qint64 bytes;
    } cases[] = {
        {"1000000", 1000000},  {"4GiB", 4LL << 30}, {"4g", 4LL << 30}, {"512M", 512LL << 20},
        {"512 MB", 512LL << 20}, {"64kib", 64LL << 10}, {"2T", 2LL << 40}, {"0", 0},
        {"", -1}, {"lots", -1}, {"4.5G", -1}, {"-1", -1}, {"4 GiBs", -1}, {"99999999999999999999", -1},
        {"9000000000T", -1},
    };
    // 9000000000T would be about 9.9e21 bytes, past what a qint64 holds, so it gives -1.
    for (const auto& c : cases)
        EXPECT_EQ(ByteSize::Parse(c.text), c.bytes) << c.text;
}

TEST(ByteSize, FormatsInTheLargestFittingUnit)
{
    const struct
    {
        qint64 bytes;
        const char* text;
    } cases[] = {
        {512, "512 bytes"}, {4LL << 30, "4 GiB"}, {3LL << 29, "1.5 GiB"}, {1536, "1.5 KiB"}, {(1LL << 20) + 1, "1 MiB"},
    };
    // 3 << 29 is 1.5 * 2^30, hence "1.5 GiB".
    for (const auto& c : cases)
        EXPECT_EQ(ByteSize::Format(c.bytes), c.text) << c.bytes;
}
