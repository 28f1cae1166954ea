/*
 * Turns the command line into a CommandLineOptions value, makes the usage text and builds the
 * command line of a worker. One option table drives both parsing and usage: Parse looks names up
 * in it, StoreValue and StoreFlag keep what was given, GatherModels makes the list and its shard,
 * and CombinationError checks the whole. Errors come back as a value whose action is UsageError.
 * Parse also records where the MODELs and the parent's own options stood, and WorkerArguments
 * replays the arguments by these positions, so arguments and indexes must stay in step.
 */
#include "app/batch/CommandLineOptions.h"

#include "app/batch/ByteSize.h"
#include "app/batch/ModelList.h"
#include "app/batch/ReferenceFileName.h"
#include "app/batch/ReportFile.h"
#include "app/batch/ReportMerge.h"
#include "importer/lod/LodSettings.h"
#include "platform/asset/HttpOriginPolicy.h"

#include <QFileInfo>
#include <QMap>

#include <algorithm>
#include <cstring>

#include <unistd.h>

namespace
{
// One option as the parser and the usage text know it.
struct OptionEntry
{
    // Holds the leading dashes too, as it is compared with the argument as typed.
    const char* name;
    const char* value;       // the value's name in the usage text; null for a flag
    const char* description; // null for a hidden option
};

// Every option, in the order the usage text lists them.
const OptionEntry optionTable[] = {
    {"--out", "DIR", "output folder (default: the current folder)"},
    {"--list", "FILE", "also convert the models FILE lists, one a line (# begins a comment;\n"
                       "- reads standard input); repeatable"},
    {"--shard", "K/N|auto", "convert only the models at positions K, K+N, K+2N, ... of the whole\n"
                            "list (MODELs, then --list, then --retry-from; the first is 1);\n"
                            "auto: K and N from the Slurm job array's task"},
    {"--retry-from", "REPORT.json", "also convert the models REPORT lists as failed, interrupted\n"
                                    "or not run"},
    {"--merge-reports", "OUT.json", "merge the REPORTs given instead of MODELs into one report OUT.json\n"
                                    "(- for standard output) and print its summary; a model of the\n"
                                    "whole list that none lists is \"not run\""},
    {"--scene", "FILE.xml", "set up every EC_VaroRarari of a scene file instead of MODELs"},
    {"--jobs", "N", "convert N models at a time (default: the number of cores)"},
    {"--timeout", "SECONDS", "give up on a model not written after this long (default: 120)"},
    {"--max-memory", "BYTES", "memory limit of each model's worker; K, M or G may follow\n"
                              "(default: half the machine's memory; at least 128M)"},
    {"--strict", nullptr, "an avatar whose set-up logs an error fails, and nothing of it is written"},
    {"--report", "FILE", "write a JSON report of the whole run to FILE (- for standard output)"},
    {"--plugin", "PATH", "the plug-in library (default: next to the program, then installed)"},
    {"--preview", nullptr, "also draw STEM.png: the avatar rendered by Ogre in its bind pose\n"
                           "(front and side) and in four poses of each animation"},
    {"--preview-size", "N", "the preview's cells are N pixels square (default: 256)"},
    {"--cache", "DIR", "keep downloaded files in DIR (default: the user's cache folder)"},
    {"--max-download", "BYTES", "refuse a download longer than this; K, M or G may follow (default: 512M)"},
    {"--ca-file", "FILE", "also trust the certificate authorities in FILE (PEM) for https"},
    {"--network-timeout", "SECONDS", "give up on a server silent this long (default: 30)"},
    {"--allow-host", "HOST[:PORT]", "a model on a web server may also fetch textures from HOST (on\n"
                                    "PORT only, when given) and be redirected there; repeatable"},
    {"--texture-root", "DIR", "textures of a model file must lie in DIR (default: the folder that\n"
                              "holds the model's folder)"},
    {"--verbose", nullptr, "print debug messages too"},
    {"--quiet", nullptr, "print errors and one line per finished model only"},
    {"--check", nullptr, "after converting, compare how each avatar deforms with its source:\n"
                         "a line for the binding pose and one per animation with the largest\n"
                         "deviation of a vertex, as a fraction of the model's diagonal (a\n"
                         "warning above 0.0005) and in millimetres, what the four-weight\n"
                         "limit costs, and the same in STEM.json"},
    {"--lod", nullptr, "give each mesh levels of detail at 1/2, 1/4 and 1/8 of its\n"
                       "triangles, each used from where its measured error covers a\n"
                       "pixel, and order every level's triangles for the vertex cache"},
    {"--lod-ratios", "LIST", "the levels' shares of the triangles, comma-separated, decreasing,\n"
                             "each between 0 and 1 (default: 0.5,0.25,0.125)"},
    {"--help", nullptr, "print this text"},
    {"--version", nullptr, "print the version"},
    {"--worker", "DIR", nullptr},
};

// Options that only the parent acts on and that no worker is given: they make the list.
const QStringList parentOnlyOptions = {"--list", "--shard", "--retry-from"};

// Cell sizes of the preview: large enough for a label; a sheet of many animations stays in memory.
const int smallestPreviewSize = 32;
const int largestPreviewSize = 1024;
// Where descriptions begin in the usage text.
const int descriptionColumn = 22;

// The match is exact: "--out" is found, a shortened "--ou" is not. The result points into the
// static table and is null for an unknown name.
const OptionEntry* FindOption(const QString& name)
{
    for (const OptionEntry& entry : optionTable)
        if (name == QLatin1String(entry.name))
            return &entry;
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

// A positive number of seconds; false with error set otherwise.
bool StoreSeconds(const QString& name, const QString& value, double& seconds, QString& error)
{
    bool ok = false;
    const double parsed = value.toDouble(&ok);
    // Written as a negated comparison so that a value that is not a number is refused too, since
    // every comparison with it is false.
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
    const qint64 parsed = ByteSize::Parse(value);
    // ByteSize::Parse answers -1 for text that is no amount, so this one test covers bad text and
    // zero alike.
    if (parsed <= 0)
    {
        error = QStringLiteral("%1 needs a positive number of bytes (K, M or G may follow), not \"%2\"").arg(name, value);
        return false;
    }
    bytes = parsed;
    return true;
}

// A worker maps its libraries (70 to 100 MiB of address space) before it reads anything.
const qint64 smallestMemoryLimit = 128LL * 1024 * 1024;

// --max-memory's value into bytes; false with error set when it is no amount or too small.
bool StoreMemoryLimit(const QString& value, qint64& bytes, QString& error)
{
    if (!StoreBytes(QStringLiteral("--max-memory"), value, bytes, error))
        return false;
    // The limit itself is accepted: 128M passes, while 127M is refused with a message that names
    // "127 MiB" and "128 MiB".
    if (bytes >= smallestMemoryLimit)
        return true;
    error = QStringLiteral("--max-memory %1 is too small for the program to start; the smallest limit it takes is %2")
                .arg(ByteSize::Format(bytes), ByteSize::Format(smallestMemoryLimit));
    return false;
}

// The cell size of --preview-size; false with error set when it is outside the sizes a sheet can have.
bool StorePreviewSize(const QString& value, int& size, QString& error)
{
    bool ok = false;
    size = value.toInt(&ok);
    // Both bounds are allowed sizes. Text that is no whole number, or one too large for an int,
    // leaves ok false and gets the same message.
    if (ok && size >= smallestPreviewSize && size <= largestPreviewSize)
        return true;
    error = QStringLiteral("--preview-size needs a whole number of pixels from %1 to %2, not \"%3\"")
                .arg(smallestPreviewSize).arg(largestPreviewSize).arg(value);
    return false;
}

// The shares of --lod-ratios; false with error set when they are no list of decreasing numbers in (0, 1).
bool StoreLodRatios(const QString& value, std::vector<double>& ratios, QString& error)
{
    // Emptied first, so that the option replaces the default shares, or those of an earlier
    // --lod-ratios, instead of adding to them.
    ratios.clear();
    for (const QString& item : value.split(QLatin1Char(',')))
    {
        bool ok = false;
        ratios.push_back(item.trimmed().toDouble(&ok));
        // The split keeps empty items, so "0.5,,0.25" fails here on the item between the commas.
        if (!ok)
        {
            error = QStringLiteral("--lod-ratios needs numbers separated by commas, not \"%1\"").arg(value);
            return false;
        }
    }
    // This checks the shares as a whole, once each has been read as a number; its message is
    // wrapped below with the value the user typed.
    error = LodSettings::RatiosError(ratios);
    if (error.isEmpty())
        return true;
    error = QStringLiteral("--lod-ratios %1: %2").arg(value, error);
    return false;
}

// Stores one option's value; false with error set when the value is not acceptable.
bool StoreValue(CommandLineOptions& options, const QString& name, const QString& value, QString& error)
{
    // Catches "--out=" as well as an empty argument after "--out". Later code can therefore take
    // an empty text to mean that the option was not given.
    if (value.isEmpty())
    {
        error = QStringLiteral("option %1 needs a value").arg(name);
        return false;
    }
    // The options whose text is stored as it is. When one is given again the last value stands,
    // while --list and --allow-host collect theirs.
    QMap<QString, QString*> texts = {{"--out", &options.outputFolder},  {"--scene", &options.sceneFile},
                                     {"--plugin", &options.pluginPath}, {"--report", &options.reportFile},
                                     {"--cache", &options.cacheFolder}, {"--ca-file", &options.caFile},
                                     {"--texture-root", &options.textureRoot}, {"--worker", &options.workerStage},
                                     {"--retry-from", &options.retryFrom}, {"--merge-reports", &options.mergeOutput}};
    // value() gives a null pointer for a name that is not in the map, which leads on to the
    // options that need a check or a conversion.
    if (QString* text = texts.value(name))
    {
        *text = value;
        return true;
    }
    if (name == QLatin1String("--list"))
    {
        options.listFiles << value;
        return true;
    }
    // The environment is passed along because "auto" takes K and N from the job array's variables.
    if (name == QLatin1String("--shard"))
        return Shard::Parse(value, QProcessEnvironment::systemEnvironment(), options.shard, error);
    if (name == QLatin1String("--allow-host"))
    {
        // Appended before the check, which does no harm: on an error Parse returns a fresh value
        // and drops these options.
        options.allowedHosts << value;
        if (HttpOriginPolicy::IsHost(value))
            return true;
        error = QStringLiteral("--allow-host needs HOST or HOST:PORT (PORT from 1 to 65535), not \"%1\"").arg(value);
        return false;
    }
    if (name == QLatin1String("--timeout"))
        return StoreSeconds(name, value, options.timeoutSeconds, error);
    if (name == QLatin1String("--network-timeout"))
        return StoreSeconds(name, value, options.networkTimeoutSeconds, error);
    if (name == QLatin1String("--max-download"))
        return StoreBytes(name, value, options.maxDownloadBytes, error);
    if (name == QLatin1String("--preview-size"))
        return StorePreviewSize(value, options.previewSize, error);
    if (name == QLatin1String("--lod-ratios"))
        return StoreLodRatios(value, options.lodRatios, error);
    if (name == QLatin1String("--jobs"))
    {
        bool ok = false;
        options.jobs = value.toInt(&ok);
        if (ok && options.jobs > 0)
            return true;
        error = QStringLiteral("--jobs needs a positive whole number, not \"%1\"").arg(value);
        return false;
    }
    // What is left here is --max-memory. A new option with a value needs its own branch above, or
    // its value would be read as a memory limit.
    return StoreMemoryLimit(value, options.maxMemory, error);
}

// The last branch stands for --version, so a new flag must be handled before it. --help wins over
// --version in whichever order the two are given.
void StoreFlag(CommandLineOptions& options, const QString& name)
{
    if (name == QLatin1String("--verbose"))
        options.verbose = true;
    else if (name == QLatin1String("--quiet"))
        options.quiet = true;
    else if (name == QLatin1String("--strict"))
        options.strict = true;
    else if (name == QLatin1String("--check"))
        options.check = true;
    else if (name == QLatin1String("--preview"))
        options.preview = true;
    else if (name == QLatin1String("--lod"))
        options.lod = true;
    else if (name == QLatin1String("--help"))
        options.action = CommandLineOptions::ShowHelp;
    else if (options.action != CommandLineOptions::ShowHelp)
        options.action = CommandLineOptions::ShowVersion;
}

// The usage error of two models that would write the same files; empty when all stems differ.
QString StemClash(const QStringList& models)
{
    // Maps each stem to the first model that had it, so that the message can name both:
    // "a/hero.dae" and "b/hero.dae" clash over "hero".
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
QString CombinationError(const CommandLineOptions& options, bool previewSizeGiven, bool lodRatiosGiven)
{
    // The checks run in order and the first that fails gives the message, so a user sees one error
    // at a time.
    if (options.verbose && options.quiet)
        return QStringLiteral("--verbose and --quiet exclude each other");
    if (previewSizeGiven && !options.preview)
        return QStringLiteral("--preview-size needs --preview");
    if (lodRatiosGiven && !options.lod)
        return QStringLiteral("--lod-ratios needs --lod");
    // Goes by the options given, not by what they brought: a --list file without any model is not
    // reported as a missing MODEL.
    const bool listed = !options.listFiles.isEmpty() || !options.retryFrom.isEmpty();
    if (!options.sceneFile.isEmpty() && options.shard.IsSet())
        return QStringLiteral("--shard splits a list of MODELs, not a --scene");
    if (options.listedModels.isEmpty() && !listed && options.sceneFile.isEmpty())
        return QStringLiteral("no MODEL given (or --scene FILE.xml)");
    if (!options.sceneFile.isEmpty() && (listed || !options.listedModels.isEmpty()))
        return QStringLiteral("give either MODELs or --scene, not both");
    // Looks at models, which is what this process would convert, whereas the stem check below
    // looks at the whole list.
    if (options.IsWorker() && options.models.size() > 1)
        return QStringLiteral("a worker converts one MODEL");
    // Over the whole list: the shards of one list write into one folder.
    return StemClash(options.listedModels);
}

// Reads the --list files into the whole list; false with error set when one cannot be read.
bool ReadLists(CommandLineOptions& options, QString& error)
{
    // The models are added in the order of the --list options, and the first file that cannot be
    // read ends the reading.
    for (const QString& file : options.listFiles)
        if (!ModelList::Read(file, options.listedModels, error))
            return false;
    return true;
}

// The whole list (MODELs, the lists, the models to retry) and this run's shard of it; false
// with error set when a list or the report cannot be read.
bool GatherModels(CommandLineOptions& options, QString& error)
{
    // The order is MODELs, then lists, then retried models. It settles the positions that --shard
    // counts, so every shard of a list has to build it in the same way.
    options.listedModels = options.models;
    if (!ReadLists(options, error))
        return false;
    if (!options.retryFrom.isEmpty())
    {
        QJsonObject report;
        if (!ReportFile::Read(options.retryFrom, report, error))
            return false;
        options.listedModels << ReportMerge::ModelsToRetry(report);
    }
    // From here on models is only this run's part, while listedModels stays whole for the stem
    // check and the report. With 2/3 and seven models, the second and the fifth are taken.
    options.models = options.shard.Select(options.listedModels);
    return true;
}

// The options of --merge-reports: the arguments that would be MODELs are the REPORTs.
CommandLineOptions MergeOptions(CommandLineOptions options)
{
    // Taken by value, so that the fields can be moved about without changing the caller's options.
    // Neither GatherModels nor CombinationError runs for a merge, so the checks it needs are made
    // here.
    options.action = CommandLineOptions::MergeReports;
    options.reportsToMerge = options.models;
    options.models.clear();
    // The positional arguments turned out to be REPORTs, so no index may go on marking them as
    // MODELs.
    options.modelIndexes.clear();
    if (!options.sceneFile.isEmpty() || options.shard.IsSet() || !options.retryFrom.isEmpty())
        return Failure(QStringLiteral("--merge-reports takes REPORTs and --list, not --scene, --shard or --retry-from"));
    // With a list, no report at all is a merge too: every model of it was not run.
    if (options.reportsToMerge.isEmpty() && options.listFiles.isEmpty())
        return Failure(QStringLiteral("--merge-reports needs at least one REPORT to merge (or --list)"));
    QString error;
    // Nothing was put into listedModels before, so it ends up holding just what the --list files
    // name.
    if (!ReadLists(options, error))
        return Failure(error);
    return options;
}
} // namespace

// Looks at the raw argv without parsing it, and so without reporting errors: true says only that
// nothing rules a conversion out.
bool CommandLineOptions::MayConvert(int argc, char** argv)
{
    // The search ends at "--", since what follows are MODELs even when they look like options.
    // --worker and --merge-reports are compared by their first 8 and 15 characters, to find the
    // form with "=VALUE" too.
    for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; ++i)
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "--version") == 0 ||
            std::strncmp(argv[i], "--worker", 8) == 0 || std::strncmp(argv[i], "--merge-reports", 15) == 0)
            return false;
    // A command line without arguments names no model, so there is nothing to convert.
    return argc > 1;
}

CommandLineOptions CommandLineOptions::Parse(const QStringList& arguments)
{
    CommandLineOptions options;
    options.action = Convert;
    // Kept as given, because modelIndexes and parentOnlyIndexes are positions in this very list.
    options.arguments = arguments;
    bool onlyPositional = false;
    // Remembered apart from the value, since "--preview-size 256" stores the same number as the
    // default and could not be told from it afterwards.
    bool previewSizeGiven = false;
    bool lodRatiosGiven = false;
    for (int i = 0; i < arguments.size(); ++i)
    {
        const QString& argument = arguments[i];
        // A single "-" counts as positional, not as an option, and after "--" so does everything.
        if (onlyPositional || !argument.startsWith(QLatin1Char('-')) || argument == QLatin1String("-"))
        {
            options.models << argument;
            options.modelIndexes << i;
            continue;
        }
        if (argument == QLatin1String("--"))
        {
            onlyPositional = true;
            continue;
        }
        // Only the first "=" divides: "--out=a=b" is the option --out with the value "a=b".
        const int equals = argument.indexOf(QLatin1Char('='));
        const QString name = equals < 0 ? argument : argument.left(equals);
        const OptionEntry* entry = FindOption(name);
        QString error;
        if (!entry)
            return Failure(QStringLiteral("unknown option \"%1\"").arg(argument));
        if (entry->value)
        {
            if (equals < 0 && i + 1 >= arguments.size())
                return Failure(QStringLiteral("option %1 needs a value").arg(name));
            // Has to come before the index moves on to the value. "--list FILE" at 3 records 3 and
            // 4, and "--list=FILE" at 3 records 3 twice, which does not matter to a search.
            if (parentOnlyOptions.contains(name))
                options.parentOnlyIndexes << i << (equals < 0 ? i + 1 : i);
            // The next argument is taken whatever it looks like, so that "--report -" works.
            // Moving i here keeps the loop from reading the value as an argument of its own.
            const QString value = equals < 0 ? arguments[++i] : argument.mid(equals + 1);
            previewSizeGiven = previewSizeGiven || name == QLatin1String("--preview-size");
            lodRatiosGiven = lodRatiosGiven || name == QLatin1String("--lod-ratios");
            if (!StoreValue(options, name, value, error))
                return Failure(error);
        }
        else if (equals < 0)
            StoreFlag(options, name);
        else
            return Failure(QStringLiteral("option %1 takes no value").arg(name));
    }

    // Help and version need no MODEL, so they leave before the list is gathered and the
    // combination checked. A bad option anywhere on the line has already been returned as an
    // error.
    if (options.action != Convert)
        return options;
    // Must come before GatherModels, which would take the REPORTs for models.
    if (!options.mergeOutput.isEmpty())
        return MergeOptions(options);
    QString error;
    if (!GatherModels(options, error))
        return Failure(error);
    // Runs after the gathering, because the checks for a missing MODEL and for equal stems need
    // the whole list.
    error = CombinationError(options, previewSizeGiven, lodRatiosGiven);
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
        "       velquor-avatar [options] --list FILE [--shard K/N|auto] [MODEL...]\n"
        "       velquor-avatar [options] --scene FILE.xml\n"
        "       velquor-avatar --merge-reports OUT.json [--list FILE] REPORT...\n"
        "\n"
        "Converts COLLADA avatars through the VelquorComponents plug-in and writes, for each\n"
        "distinct model, STEM.mesh, STEM.skeleton (when it has bones), STEM.material, the\n"
        "textures the materials use and STEM.json into the output folder. Each model is\n"
        "converted in a worker process of its own; a scene in one worker.\n"
        "\n"
        "MODEL is a path to a .dae file or an asset reference (local://, file://, an absolute path,\n"
        "or an http:// or https:// URL; its textures are then fetched from beside it on the server).\n"
        "\n"
        "Options:\n");
    for (const OptionEntry& entry : optionTable)
    {
        if (!entry.description)
            continue;
        const QString left = QLatin1String(entry.name) + (entry.value ? QLatin1Char(' ') + QLatin1String(entry.value) : QString());
        // Two blanks, the option padded to 18 characters and two more blanks bring the description
        // to column 22, and this indent puts its further lines there too. A longer option, such as
        // "--merge-reports OUT.json" with 24 characters, is not cut but pushes its first line to
        // the right.
        const QString indent(descriptionColumn, QLatin1Char(' '));
        const QString description = QString::fromUtf8(entry.description).replace(QLatin1Char('\n'), QLatin1Char('\n') + indent);
        // At least two blanks between an option and its description.
        text += QStringLiteral("  %1  %2\n").arg(left, 4 - descriptionColumn).arg(description);
    }
    text += QStringLiteral(
        "\n"
        "An avatar the plug-in set up is written, its errors and warnings listed in the summary\n"
        "and in STEM.json; with --strict an error fails it instead.\n"
        "SIGINT, SIGTERM and SIGHUP end the workers; the models finished are kept, and the\n"
        "summary and the report list the others as interrupted.\n"
        "Exit status: 0 when every avatar was written, 1 when one failed, 2 for a usage error,\n"
        "130, 143 or 129 when interrupted by SIGINT, SIGTERM or SIGHUP.");
    return text;
}

// Replays the user's arguments for one model. From "--jobs 4 a.dae b.dae --list more.txt" the
// model b.dae gets "--worker DIR --jobs 4 b.dae", and c.dae out of the list gets "--worker DIR
// --jobs 4 -- c.dae". An empty model never counts as coming from a list.
QStringList CommandLineOptions::WorkerArguments(const QString& model, const QString& stageFolder) const
{
    // A model from a list goes last, after a "--", since a list's line may look like an option.
    const bool fromList = !model.isEmpty() &&
                          std::none_of(modelIndexes.begin(), modelIndexes.end(), [&](int i) { return arguments[i] == model; });
    // Put in front of everything, since behind a "--" of the user's it would be read as a MODEL.
    QStringList result = {QStringLiteral("--worker"), stageFolder};
    for (int i = 0; i < arguments.size(); ++i)
    {
        if (parentOnlyIndexes.contains(i))
            continue;
        // The first MODEL's place takes this worker's model and the other places are dropped, so
        // the worker sees one. first() is reached only for an index that is in the list, which is
        // then not empty.
        if (!modelIndexes.contains(i))
            result << arguments[i];
        else if (i == modelIndexes.first() && !fromList)
            result << model; // where the first MODEL stood, so that a "--" before it still applies
    }
    if (fromList)
    {
        // A "--" that the user gave has been copied already, and a second one would be read as a
        // MODEL.
        if (!result.contains(QStringLiteral("--")))
            result << QStringLiteral("--");
        result << model;
    }
    return result;
}

qint64 CommandLineOptions::MemoryLimit() const
{
    // Zero or less means that --max-memory was not given, as StoreMemoryLimit accepts nothing
    // below its minimum.
    if (maxMemory > 0)
        return maxMemory;
    // Half of the physical memory: 4194304 pages of 4096 bytes are 16 GiB, which gives a limit of
    // 8 GiB.
    return static_cast<qint64>(sysconf(_SC_PHYS_PAGES)) * sysconf(_SC_PAGESIZE) / 2;
}

QString CommandLineOptions::StemOf(const QString& model)
{
    // Only the last suffix is cut, so the file name "hero.v2.dae" gives "hero.v2". The clash
    // check, the stage folder's name and the report's stem of a failed model all use this function
    // and so agree.
    const QString stem = QFileInfo(ReferenceFileName(model)).completeBaseName();
    // A name with nothing before its suffix, such as ".dae", would leave the written files without
    // a name.
    return stem.isEmpty() ? QStringLiteral("avatar") : stem;
}
