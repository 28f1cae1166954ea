#include "app/CommandLineOptions.h"

#include <limits>

namespace
{
// Options that take a value.
const QStringList valueOptions = {"--out",   "--scene",        "--timeout", "--plugin",          "--preview-size",
                                  "--cache", "--max-download", "--ca-file", "--network-timeout", "--texture-root"};
// Options that stand alone.
const QStringList flagOptions = {"--verbose", "--quiet", "--preview", "--check", "--help", "--version"};
// Cell sizes of the preview: large enough for a label; a sheet of many animations stays in memory.
const int smallestPreviewSize = 32;
const int largestPreviewSize = 1024;

CommandLineOptions Failure(const QString& error)
{
    CommandLineOptions options;
    options.action = CommandLineOptions::UsageError;
    options.error = error;
    return options;
}

// A positive number of seconds; false with error set otherwise.
bool StoreSeconds(const QString& name, const QString& value, double& seconds, QString& error)
{
    bool ok = false;
    const double parsed = value.toDouble(&ok);
    if (!ok || !(parsed > 0.0))
    {
        error = QStringLiteral("%1 needs a positive number of seconds, not \"%2\"").arg(name, value);
        return false;
    }
    seconds = parsed;
    return true;
}

// A positive number of bytes, with an optional K, M or G for KiB, MiB or GiB; false with error set otherwise.
bool StoreBytes(const QString& name, const QString& value, qint64& bytes, QString& error)
{
    static const QString units = QStringLiteral("KMG");
    QString digits = value;
    qint64 unit = 1;
    const int power = units.indexOf(value.right(1).toUpper());
    if (power >= 0)
    {
        digits.chop(1);
        unit = qint64(1) << (10 * (power + 1));
    }
    bool ok = false;
    const qint64 parsed = digits.toLongLong(&ok);
    if (!ok || parsed <= 0 || parsed > std::numeric_limits<qint64>::max() / unit)
    {
        error = QStringLiteral("%1 needs a positive number of bytes (K, M or G may follow), not \"%2\"").arg(name, value);
        return false;
    }
    bytes = parsed * unit;
    return true;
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
    else if (name == QLatin1String("--preview-size"))
    {
        bool ok = false;
        options.previewSize = value.toInt(&ok);
        if (!ok || options.previewSize < smallestPreviewSize || options.previewSize > largestPreviewSize)
        {
            error = QStringLiteral("--preview-size needs a whole number of pixels from %1 to %2, not \"%3\"")
                        .arg(smallestPreviewSize).arg(largestPreviewSize).arg(value);
            return false;
        }
    }
    else if (name == QLatin1String("--cache"))
        options.cacheFolder = value;
    else if (name == QLatin1String("--ca-file"))
        options.caFile = value;
    else if (name == QLatin1String("--max-download"))
        return StoreBytes(name, value, options.maxDownloadBytes, error);
    else if (name == QLatin1String("--network-timeout"))
        return StoreSeconds(name, value, options.networkTimeoutSeconds, error);
    else
        return StoreSeconds(name, value, options.timeoutSeconds, error);
    return true;
}

void StoreFlag(CommandLineOptions& options, const QString& name)
{
    if (name == QLatin1String("--verbose"))
        options.verbose = true;
    else if (name == QLatin1String("--quiet"))
        options.quiet = true;
    else if (name == QLatin1String("--check"))
        options.check = true;
    else if (name == QLatin1String("--preview"))
        options.preview = true;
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
    bool previewSizeGiven = false;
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
            previewSizeGiven = previewSizeGiven || name == QLatin1String("--preview-size");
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
    if (previewSizeGiven && !options.preview)
        return Failure(QStringLiteral("--preview-size needs --preview"));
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
        "MODEL is a path to a .dae file or an asset reference (local://, file://, an absolute path,\n"
        "or an http:// or https:// URL; its textures are then fetched from beside it on the server).\n"
        "\n"
        "Options:\n"
        "  --out DIR          output folder (default: the current folder)\n"
        "  --scene FILE.xml   set up every EC_VaroRarari of a scene file instead of one MODEL\n"
        "  --timeout SECONDS  give up on avatars not set up after this long (default: 120)\n"
        "  --plugin PATH      the plug-in library (default: next to the program, then installed)\n"
        "  --preview          also draw STEM.png: the avatar rendered by Ogre in its bind pose\n"
        "                     (front and side) and in four poses of each animation\n"
        "  --preview-size N   the preview's cells are N pixels square (default: 256)\n"
        "  --cache DIR        keep downloaded files in DIR (default: the user's cache folder)\n"
        "  --max-download BYTES  refuse a download longer than this; K, M or G may follow (default: 512M)\n"
        "  --ca-file FILE     also trust the certificate authorities in FILE (PEM) for https\n"
        "  --network-timeout SECONDS  give up on a server silent this long (default: 30)\n"
        "  --texture-root DIR textures of a model file must lie in DIR (default: the folder that\n"
        "                     holds the model's folder)\n"
        "  --verbose          print debug messages too\n"
        "  --quiet            print errors only\n"
        "  --check            after converting, compare how each avatar deforms with its source:\n"
        "                     one line per animation with the largest deviation of a vertex, as\n"
        "                     a fraction of the model's diagonal (a warning above 0.001), and the\n"
        "                     same in STEM.json\n"
        "  --help             print this text\n"
        "  --version          print the version\n"
        "\n"
        "An avatar whose set-up logs an error counts as failed, and nothing of it is written.\n"
        "Exit status: 0 when every avatar was set up, 1 when one failed, 2 for a usage error.");
}
