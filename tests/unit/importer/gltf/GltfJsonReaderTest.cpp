/*
 * Pins down which texts GltfJsonReader::Read accepts and which it refuses, so that it agrees with
 * RapidJSON on both. Read fills its second argument and returns a problem text, which is empty on
 * success. The first table compares the values read, the second the whole message, byte offset
 * included.
 */
#include "importer/gltf/GltfJsonReader.h"
#include "tests/support/QtPrinters.h"

#include <QJsonArray>
#include <QJsonObject>
#include <gtest/gtest.h>

TEST(GltfJsonReaderTest, ReadsWhatRapidjsonReads)
{
    const struct
    {
        const char* name;
        // The NUL case passes its length of 16: 8 bytes of JSON, the NUL and 7 of garbage. Without
        // it QByteArray would itself stop at the NUL and the reader would never meet the rest.
        QByteArray text;
        QJsonValue value;
    } cases[] = {
        {"the first of repeated keys", R"({"uri": "a", "uri": "b"})", QJsonObject{{"uri", "a"}}},
        {"text up to its first NUL", QByteArray("{\"a\": 1}\0garbage", 16), QJsonObject{{"a", 1}}},
        {"a number below a double's range", "[1e-400, -0, 2.5E3]", QJsonArray{0.0, -0.0, 2500.0}},
        {"escapes and a surrogate pair", R"(["\"\\\/\b\f\n\r\t", "\u00e9\ud83d\ude00"])",
         QJsonArray{"\"\\/\b\f\n\r\t", QString::fromUtf8("\u00e9\U0001F600")}},
        {"bytes that are not UTF-8", "[\"\xff\"]", QJsonArray{QString(QChar::ReplacementCharacter)}},
        {"blanks around everything", " \t\r\n{ \"a\" : [ true , false , null ] } \n",
         QJsonObject{{"a", QJsonArray{true, false, QJsonValue()}}}},
    };
    for (const auto& c : cases)
    {
        QJsonValue value;
        EXPECT_EQ(GltfJsonReader::Read(c.text, value), QString()) << c.name;
        EXPECT_EQ(value, c.value) << c.name;
    }
}

TEST(GltfJsonReaderTest, RefusesWhatRapidjsonRefuses)
{
    const struct
    {
        const char* name;
        QByteArray text;
        // Offsets count bytes from 0. In [01] the 1 at byte 2 stands where a comma is due. In the
        // nesting case 304 bytes precede the 257 open brackets, so the one past 256 levels is at
        // 304 + 256 = 560.
        const char* problem;
    } cases[] = {
        {"an empty text", " ", "The JSON is empty"},
        {"a trailing comma", "[1,]", "The JSON is not well-formed at byte 3: an unknown value"},
        {"a comment", "{/* c */}", "The JSON is not well-formed at byte 1: an object's key is missing"},
        {"NaN", "[NaN]", "The JSON is not well-formed at byte 1: an unknown value"},
        {"a number beyond a double", "[1e400]", "The JSON is not well-formed at byte 6: a number is too large for a double"},
        {"a leading zero", "[01]", "The JSON is not well-formed at byte 2: a comma or a closing bracket is missing in an array"},
        {"a control character in a string", "[\"a\tb\"]", "The JSON is not well-formed at byte 3: a string holds a control character"},
        {"half of a surrogate pair", R"(["\ud83d"])", "The JSON is not well-formed at byte 8: a string holds half of a surrogate pair"},
        {"a second value", "{} {}", "The JSON is not well-formed at byte 3: more text after the document's value"},
        {"a string cut short", "[\"abc", "The JSON is not well-formed at byte 5: a string is not closed"},
        {"brackets inside strings do not nest", "[\"" + QByteArray(300, '[') + "\"]" + QByteArray(257, '['),
         "The JSON nests arrays and objects deeper than 256 levels at byte 560"},
    };
    for (const auto& c : cases)
    {
        QJsonValue value;
        EXPECT_EQ(GltfJsonReader::Read(c.text, value), QString(c.problem)) << c.name;
    }
}
