/*
 * Turns the argument list into a CommandLineOptions value and builds a worker's command line from
 * it. One table drives both the usage text and the parse loop, which looks up each name, takes a
 * value if the table entry asks for one and stores it; checks that span several options run only
 * after the loop. The raw arguments and the positions of the models in them are kept, because a
 * worker gets the same list with one model in place of them all. A usage error comes back as a
 * value whose action is UsageError.
 */
#include "app/CommandLineOptions.h"

#include "app/ByteSize.h"

#include <QFileInfo>
#include <QMap>

#include <unistd.h>

namespace
{
// One option as the parser and the usage text know it.
struct OptionSpec
{
    const char* name;
    // Parse decides by this alone whether the option takes the next argument, so an option with a
    // value also needs its own case in StoreValue, and a flag one in StoreFlag.
    const char* value;       // the value's name in the usage text; null for a flag
    const char* description; // null for a hidden option
};

// Every option, in the order the usage text lists them.
const OptionSpec optionSpecs[] = {
    {"--out", "DIR", "output folder (default: the current folder)"},
    {"--scene", "FILE.xml", "set up every EC_VaroRarari of a scene file instead of MODELs"},
    {"--jobs", "N", "convert N models at a time (default: the number of cores)"},
    {"--timeout", "SECONDS", "give up on a model not written after this long (default: 120)"},
    {"--max-memory", "BYTES", "memory limit of each model's worker, e.g. 4GiB (default: half the machine's)"},
    {"--strict", nullptr, "an avatar whose set-up logs an error fails, and nothing of it is written"},
    {"--report", "FILE", "write a JSON report of the whole run to FILE (- for standard output)"},
    {"--plugin", "PATH", "the plug-in library (default: next to the program, then installed)"},
    {"--verbose", nullptr, "print debug messages too"},
    {"--quiet", nullptr, "print errors and one line per finished model only"},
    {"--help", nullptr, "print this text"},
    {"--version", nullptr, "print the version"},
    {"--worker", "DIR", nullptr},
    {"--test-fault", "KIND:STEM", nullptr},
};

// Matches the whole name, case included, so abbreviations are unknown options. Parse cuts off
// "=value" first. The result points into the static table, or is null.
const OptionSpec* FindSpec(const QString& name)
{
    for (const OptionSpec& spec : optionSpecs)
        if (name == QLatin1String(spec.name))
            return &spec;
    return nullptr;
}

// Starts from fresh options, so nothing parsed before the error reaches the caller.
CommandLineOptions Failure(const QString& error)
{
    CommandLineOptions options;
    options.action = CommandLineOptions::UsageError;
    options.error = error;
    return options;
}

// The seconds of --timeout; false with error set when value is not a number above zero.
bool PositiveSeconds(const QString& value, double& seconds, QString& error)
{
    bool ok = false;
    const double number = value.toDouble(&ok);
    // Written as a negated comparison so that NaN, which compares false with everything, is
    // refused along with zero and negative numbers.
    if (!ok || !(number > 0.0))
    {
        error = QStringLiteral("--timeout needs a positive number of seconds, not \"%1\"").arg(value);
        return false;
    }
    seconds = number;
    return true;
}

// Stores one option's value; false with error set when the value is not acceptable.
bool StoreValue(CommandLineOptions& options, const QString& name, const QString& value, QString& error)
{
    // Reached by "--out=" as well as by an empty argument after the name.
    if (value.isEmpty())
    {
        error = QStringLiteral("option %1 needs a value").arg(name);
        return false;
    }
    // Maps the plain text options to the fields they fill; any other name yields null and falls
    // through to the cases below. A repeated option overwrites the earlier value.
    QMap<QString, QString*> texts = {{"--out", &options.outputFolder},      {"--scene", &options.sceneFile},
                                     {"--plugin", &options.pluginPath},     {"--report", &options.reportFile},
                                     {"--worker", &options.workerStage}};
    if (QString* text = texts.value(name))
    {
        *text = value;
        return true;
    }
    if (name == QLatin1String("--test-fault"))
    {
        // Unlike the other options, this one accumulates when repeated.
        options.testFaults << value;
        return true;
    }
    if (name == QLatin1String("--timeout"))
        return PositiveSeconds(value, options.timeoutSeconds, error);
    if (name == QLatin1String("--jobs"))
    {
        bool ok = false;
        options.jobs = value.toInt(&ok);
        if (ok && options.jobs > 0)
            return true;
        error = QStringLiteral("--jobs needs a positive whole number, not \"%1\"").arg(value);
        return false;
    }
    // The last case has no name check: whatever was not handled above is read as --max-memory. A
    // new option with a value must therefore be handled before this line.
    options.maxMemory = ByteSize::Parse(value);
    if (options.maxMemory > 0)
        return true;
    error = QStringLiteral("--max-memory needs an amount of bytes such as 4GiB or 512M, not \"%1\"").arg(value);
    return false;
}

// Help wins over version in either order: "--version --help" overwrites the action, and "--help
// --version" leaves it alone. The final branch takes every remaining flag as --version, so a new
// flag needs a branch of its own above it.
void StoreFlag(CommandLineOptions& options, const QString& name)
{
    if (name == QLatin1String("--verbose"))
        options.verbose = true;
    else if (name == QLatin1String("--quiet"))
        options.quiet = true;
    else if (name == QLatin1String("--strict"))
        options.strict = true;
    else if (name == QLatin1String("--help"))
        options.action = CommandLineOptions::ShowHelp;
    else if (options.action != CommandLineOptions::ShowHelp)
        options.action = CommandLineOptions::ShowVersion;
}

// The usage error of two models that would write the same files; empty when all stems differ.
QString StemClash(const QStringList& models)
{
    // Maps each stem seen so far to its model, so that the message can name both. "a/x.dae" and
    // "b/x.dae" clash on "x", and so does one model given twice.
    QMap<QString, QString> byStem;
    for (const QString& model : models)
    {
        const QString stem = CommandLineOptions::StemOf(model);
        if (byStem.contains(stem))
            return QStringLiteral("%1 and %2 have the same STEM \"%3\" and would write the same files; "
                                  "convert them into different folders")
                .arg(byStem.value(stem), model, stem);
        byStem[stem] = model;
    }
    return QString();
}

// The checks that need every option; empty when the combination is sound.
QString CombinationError(const CommandLineOptions& options)
{
    if (options.verbose && options.quiet)
        return QStringLiteral("--verbose and --quiet exclude each other");
    // Equal emptiness means that both are missing or both are given; exactly one of the two is
    // required.
    if (options.models.isEmpty() == options.sceneFile.isEmpty())
        return options.models.isEmpty() ? QStringLiteral("no MODEL given (or --scene FILE.xml)")
                                        : QStringLiteral("give either MODELs or --scene, not both");
    if (options.IsWorker() && options.models.size() > 1)
        return QStringLiteral("a worker converts one MODEL");
    return StemClash(options.models);
}
} // namespace

// Walks the arguments once, left to right, and stops at the first error. Names split at the first
// "=", so "--out=a=b" stores "a=b". Without "=", the next argument is the value whatever it looks
// like: "--out --quiet" names a folder "--quiet".
CommandLineOptions CommandLineOptions::Parse(const QStringList& arguments)
{
    CommandLineOptions options;
    options.action = Convert;
    options.arguments = arguments;
    bool onlyPositional = false;
    for (int i = 0; i < arguments.size(); ++i)
    {
        const QString& argument = arguments[i];
        // A lone "-" counts as a model, as does everything after "--", even when it starts with a
        // dash.
        if (onlyPositional || !argument.startsWith(QLatin1Char('-')) || argument == QLatin1String("-"))
        {
            options.models << argument;
            // The index refers to options.arguments, the unchanged copy, and WorkerArguments
            // relies on the two matching.
            options.modelIndexes << i;
            continue;
        }
        if (argument == QLatin1String("--"))
        {
            onlyPositional = true;
            continue;
        }
        const int equals = argument.indexOf(QLatin1Char('='));
        const QString name = equals < 0 ? argument : argument.left(equals);
        const OptionSpec* spec = FindSpec(name);
        QString error;
        if (!spec)
            return Failure(QStringLiteral("unknown option \"%1\"").arg(argument));
        if (spec->value)
        {
            if (equals < 0 && i + 1 >= arguments.size())
                return Failure(QStringLiteral("option %1 needs a value").arg(name));
            // Advancing i here keeps the loop from reading the value again as an option or a
            // model.
            const QString value = equals < 0 ? arguments[++i] : argument.mid(equals + 1);
            if (!StoreValue(options, name, value, error))
                return Failure(error);
        }
        else if (equals < 0)
            StoreFlag(options, name);
        else
            return Failure(QStringLiteral("option %1 takes no value").arg(name));
    }

    // Help and version need no model, so the combination checks are skipped for them; an unknown
    // option or a bad value has still failed above.
    if (options.action != Convert)
        return options;
    const QString error = CombinationError(options);
    if (!error.isEmpty())
        return Failure(error);
    if (options.outputFolder.isEmpty())
        options.outputFolder = QStringLiteral(".");
    return options;
}

QString CommandLineOptions::UsageText()
{
    QString text = QStringLiteral(
        "Usage: velquor-avatar [options] MODEL...\n"
        "       velquor-avatar [options] --scene FILE.xml\n"
        "\n"
        "Converts COLLADA avatars through the VelquorComponents plug-in and writes, for each\n"
        "distinct model, STEM.mesh, STEM.skeleton (when it has bones), STEM.material, the\n"
        "textures the materials use and STEM.json into the output folder. Each model is\n"
        "converted in a worker process of its own; a scene in one worker.\n"
        "\n"
        "MODEL is a path to a .dae file or an asset reference (local://, file://, an absolute path).\n"
        "\n"
        "Options:\n");
    for (const OptionSpec& spec : optionSpecs)
    {
        if (!spec.description)
            continue;
        // With the name of its value the option is padded on the right to 20 characters, which
        // lines up the descriptions; a longer one would push its description out.
        const QString left = QLatin1String(spec.name) + (spec.value ? QLatin1Char(' ') + QLatin1String(spec.value) : QString());
        text += QStringLiteral("  %1 %2\n").arg(left, -20).arg(QLatin1String(spec.description));
    }
    text += QStringLiteral(
        "\n"
        "An avatar the plug-in set up is written, its errors and warnings listed in the summary\n"
        "and in STEM.json; with --strict an error fails it instead.\n"
        "Exit status: 0 when every avatar was written, 1 when one failed, 2 for a usage error.");
    return text;
}

// Repeats the original arguments with all models replaced by one. With "--out x -- a.dae b.dae"
// the model indexes are 3 and 4, so the result is "--worker", stageFolder, "--out", "x", "--",
// model. The worker option goes first because after a "--" it would be read as a model. With
// --scene there are no model indexes, and the model parameter goes unused.
QStringList CommandLineOptions::WorkerArguments(const QString& model, const QString& stageFolder) const
{
    QStringList result = {QStringLiteral("--worker"), stageFolder};
    for (int i = 0; i < arguments.size(); ++i)
    {
        if (!modelIndexes.contains(i))
            result << arguments[i];
        else if (i == modelIndexes.first())
            result << model; // where the first MODEL stood, so that a "--" before it still applies
    }
    return result;
}

qint64 CommandLineOptions::MemoryLimit() const
{
    if (maxMemory > 0)
        return maxMemory;
    // The page count is widened before the multiplication so that the product is computed in 64
    // bits: 4194304 pages of 4096 bytes are 16 GiB, giving a limit of 8 GiB.
    return static_cast<qint64>(sysconf(_SC_PHYS_PAGES)) * sysconf(_SC_PAGESIZE) / 2;
}

QString CommandLineOptions::StemOf(const QString& model)
{
    const QString path = model.section(QStringLiteral("://"), -1);
    const QString stem = QFileInfo(path).completeBaseName();
    return stem.isEmpty() ? QStringLiteral("avatar") : stem;
}
