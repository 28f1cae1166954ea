#include "importer/collada/ColladaNumberText.h"

#include "importer/collada/ByteBlock.h"
#include "importer/collada/ColladaMarkupScanner.h"

#include <QByteArray>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

namespace
{
// Byte classes of number text: blanks part numbers, plain bytes (digits, signs, the point)
// need no closer look unless a number of them is too long for a float.
enum ByteClass : unsigned char
{
    Other,
    Blank,
    Plain
};

// The bytes of the classes besides digits (plain), also for testing sixteen at a time.
constexpr char BlankBytes[] = " \t\n\r";
constexpr char PlainSymbols[] = "+-.";
constexpr char Digits[] = "0123456789";
// Besides digits, what Assimp's index reader steps over: signs and blanks.
constexpr char IndexSymbols[] = "+- \t\n\r";

struct ByteClasses
{
    unsigned char of[256] = {};
    ByteClasses()
    {
        for (const char* c = BlankBytes; *c; ++c)
            of[static_cast<unsigned char>(*c)] = Blank;
        for (const char* set : {PlainSymbols, Digits})
            for (const char* c = set; *c; ++c)
                of[static_cast<unsigned char>(*c)] = Plain;
    }
};
const ByteClasses classes;

// The bytes that Assimp's index reader steps over: digits, signs and blanks.
struct IndexBytes
{
    bool of[256] = {};
    IndexBytes()
    {
        for (const char* set : {IndexSymbols, Digits})
            for (const char* c = set; *c; ++c)
                of[static_cast<unsigned char>(*c)] = true;
    }
};
const IndexBytes indexBytes;

bool IsIndexCharacter(unsigned value)
{
    return value < 256 && indexBytes.of[value];
}

// A float's largest decimal exponent: 3.4e38.
const int LargestExponent = 38;

// Steps over the numbers from at on (at a number's start or a blank) that are finite for
// sure: plain bytes, none longer than a float's digits can be. Sixteen bytes at a time; the
// start of the first number it cannot vouch for, or of the text's last sixteen bytes or fewer.
size_t SkipPlainNumbers(const char* text, size_t at, size_t length)
{
    size_t numberStart = at;
    size_t run = 0; // bytes of the number that goes on into the next block
    for (; length - at >= ByteBlock::Size; at += ByteBlock::Size)
    {
        const ByteBlock block(text + at);
        const ByteBlock::Mask blank = block.AnyOf(BlankBytes);
        if ((~(blank | block.DigitsOr(PlainSymbols))).Any())
            return numberStart;
        if (!blank.Any())
        {
            run += ByteBlock::Size;
            if (run > LargestExponent)
                return numberStart;
            continue;
        }
        // The numbers between two blanks of a block are shorter than any limit.
        if (run + blank.First() > LargestExponent)
            return numberStart;
        run = ByteBlock::Size - 1 - blank.Last();
        numberStart = at + blank.Last() + 1;
    }
    return numberStart;
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool StartsWithWord(const char* token, size_t length, const char* word)
{
    const size_t size = std::strlen(word);
    return length >= size && qstrnicmp(token, word, static_cast<uint>(size)) == 0;
}


// The value of the numeric character reference at text[i] ("&#...;" or "&#x...;") and, in
// end, the position after its ";"; false when there is none there.
bool NumericReference(const char* text, size_t length, size_t i, unsigned& value, size_t& end)
{
    const void* semicolon = std::memchr(text + i, ';', std::min<size_t>(length - i, 12));
    if (!semicolon)
        return false;
    const size_t at = static_cast<const char*>(semicolon) - text;
    const long code = ColladaMarkupScanner::CharacterCode(std::string_view(text + i + 1, at - i - 1));
    if (code < 0)
        return false;
    value = static_cast<unsigned>(code);
    end = at + 1;
    return true;
}
} // namespace

std::string ColladaNumberText::FirstNonFiniteFloat(const char* text, size_t length)
{
    size_t i = 0;
    while (i < length)
    {
        i = SkipPlainNumbers(text, i, length);
        while (i < length && classes.of[static_cast<unsigned char>(text[i])] == Blank)
            ++i;
        const size_t start = i;
        bool plain = true;
        for (unsigned char kind; i < length && (kind = classes.of[static_cast<unsigned char>(text[i])]) != Blank; ++i)
            plain = plain && kind == Plain;
        // Up to 38 digits stay below 1e38.
        if (i > start && (!plain || i - start > LargestExponent) && IsNonFiniteToken(text + start, i - start))
            return std::string(text + start, i - start);
    }
    return std::string();
}

std::string ColladaNumberText::WithReferencesDecoded(const char* text, size_t length)
{
    std::string decoded;
    for (size_t i = 0; i < length;)
    {
        unsigned value = 0;
        size_t end = 0;
        if (text[i] == '&' && NumericReference(text, length, i, value, end) && value < 0x80)
        {
            decoded += static_cast<char>(value);
            i = end;
        }
        else
            decoded += text[i++];
    }
    return decoded;
}

bool ColladaNumberText::IsNonFiniteToken(const char* token, size_t length)
{
    // Assimp's XML reader decodes character references, so "&#110;an" is read as "nan".
    if (std::memchr(token, '&', length))
    {
        const std::string decoded = WithReferencesDecoded(token, length);
        return IsNonFiniteToken(decoded.data(), std::min(decoded.size(), decoded.find('&')));
    }
    size_t i = token[0] == '+' || token[0] == '-' ? 1 : 0;
    // Assimp's number reader takes these words (after a sign) for NaN and infinity.
    if (StartsWithWord(token + i, length - i, "nan") || StartsWithWord(token + i, length - i, "inf"))
        return true;
    long long integerDigits = 0; // significant digits before the point
    long long leadingZeros = 0;  // zeros after the point before the first significant digit
    bool significant = false;
    for (; i < length && IsDigit(token[i]); ++i)
        if (significant || token[i] != '0')
        {
            significant = true;
            ++integerDigits;
        }
    if (i < length && token[i] == '.')
        for (++i; i < length && IsDigit(token[i]); ++i)
        {
            if (!significant && token[i] == '0')
                ++leadingZeros;
            significant = significant || token[i] != '0';
        }
    long long exponent = 0;
    if (i < length && (token[i] == 'e' || token[i] == 'E'))
    {
        size_t j = i + 1;
        const bool negative = j < length && token[j] == '-';
        j += j < length && (token[j] == '-' || token[j] == '+');
        for (; j < length && IsDigit(token[j]); ++j)
            exponent = std::min(exponent * 10 + (token[j] - '0'), 1000000LL);
        exponent = negative ? -exponent : exponent;
        i = j;
    }
    if (!significant)
        return false;
    const long long magnitude = (integerDigits > 0 ? integerDigits - 1 : -(leadingZeros + 1)) + exponent;
    if (magnitude != LargestExponent)
        return magnitude > LargestExponent;
    return std::fabs(QByteArray(token, static_cast<int>(i)).toDouble()) > FLT_MAX;
}

char ColladaNumberText::FirstNonIndexCharacter(const char* text, size_t length)
{
    size_t i = 0;
    while (i < length)
    {
        // Digits, signs and blanks: nearly all of the text.
        i = ByteBlock::DigitsOrRunEnd(text, i, length, IndexSymbols);
        if (i == length)
            break;
        unsigned value = 0;
        size_t end = 0;
        // Assimp's XML reader decodes a numeric character reference and keeps any other "&".
        if (text[i] == '&' && NumericReference(text, length, i, value, end) && IsIndexCharacter(value))
        {
            i = end;
            continue;
        }
        return text[i];
    }
    return 0;
}
