/*
 * Decides whether a path lies inside one root folder by resolving both to canonical absolute paths
 * and comparing them as text.
 */
#include "platform/asset/FileReadRule.h"

#include <QDir>
#include <QFileInfo>

namespace
{
// True when target lies below folder, both resolved.
bool LiesBelow(const QString& target, const QString& folder)
{
    // The closing slash keeps siblings apart: with folder "/data/tex", "/data/tex2/a.png" does not
    // match.
    const QString prefix = folder.endsWith('/') ? folder : folder + '/';
    return target.startsWith(prefix) && target.length() > prefix.length();
}
} // namespace

FileReadRule FileReadRule::ForModelTextures(const QString& textureRoot, const QString& modelFile)
{
    if (!textureRoot.isEmpty())
        return FileReadRule(textureRoot);
    // Goes up two levels: "/m/house/a.dae" gives "/m", so textures in a sibling folder are
    // allowed.
    return FileReadRule(QFileInfo(QFileInfo(modelFile).absolutePath()).absolutePath());
}

FileReadRule::FileReadRule(const QString& rootFolder) :
    root(CanonicalPath(rootFolder))
{
}

bool FileReadRule::Allows(const QString& path) const
{
    const QString target = CanonicalPath(path);
    return target == root || LiesBelow(target, root);
}

bool FileReadRule::AllowsInside(const QString& path) const
{
    return LiesBelow(CanonicalPath(path), root);
}

QString FileReadRule::TextureRefusal(const QString& path) const
{
    return "Texture file " + CanonicalPath(path) + " lies outside the texture root " + root +
           " (the option --texture-root sets another)";
}

QString FileReadRule::CanonicalPath(const QString& path)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    QString existing = absolute;
    QString rest;
    // Climbs until a folder exists, collecting the missing part in rest. With "/srv/link" leading
    // to "/data", the missing "/srv/link/new/a.png" collects "/new/a.png" and becomes
    // "/data/new/a.png".
    for (int slash = existing.lastIndexOf('/'); slash > 0; slash = existing.lastIndexOf('/'))
    {
        const QString canonical = QFileInfo(existing).canonicalFilePath();
        if (!canonical.isEmpty())
            return QDir::cleanPath(canonical + rest);
        rest = existing.mid(slash) + rest;
        existing = existing.left(slash);
    }
    return QDir::cleanPath(absolute);
}
