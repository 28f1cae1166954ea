#pragma once

#include <cstddef>
#include <string>

// Facts about number lists written as text, as Assimp 5.2.5's COLLADA reader takes them.
class ColladaNumberText
{
public:
    // The most numbers a text of this many bytes can hold: each takes a byte and a blank.
    static long long Capacity(long long bytes) { return (bytes + 1) / 2; }

    // The first number of the text that Assimp would read as infinite or NaN in a 32-bit
    // float ("nan", "inf", "1e39"); empty when there is none.
    static std::string FirstNonFiniteFloat(const char* text, size_t length);

    // The first character of an index list that Assimp's index reader cannot step over
    // (anything but digits, signs and blanks, a numeric character reference counting as the
    // character it names), or 0.
    static char FirstNonIndexCharacter(const char* text, size_t length);

    // The text with numeric character references below 128 replaced by their characters, as
    // Assimp's XML reader hands the text over.
    static std::string WithReferencesDecoded(const char* text, size_t length);

private:
    ColladaNumberText() = delete;

    // True when the number token (no blanks) reads as a value outside a float's range.
    static bool IsNonFiniteToken(const char* token, size_t length);
};
