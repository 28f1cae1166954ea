#pragma once

#include "platform/asset/IHttpDownloader.h"

#include <QString>

#include <memory>

// The network library, loaded at run time on the first download, so that a process that reads
// only local files never loads Qt's network module and the libraries it brings. The library is
// never unloaded: Qt keeps references to the classes it holds until the process ends.
class HttpNetworkLibrary
{
public:
    // The library file to load (not loaded yet).
    explicit HttpNetworkLibrary(const QString& libraryFile);
    ~HttpNetworkLibrary();

    // "libHalvaneNetwork.so" in the folder of the core library itself; in the build tree and in
    // the installed tree both lie side by side.
    static QString DefaultFile();

    // The library's downloader, loading the library on the first call; null when it cannot be
    // loaded, with LoadError() saying why.
    IHttpDownloader* Downloader();
    // The downloader when the library has been loaded; null before.
    IHttpDownloader* LoadedDownloader() const { return downloader.get(); }
    // Why the library could not be loaded: a sentence naming the file; empty while it could.
    QString LoadError() const { return loadError; }

private:
    // Opens the library and asks its entry for a downloader; false with loadError set.
    bool Load();

    QString file;
    std::unique_ptr<IHttpDownloader> downloader;
    QString loadError;
};
