#pragma once

#include <QString>

// Which local files may be read: those inside one root folder. Paths are compared with symbolic
// links, "." and ".." resolved, so that neither a link nor a climb leads out of the root, and a
// root reached through a link holds what its target holds. Qt's core alone, so that any program
// of the project can link it.
class FileReadRule
{
public:
    // The rule for the texture files of a local model: the texture root the host set, or, when
    // that is empty, the folder that holds the model's folder.
    static FileReadRule ForModelTextures(const QString& textureRoot, const QString& modelFile);

    explicit FileReadRule(const QString& rootFolder);

    // The root, resolved as CanonicalPath resolves it.
    const QString& Root() const { return root; }
    // True when path is the root or lies below it.
    bool Allows(const QString& path) const;
    // True when path lies below the root (a file there, never the root itself).
    bool AllowsInside(const QString& path) const;
    // The error for a texture file the rule refuses, naming both resolved paths.
    QString TextureRefusal(const QString& path) const;

    // The absolute path with symbolic links, "." and ".." resolved as far as it exists: a
    // missing file is named below its nearest existing folder's resolved path (a model in a
    // linked folder names its missing textures inside its root, and a link out of the root is
    // seen as one).
    static QString CanonicalPath(const QString& path);

private:
    QString root;
};
