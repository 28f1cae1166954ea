/*
 * Turns JSON text into a QJsonValue by recursive descent over one shared cursor, at. Read cuts the
 * text at its first NUL and measures the nesting, and then Value picks a method by the first
 * character; Object and Array call Value again for what they hold. A method that succeeds leaves
 * the cursor just past what it parsed. One that fails has recorded a message through Fail, and its
 * callers hand the false up unchanged. The depth check has to come first, since the recursion
 * itself keeps no count.
 */
#include "importer/gltf/GltfJsonReader.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSet>

#include <algorithm>

#include <cmath>
#include <cstring>

QString GltfJsonReader::Read(const QByteArray& text, QJsonValue& root)
{
    const char* begin = text.constData();
    // rapidjson reads the text in place up to its terminating NUL.
    const char* nul = static_cast<const char*>(std::memchr(begin, '\0', static_cast<size_t>(text.size())));
    const char* end = nul ? nul : begin + text.size();
    const long long tooDeep = FirstTooDeep(begin, end);
    if (tooDeep >= 0)
        return QStringLiteral("The JSON nests arrays and objects deeper than %1 levels at byte %2")
            .arg(MaxDepth)
            .arg(tooDeep);
    GltfJsonReader reader(begin, end);
    reader.SkipBlanks();
    if (reader.at == end)
        return QStringLiteral("The JSON is empty");
    // Trailing text is found only after Value has filled root, so a caller must go by the returned
    // message and not by root.
    if (reader.Value(root))
    {
        reader.SkipBlanks();
        if (reader.at != end)
            reader.Fail("more text after the document's value");
    }
    return reader.error;
}

long long GltfJsonReader::FirstTooDeep(const char* begin, const char* end)
{
    // Bracket kinds are not matched: "[}" returns to depth 0, and the parser stops at that
    // mismatch anyway. The count never drops below 0, so stray closing brackets cannot make room
    // for deeper nesting later.
    int depth = 0;
    bool inString = false;
    for (const char* c = begin; c < end; ++c)
    {
        if (inString)
        {
            if (*c == '\\')
                ++c; // an escaped character never ends the string
            else if (*c == '"')
                inString = false;
        }
        else if (*c == '"')
            inString = true;
        else if (*c == '[' || *c == '{')
        {
            // 256 open levels pass and the next one is reported: for 300 "[" in a row the result
            // is offset 256.
            if (++depth > MaxDepth)
                return c - begin;
        }
        else if ((*c == ']' || *c == '}') && depth > 0)
            --depth;
    }
    return -1;
}

bool GltfJsonReader::Value(QJsonValue& value)
{
    if (at == end)
        return Fail("a value is missing");
    // Whatever starts no other kind of value goes to Number, which also reports characters that
    // start no value at all.
    switch (*at)
    {
    case '{':
        return Object(value);
    case '[':
        return Array(value);
    case '"':
    {
        QString text;
        if (!String(text))
            return false;
        value = text;
        return true;
    }
    case 't':
        return Literal("true", true, value);
    case 'f':
        return Literal("false", false, value);
    case 'n':
        return Literal("null", QJsonValue(), value);
    default:
        return Number(value);
    }
}

bool GltfJsonReader::Object(QJsonValue& value)
{
    // The members are gathered first and turned into an object once, at the closing brace; the set
    // only answers whether a key was seen.
    std::vector<std::pair<QString, QJsonValue>> members;
    QSet<QString> keys;
    ++at;
    SkipBlanks();
    if (at < end && *at == '}')
    {
        ++at;
        value = QJsonObject();
        return true;
    }
    for (;;)
    {
        // Tested again after each comma, so {"a":1,} fails here, at the brace.
        if (at == end || *at != '"')
            return Fail("an object's key is missing");
        QString key;
        if (!String(key))
            return false;
        SkipBlanks();
        if (at == end || *at != ':')
            return Fail("a colon is missing after an object's key");
        ++at;
        SkipBlanks();
        QJsonValue member;
        // A repeated key's value is parsed too, as the cursor must pass it and a fault in it must
        // count. {"a":1,"a":2} keeps 1.
        if (!Value(member))
            return false;
        // Assimp looks members up with rapidjson's FindMember, which finds the first.
        if (!keys.contains(key))
        {
            keys.insert(key);
            members.emplace_back(key, member);
        }
        SkipBlanks();
        if (at < end && *at == ',')
        {
            ++at;
            SkipBlanks();
            continue;
        }
        if (at < end && *at == '}')
        {
            ++at;
            value = ObjectOf(members);
            return true;
        }
        return Fail("a comma or a closing brace is missing in an object");
    }
}

// Relies on each key being there once: insert replaces an earlier value, and std::sort gives no
// order among equal keys, so the value kept for a repeated key would be arbitrary.
QJsonObject GltfJsonReader::ObjectOf(std::vector<std::pair<QString, QJsonValue>>& members)
{
    // QJsonObject keeps its keys sorted and moves the later ones on each insertion: in key
    // order every insertion is an append (200,000 keys in file order took 6 s).
    std::sort(members.begin(), members.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    QJsonObject object;
    for (const auto& member : members)
        object.insert(member.first, member.second);
    return object;
}

bool GltfJsonReader::Array(QJsonValue& value)
{
    QJsonArray array;
    ++at;
    SkipBlanks();
    if (at < end && *at == ']')
    {
        ++at;
        value = array;
        return true;
    }
    for (;;)
    {
        QJsonValue element;
        // A comma always asks for another element: in [1,] the bracket reaches Number and is
        // refused as an unknown value.
        if (!Value(element))
            return false;
        array.append(element);
        SkipBlanks();
        if (at < end && *at == ',')
        {
            ++at;
            SkipBlanks();
            continue;
        }
        if (at < end && *at == ']')
        {
            ++at;
            value = array;
            return true;
        }
        return Fail("a comma or a closing bracket is missing in an array");
    }
}

bool GltfJsonReader::String(QString& text)
{
    // Raw bytes are collected and decoded together at the end, because a character of several
    // UTF-8 bytes arrives here one byte per pass.
    QByteArray bytes;
    ++at; // the opening quote
    while (at < end && *at != '"')
    {
        // Unsigned, since with a signed char the bytes from 0x80 up would compare as negative and
        // be refused as control characters.
        const unsigned char c = static_cast<unsigned char>(*at);
        if (c < 0x20)
            return Fail("a string holds a control character");
        if (c != '\\')
        {
            bytes.append(*at++);
            continue;
        }
        // A backslash as the last byte leaves the loop and is reported as an unclosed string.
        if (++at == end)
            break;
        const char escaped = *at++;
        // The position in this list picks the character from the parallel list below: "n" is at
        // index 5, where the other holds a line feed. strchr also finds the terminating NUL, hence
        // the separate test for it.
        const char* plain = std::strchr("\"\\/bfnrt", escaped);
        if (escaped == 'u')
        {
            if (!UnicodeEscape(bytes))
                return false;
        }
        else if (escaped != '\0' && plain)
            bytes.append("\"\\/\b\f\n\r\t"[plain - "\"\\/bfnrt"]);
        else
            return Fail("a string holds an unknown escape");
    }
    if (at == end)
        return Fail("a string is not closed");
    ++at;
    text = QString::fromUtf8(bytes);
    return true;
}

bool GltfJsonReader::UnicodeEscape(QByteArray& bytes)
{
    unsigned code = 0;
    if (!Hex4(code))
        return false;
    if (code >= 0xD800 && code <= 0xDBFF)
    {
        unsigned low = 0;
        if (end - at < 2 || at[0] != '\\' || at[1] != 'u')
            return Fail("a string holds half of a surrogate pair");
        at += 2;
        if (!Hex4(low))
            return false;
        if (low < 0xDC00 || low > 0xDFFF)
            return Fail("a string holds half of a surrogate pair");
        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
    }
    bytes.append(QString::fromUcs4(reinterpret_cast<const char32_t*>(&code), 1).toUtf8());
    return true;
}

bool GltfJsonReader::Hex4(unsigned& code)
{
    // Checked once for all four digits, so the loop can read without testing for the end.
    if (end - at < 4)
        return Fail("a string's \\u escape is cut short");
    for (int i = 0; i < 4; ++i, ++at)
    {
        const char c = *at;
        const int digit = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : -1;
        if (digit < 0)
            return Fail("a string's \\u escape is not hexadecimal");
        // Needs code to start at 0: "00e9" gives 0, 0, 14 and then 14 * 16 + 9 = 233.
        code = code * 16 + static_cast<unsigned>(digit);
    }
    return true;
}

bool GltfJsonReader::Number(QJsonValue& value)
{
    // The grammar is walked first to find where the number ends and to refuse forms such as "+1",
    // ".5" or "1."; only the accepted span is converted.
    const char* start = at;
    auto digits = [this]() {
        const char* first = at;
        while (at < end && *at >= '0' && *at <= '9')
            ++at;
        return at > first;
    };
    if (at < end && *at == '-')
        ++at;
    // In "01" the number ends after the 0, and the caller then refuses the 1 as unexpected text.
    if (at < end && *at == '0')
        ++at; // a leading zero stands alone
    else if (!digits())
        return Fail("an unknown value");
    if (at < end && *at == '.')
    {
        ++at;
        if (!digits())
            return Fail("a number has no digits after its point");
    }
    if (at < end && (*at == 'e' || *at == 'E'))
    {
        ++at;
        if (at < end && (*at == '+' || *at == '-'))
            ++at;
        if (!digits())
            return Fail("a number has no digits in its exponent");
    }
    // rapidjson reads a number below a double's range as 0 and refuses one above it.
    const double number = QByteArray(start, static_cast<int>(at - start)).toDouble();
    if (!std::isfinite(number))
        return Fail("a number is too large for a double");
    value = number;
    return true;
}

bool GltfJsonReader::Literal(const char* word, const QJsonValue& meaning, QJsonValue& value)
{
    const size_t length = std::strlen(word);
    // The length is compared first so that memcmp never reads beyond end. What follows the word is
    // left to the caller, which refuses the rest of "trueish".
    if (static_cast<size_t>(end - at) < length || std::memcmp(at, word, length) != 0)
        return Fail("an unknown value");
    at += length;
    value = meaning;
    return true;
}

void GltfJsonReader::SkipBlanks()
{
    while (at < end && (*at == ' ' || *at == '\t' || *at == '\n' || *at == '\r'))
        ++at;
}

bool GltfJsonReader::Fail(const char* what)
{
    // Offsets count from 0: [1 2] is reported at byte 3, where the comma was expected.
    if (error.isEmpty())
        error = QStringLiteral("The JSON is not well-formed at byte %1: %2").arg(at - begin).arg(QLatin1String(what));
    return false;
}
