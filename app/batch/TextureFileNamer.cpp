/*
 * Settles texture names by comparing SHA-256 digests, both with names claimed earlier through this
 * object and with files on disk. Claim tries the wanted name, then "-2", "-3" and so on until Fits
 * accepts one, and records it for later calls. Nothing is written here.
 */
#include "app/batch/TextureFileNamer.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace
{
QByteArray Digest(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}
} // namespace

TextureFileNamer::TextureFileNamer(const QString& outputFolder) :
    folder(outputFolder)
{
}

QString TextureFileNamer::Claim(const QString& wantedName, const QByteArray& bytes, bool& present,
                                const QString& replaceable)
{
    const QByteArray digest = Digest(bytes);
    QString name = wantedName;
    // present is reset by each Fits call, so it ends up describing the accepted name.
    for (int n = 2; !Fits(name, digest, replaceable, present); ++n)
        name = Suffixed(wantedName, n);
    claims[name] = digest;
    return name;
}

bool TextureFileNamer::Fits(const QString& name, const QByteArray& digest, const QString& replaceable,
                            bool& present) const
{
    present = false;
    // Checked before replaceable, so a name claimed for other bytes is refused even then.
    if (claims.contains(name) && claims.value(name) != digest)
        return false;
    QFile existing(QDir(folder).filePath(name));
    if (!existing.exists())
        return true;
    if (name == replaceable)
    {
        present = existing.open(QIODevice::ReadOnly) && Digest(existing.readAll()) == digest;
        return true;
    }
    if (!existing.open(QIODevice::ReadOnly))
        return false;
    present = Digest(existing.readAll()) == digest;
    return present;
}

void TextureFileNamer::Reserve(const QString& name)
{
    // No bytes have an empty digest.
    claims[name] = QByteArray();
}

QString TextureFileNamer::Suffixed(const QString& name, int n)
{
    const QString suffix = QFileInfo(name).suffix();
    // The extra 1 is the dot: "skin.png" has 8 characters, and 8 - 3 - 1 leaves "skin".
    const QString base = suffix.isEmpty() ? name : name.left(name.size() - suffix.size() - 1);
    const QString suffixed = base + QLatin1Char('-') + QString::number(n);
    return suffix.isEmpty() ? suffixed : suffixed + QLatin1Char('.') + suffix;
}
