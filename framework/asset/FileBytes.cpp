/*
 * Moves whole files between disk and memory, reporting failure by a false result and an optional
 * text, for which reason may be null.
 */
#include "framework/asset/FileBytes.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

bool ReadFileBytes(const QString& path, std::vector<u8>& data, QString* reason)
{
    // Cleared first, so a caller never sees old bytes after a failure.
    data.clear();
    const QFileInfo info(path);
    if (!info.isFile())
    {
        if (reason)
            *reason = "file \"" + path + (info.exists() ? "\" is not a regular file" : "\" does not exist");
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
    {
        if (reason)
            *reason = "file \"" + path + "\" cannot be opened: " + file.errorString();
        return false;
    }
    // Read straight into data: a model of some tens of MB is not held, nor faulted in, twice.
    data.resize(static_cast<size_t>(file.size()));
    // An empty file skips the read, since data() may be null then, and still counts as success.
    const qint64 read = data.empty() ? 0 : file.read(reinterpret_cast<char*>(data.data()), file.size());
    if (read != file.size() || file.error() != QFileDevice::NoError)
    {
        data.clear();
        if (reason)
            *reason = "file \"" + path + "\" cannot be read: " + file.errorString();
        return false;
    }
    return true;
}

bool WriteFileBytes(const QString& path, const u8* data, size_t numBytes, QString* reason)
{
    // QSaveFile writes to a temporary file that commit() renames over the target. A failed open or
    // a short write skips commit, and the existing file stays as it was.
    QSaveFile file(path);
    const bool written = file.open(QIODevice::WriteOnly) &&
                         file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(numBytes)) ==
                             static_cast<qint64>(numBytes) &&
                         file.commit();
    if (!written && reason)
        *reason = "file \"" + path + "\" cannot be written: " + file.errorString();
    return written;
}
