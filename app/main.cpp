// velquor-avatar: converts COLLADA avatars through the VelquorComponents plug-in and writes
// the generated Ogre resources to disk.
#include "app/AvatarHost.h"
#include "app/CommandLineOptions.h"
#include "framework/diagnostics/LoggingFunctions.h"

#include <OgreException.h>

#include <QCoreApplication>

#include <exception>

int main(int argc, char** argv)
{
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
