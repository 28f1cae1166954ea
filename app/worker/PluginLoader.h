#pragma once

#include <QString>
#include <QStringList>

class Framework;

// Loads the plug-in library the way a host does: QLibrary, then its exported
// HalvanePluginMain called with the framework. The library stays loaded for the rest of the
// process, since the module it registered lives in it.
class PluginLoader
{
public:
    // Where to look when no path is given: next to the program (a build tree), then in the
    // plug-in folder of the tree the program is installed in.
    static QStringList DefaultCandidates();

    // Loads the first candidate that exists (path alone when it is given) and calls its entry.
    // False with Error() set when no library loads or it lacks the entry.
    bool Load(Framework* framework, const QString& path);
    // Why Load failed.
    const QString& Error() const { return error; }
    // The library that was loaded.
    const QString& LoadedPath() const { return loadedPath; }

private:
    QString error;
    QString loadedPath;
};
