#pragma once

#include "framework/asset/IAssetStorage.h"
#include "platform/asset/FileReadRule.h"

#include <QString>

// A named directory of local asset files, served by the local provider. Its assets are
// referenced as "local://" plus the file's path inside the directory.
class LocalAssetStorage : public IAssetStorage
{
public:
    // directory is made absolute and clean.
    LocalAssetStorage(const QString& directory, const QString& name);

    // The name given at construction.
    QString Name() const override { return name; }
    // "local://" + name.
    QString FullRefForName(const QString& name) const override;
    // Local files are the user's own.
    bool Trusted() const override { return true; }

    // The absolute directory, without a trailing slash.
    QString Directory() const { return directory; }
    // The absolute path of a relative file name inside the directory; empty when the name
    // leads outside it, by a climb or through a symbolic link (or is empty).
    QString FilePathForName(const QString& relativeName) const;
    // True when the absolute path lies inside the directory, links resolved.
    bool Contains(const QString& absolutePath) const;

private:
    QString directory;
    QString name;
    FileReadRule readRule; // the directory's files, and nothing a link inside it leads to
};
