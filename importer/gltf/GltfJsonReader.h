#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QJsonObject>
#include <QString>

#include <utility>
#include <vector>

// Reads a glTF document's JSON as Assimp 5.2.5's reader (rapidjson, default flags) takes it,
// so that a guard sees the values Assimp will use: of repeated keys in an object the first
// counts (Qt's reader keeps the last), the text ends at its first NUL byte, bytes that are not
// UTF-8 are accepted, and what rapidjson refuses (comments, trailing commas, NaN, numbers
// beyond a double) is refused. rapidjson recurses once per nesting level, so the nesting is
// measured on the raw bytes before anything is parsed.
class GltfJsonReader
{
public:
    // Arrays and objects may nest this deep; far beyond any real model, far below a stack overflow.
    static constexpr int MaxDepth = 256;

    // Parses text into root; the problem as a sentence for the log, or empty.
    static QString Read(const QByteArray& text, QJsonValue& root);

private:
    GltfJsonReader(const char* begin, const char* end) : at(begin), begin(begin), end(end) {}

    // The offset of the first bracket that opens a level beyond MaxDepth, or -1.
    static long long FirstTooDeep(const char* begin, const char* end);

    // Each parses the value starting at the cursor; false (with error set) on a fault.
    bool Value(QJsonValue& value);
    bool Object(QJsonValue& value);
    bool Array(QJsonValue& value);
    bool String(QString& text);
    bool Number(QJsonValue& value);
    bool Literal(const char* word, const QJsonValue& meaning, QJsonValue& value);
    // An object of the members (sorted here), each key once.
    static QJsonObject ObjectOf(std::vector<std::pair<QString, QJsonValue>>& members);
    // Appends the character of the \u escape at the cursor (after the "\u") as UTF-8.
    bool UnicodeEscape(QByteArray& bytes);
    bool Hex4(unsigned& code);

    void SkipBlanks();
    // Sets the error (once) at the cursor; always false.
    bool Fail(const char* what);

    const char* at;
    const char* begin;
    const char* end;
    QString error;
};
