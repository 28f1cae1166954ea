/*
 * Opens a shared library with dlopen when a downloader is first asked for, and keeps the object
 * its entry function returns. The outcome is remembered either way: later calls get the same
 * downloader, or null with the same error text, without another attempt.
 */
#include "platform/asset/HttpNetworkLibrary.h"

#include <QDir>
#include <QFileInfo>

#include <dlfcn.h>

namespace
{
const char* const libraryName = "libHalvaneNetwork.so";
const char* const entryName = "HalvaneNetworkCreateDownloader";

// dlerror's text, or a stand-in when it has none.
QString LastDlError()
{
    const char* text = dlerror();
    return text ? QString::fromLocal8Bit(text) : QStringLiteral("no reason given");
}
} // namespace

HttpNetworkLibrary::HttpNetworkLibrary(const QString& libraryFile) :
    file(libraryFile)
{
}

HttpNetworkLibrary::~HttpNetworkLibrary() = default;

QString HttpNetworkLibrary::DefaultFile()
{
    // Any function of the core tells which file the core was loaded from.
    Dl_info info = {};
    if (dladdr(reinterpret_cast<void*>(&LastDlError), &info) == 0 || !info.dli_fname)
        return QString::fromLatin1(libraryName); // the loader's own search then
    // A core loaded from /opt/app/lib/libcore.so gives /opt/app/lib/libHalvaneNetwork.so.
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absoluteDir().filePath(libraryName);
}

IHttpDownloader* HttpNetworkLibrary::Downloader()
{
    if (!downloader && loadError.isEmpty())
        Load();
    return downloader.get();
}

bool HttpNetworkLibrary::Load()
{
    const QString shown = QDir::toNativeSeparators(file);
    // Clears any older error, so that LastDlError reports only what the calls below cause.
    dlerror();
    // RTLD_NOW makes unresolved functions fail here, where the error can be recorded, rather than
    // at their first call. The handle is not kept, as nothing closes it.
    void* handle = dlopen(QFile::encodeName(file).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
    {
        loadError = "the network library \"" + shown + "\" cannot be loaded: " + LastDlError();
        return false;
    }
    using Entry = decltype(&HalvaneNetworkCreateDownloader);
    auto entry = reinterpret_cast<Entry>(dlsym(handle, entryName));
    if (!entry)
    {
        loadError = "the network library \"" + shown + "\" has no entry " + entryName + ": " + LastDlError();
        return false;
    }
    downloader.reset(entry());
    if (!downloader)
        loadError = "the network library \"" + shown + "\" gave no downloader";
    return downloader != nullptr;
}
