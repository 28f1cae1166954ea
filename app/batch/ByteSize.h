#pragma once

#include <QString>

// Amounts of memory as users write and read them: "4GiB", "512M", "1000000".
class ByteSize
{
public:
    // A whole number of bytes, optionally with a suffix K, M, G or T (powers of 1024, each
    // also written KB or KiB, any letter case); -1 when text is not such an amount.
    static qint64 Parse(const QString& text);
    // The amount in the largest unit that shows it with at most one decimal: "4 GiB", "1.5 MiB", "512 bytes".
    static QString Format(qint64 bytes);
};
