#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

// Chooses the names texture files get in one output folder, so that two different files are
// never written under one name there: a later one gets a suffix ("skin-2.png"), and a file
// already there (or claimed before) with the same bytes keeps its name and is written once.
class TextureFileNamer
{
public:
    // folder: the output folder whose files count as taken names.
    explicit TextureFileNamer(const QString& folder);

    // The name for a file of these bytes that would be called wantedName. present tells
    // whether the folder holds that name with these bytes already (nothing to write).
    // replaceable: a name whose file this one may replace, whatever it holds (the same
    // avatar's earlier file); empty for none.
    QString Claim(const QString& wantedName, const QByteArray& bytes, bool& present,
                  const QString& replaceable = QString());

    // Keeps name from every texture (another file of the same avatar takes it).
    void Reserve(const QString& name);

    // name with "-n" put before its suffix: "skin.png", 2 -> "skin-2.png".
    static QString Suffixed(const QString& name, int n);

private:
    // Whether name is free for bytes: unclaimed and absent, replaceable, or holding the same bytes.
    bool Fits(const QString& name, const QByteArray& digest, const QString& replaceable, bool& present) const;

    QString folder;
    QMap<QString, QByteArray> claims; // name -> digest of the bytes it was claimed for
};
