#pragma once

#include <QByteArray>
#include <QString>

// A data: URI of a glTF document as Assimp 5.2.5 takes it apart: a header (media type and
// parameters) up to the first comma, and the data after it, base64 when a parameter says so.
class GltfDataUri
{
public:
    // The uri's text, "data:" and all.
    explicit GltfDataUri(const QByteArray& text);

    // Where the header ends; -1 without a comma.
    int Comma() const { return comma; }
    bool Base64() const { return base64; }
    // The text after the comma.
    const QByteArray& Text() const { return data; }
    // The bytes the uri holds: four base64 characters make three bytes, characters outside the
    // alphabet count as 0, and the last two '=' shorten the result, as Assimp decodes them.
    QByteArray Bytes() const;

    // A base64 data: URI holding bytes.
    static QString Of(const QByteArray& bytes);

private:
    int comma;
    bool base64 = false;
    QByteArray data;
};
