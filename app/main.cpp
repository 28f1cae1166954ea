// velquor-avatar: converts COLLADA avatars through the VelquorComponents plug-in and writes
// the generated Ogre resources to disk.
#include "app/AvatarHost.h"
#include "app/CommandLineOptions.h"
#include "framework/diagnostics/LoggingFunctions.h"

#include <OgreException.h>

#include <QCoreApplication>

#include <exception>

#include <malloc.h>

int main(int argc, char** argv)
{
    // A conversion frees and allocates arrays of many megabytes in turn; kept in the heap
    // when freed, they are reused instead of mapped afresh and faulted in page by page.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    QCoreApplication application(argc, argv);
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    const CommandLineOptions options = CommandLineOptions::Parse(arguments);
    switch (options.action)
    {
    case CommandLineOptions::ShowHelp:
        LogInfo(CommandLineOptions::UsageText());
        return 0;
    case CommandLineOptions::ShowVersion:
        LogInfo(QStringLiteral("velquor-avatar " VELQUOR_VERSION));
        return 0;
    case CommandLineOptions::UsageError:
        LogError(QStringLiteral("velquor-avatar: ") + options.error);
        LogInfo(CommandLineOptions::UsageText());
        return 2;
    case CommandLineOptions::Convert:
        break;
    }

    // A broken model must never end the program with an uncaught exception.
    try
    {
        AvatarHost host(options, arguments);
        return host.Run();
    }
    catch (const Ogre::Exception& e)
    {
        LogError(QStringLiteral("velquor-avatar: ") + QString::fromStdString(e.getDescription()));
    }
    catch (const std::exception& e)
    {
        LogError(QStringLiteral("velquor-avatar: ") + QString::fromUtf8(e.what()));
    }
    return 1;
}
