/*
 * Finds the plug-in library, loads it into the process and hands the framework to its entry
 * function. Load reports through its return value, with the reason in error or the file used in
 * loadedPath.
 */
#include "app/worker/PluginLoader.h"

#include "plugin/HalvanePluginMain.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

namespace
{
const char* const libraryFile = "libVelquorComponents.so";
} // namespace

QStringList PluginLoader::DefaultCandidates()
{
    const QDir programFolder(QCoreApplication::applicationDirPath());
    return {programFolder.filePath(libraryFile),
            QDir::cleanPath(programFolder.filePath(QStringLiteral(VELQUOR_PLUGIN_RELATIVE_DIR "/") + libraryFile))};
}

bool PluginLoader::Load(Framework* framework, const QString& path)
{
    const QStringList candidates = path.isEmpty() ? DefaultCandidates() : QStringList{path};
    QString library;
    // The first file that exists is final: if it cannot be loaded, later candidates are not tried.
    for (const QString& candidate : candidates)
        if (QFileInfo(candidate).isFile())
        {
            library = candidate;
            break;
        }
    if (library.isEmpty())
    {
        error = QStringLiteral("the plug-in library was not found (looked for %1)").arg(candidates.join(", "));
        return false;
    }

    // Never unloaded: QLibrary's destructor keeps the library in the process.
    QLibrary plugin(library);
    using Entry = decltype(&HalvanePluginMain);
    // resolve loads the library on first use and gives null both for a failed load and for a
    // missing symbol; errorString tells which.
    auto entry = reinterpret_cast<Entry>(plugin.resolve("HalvanePluginMain"));
    if (!entry)
    {
        error = QStringLiteral("cannot use the plug-in library %1: %2").arg(library, plugin.errorString());
        return false;
    }
    entry(framework);
    loadedPath = library;
    return true;
}
