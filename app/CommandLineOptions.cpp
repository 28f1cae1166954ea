#include "app/CommandLineOptions.h"

namespace
{
// Options that take a value.
const QStringList valueOptions = {"--out", "--scene", "--timeout", "--plugin", "--texture-root"};
// Options that stand alone.
const QStringList flagOptions = {"--verbose", "--quiet", "--help", "--version"};

CommandLineOptions Failure(const QString& error)
{
    CommandLineOptions options;
    options.action = CommandLineOptions::UsageError;
    options.error = error;
    return options;
}

// Stores one option's value; false with error set when the value is not acceptable.
bool StoreValue(CommandLineOptions& options, const QString& name, const QString& value, QString& error)
{
    if (value.isEmpty())
    {
        error = QStringLiteral("option %1 needs a value").arg(name);
        return false;
    }
    if (name == QLatin1String("--out"))
        options.outputFolder = value;
    else if (name == QLatin1String("--scene"))
        options.sceneFile = value;
    else if (name == QLatin1String("--plugin"))
        options.pluginPath = value;
    else if (name == QLatin1String("--texture-root"))
        options.textureRoot = value;
    else
    {
        bool ok = false;
        const double seconds = value.toDouble(&ok);
        if (!ok || !(seconds > 0.0))
        {
            error = QStringLiteral("--timeout needs a positive number of seconds, not \"%1\"").arg(value);
            return false;
        }
        options.timeoutSeconds = seconds;
    }
    return true;
}

void StoreFlag(CommandLineOptions& options, const QString& name)
{
    if (name == QLatin1String("--verbose"))
        options.verbose = true;
    else if (name == QLatin1String("--quiet"))
        options.quiet = true;
    else if (name == QLatin1String("--help"))
        options.action = CommandLineOptions::ShowHelp;
    else if (options.action != CommandLineOptions::ShowHelp)
        options.action = CommandLineOptions::ShowVersion;
}
} // namespace

CommandLineOptions CommandLineOptions::Parse(const QStringList& arguments)
{
    CommandLineOptions options;
    options.action = Convert;
    QStringList positional;
    bool onlyPositional = false;
    for (int i = 0; i < arguments.size(); ++i)
    {
        const QString& argument = arguments[i];
        if (onlyPositional || !argument.startsWith(QLatin1Char('-')) || argument == QLatin1String("-"))
        {
            positional << argument;
            continue;
        }
        if (argument == QLatin1String("--"))
        {
            onlyPositional = true;
            continue;
        }
        const int equals = argument.indexOf(QLatin1Char('='));
        const QString name = equals < 0 ? argument : argument.left(equals);
        QString error;
        if (valueOptions.contains(name))
        {
            if (equals < 0 && i + 1 >= arguments.size())
                return Failure(QStringLiteral("option %1 needs a value").arg(name));
            const QString value = equals < 0 ? arguments[++i] : argument.mid(equals + 1);
            if (!StoreValue(options, name, value, error))
                return Failure(error);
        }
        else if (flagOptions.contains(name) && equals < 0)
            StoreFlag(options, name);
        else if (flagOptions.contains(name))
            return Failure(QStringLiteral("option %1 takes no value").arg(name));
        else
            return Failure(QStringLiteral("unknown option \"%1\"").arg(argument));
    }

    if (options.action != Convert)
        return options;
    if (options.verbose && options.quiet)
        return Failure(QStringLiteral("--verbose and --quiet exclude each other"));
    if (positional.size() > 1)
        return Failure(QStringLiteral("one MODEL at most, got %1").arg(positional.size()));
    if (!positional.isEmpty())
        options.model = positional.first();
    if (options.model.isEmpty() == options.sceneFile.isEmpty())
        return Failure(options.model.isEmpty() ? QStringLiteral("no MODEL given (or --scene FILE.xml)")
                                               : QStringLiteral("give either MODEL or --scene, not both"));
    if (options.outputFolder.isEmpty())
        options.outputFolder = QStringLiteral(".");
    return options;
}

QString CommandLineOptions::UsageText()
{
    return QStringLiteral(
        "Usage: velquor-avatar [options] MODEL\n"
        "       velquor-avatar [options] --scene FILE.xml\n"
        "\n"
        "Converts a COLLADA avatar through the VelquorComponents plug-in and writes, for each\n"
        "distinct model, STEM.mesh, STEM.skeleton (when it has bones), STEM.material, the\n"
        "textures the materials use and STEM.json into the output folder.\n"
        "\n"
        "MODEL is a path to a .dae file or an asset reference (local://, file://, an absolute path).\n"
        "\n"
        "Options:\n"
        "  --out DIR          output folder (default: the current folder)\n"
        "  --scene FILE.xml   set up every EC_VaroRarari of a scene file instead of one MODEL\n"
        "  --timeout SECONDS  give up on avatars not set up after this long (default: 120)\n"
        "  --plugin PATH      the plug-in library (default: next to the program, then installed)\n"
        "  --texture-root DIR textures of a model file must lie in DIR (default: the folder that\n"
        "                     holds the model's folder)\n"
        "  --verbose          print debug messages too\n"
        "  --quiet            print errors only\n"
        "  --help             print this text\n"
        "  --version          print the version\n"
        "\n"
        "An avatar whose set-up logs an error counts as failed, and nothing of it is written.\n"
        "Exit status: 0 when every avatar was set up, 1 when one failed, 2 for a usage error.");
}
