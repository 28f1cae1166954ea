#include "importer/collada/ColladaNumberText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// A text of short plain numbers (mixed lengths and blanks) that puts the token at byte offset
// `at`, followed by more plain numbers, so that the token falls at every place of the scans'
// sixteen-byte steps in turn.
std::string TextWithTokenAt(size_t at, const std::string& token)
{
    const std::vector<std::string> fillers = {"0.5", "-1", "12.25", "+3", "7"};
    std::string text;
    for (size_t i = 0; text.size() + 1 < at; ++i)
        text += fillers[i % fillers.size()] + (i % 3 == 0 ? "\t" : " ");
    text.resize(at > 0 ? at - 1 : 0, '1');
    if (at > 0)
        text += ' ';
    text += token;
    for (int i = 0; i < 8; ++i)
        text += " -0.75 1\n2.5";
    return text;
}
} // namespace

// Each token at every offset: a non-finite one is found whole, a finite one never.
TEST(ColladaNumberTextTest, NonFiniteFloatsAreFoundWhereverTheyLie)
{
    struct Case
    {
        std::string token;
        bool nonFinite;
    };
    const std::vector<Case> cases = {
        {"nan", true},
        {"-INF", true},
        {"1e39", true},
        {"&#110;an", true},
        {std::string(39, '9'), true},               // 1e39, in digits alone
        {"-" + std::string(39, '9') + ".5", true},  // below -FLT_MAX, a run over three steps
        {std::string(38, '9'), false},              // the longest plain run that needs no look
        {std::string(39, '1'), false},              // longer, yet below 3.4e38
        {"1.5e-7", false},
        {"3.4e38", false},
    };
    for (const Case& c : cases)
        for (size_t at = 0; at < 48; ++at)
        {
            const std::string text = TextWithTokenAt(at, c.token);
            const std::string found = ColladaNumberText::FirstNonFiniteFloat(text.data(), text.size());
            EXPECT_EQ(found, c.nonFinite ? c.token : std::string()) << c.token << " at " << at << ": " << text;
        }
}

// Index lists: a byte the index reader cannot step over is found at every offset; signs, blanks
// and numeric references to them are stepped over.
TEST(ColladaNumberTextTest, NonIndexCharactersAreFoundWhereverTheyLie)
{
    for (size_t at = 0; at < 48; ++at)
    {
        std::string text;
        while (text.size() < at)
            text += std::to_string(text.size() % 97) + (text.size() % 5 ? " " : "\n");
        text.resize(at, ' ');
        const std::string tail = " 12 -3 +4&#32;5\r\n6";
        EXPECT_EQ(ColladaNumberText::FirstNonIndexCharacter((text + tail).data(), text.size() + tail.size()), 0)
            << "at " << at;
        const std::string bad = text + "x" + tail;
        EXPECT_EQ(ColladaNumberText::FirstNonIndexCharacter(bad.data(), bad.size()), 'x') << "at " << at;
        const std::string point = text + "1.5" + tail;
        EXPECT_EQ(ColladaNumberText::FirstNonIndexCharacter(point.data(), point.size()), '.') << "at " << at;
    }
}
