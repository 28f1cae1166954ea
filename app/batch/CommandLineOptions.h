#pragma once

#include "app/batch/Shard.h"
#include "platform/asset/HttpSettings.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <vector>

// The options of velquor-avatar, parsed from its arguments. This is the one place where
// options are named, parsed and described; a worker process gets the user's own arguments
// (see WorkerArguments), so an option added here reaches every worker unchanged.
struct CommandLineOptions
{
    // What the program is asked to do.
    enum Action
    {
        Convert,     // set up the avatars and write their files
        MergeReports, // merge run reports into one (--merge-reports)
        ShowHelp,    // print the usage text
        ShowVersion, // print the version
        UsageError   // the arguments are wrong; error says why
    };

    Action action = UsageError;
    QStringList models;    // what this run converts: its shard of listedModels; empty with --scene
    QStringList listedModels; // the whole list: the MODELs, then the --list files' models, then the retried ones
    QStringList listFiles; // --list FILE, repeatable: one model a line ("-": standard input)
    Shard shard;           // --shard K/N or auto; unset: the whole list
    QString retryFrom;     // --retry-from REPORT.json: also convert what that run did not write
    QString mergeOutput;   // --merge-reports OUT.json; empty without
    QStringList reportsToMerge; // with --merge-reports: the REPORTs
    QString sceneFile;     // --scene FILE.xml; empty without
    QString outputFolder;  // --out DIR; the current folder by default
    QString pluginPath;    // --plugin PATH; empty: look next to the program, then where it is installed
    QString textureRoot;   // --texture-root DIR; empty: the folder that holds the model's folder
    double timeoutSeconds = 120.0; // --timeout SECONDS, per worker
    int jobs = 0;          // --jobs N; 0: as many as there are cores, at most one per model
    qint64 maxMemory = 0;  // --max-memory BYTES per worker; 0: half the machine's memory
    QString reportFile;    // --report FILE, "-" for standard output; empty: no report
    bool strict = false;   // --strict: any error fails its avatar
    QString cacheFolder;   // --cache DIR; empty: the host's asset cache
    qint64 maxDownloadBytes = HttpSettings::defaultMaxBytes; // --max-download BYTES
    QString caFile;        // --ca-file FILE: PEM certificates trusted besides the system's; empty without
    double networkTimeoutSeconds = 30.0; // --network-timeout SECONDS: connect and inactivity limit of downloads
    QStringList allowedHosts; // --allow-host HOST[:PORT], repeatable: servers a remote model may reach besides its own
    bool verbose = false;  // --verbose: the debug channel on
    bool quiet = false;    // --quiet: errors only
    bool preview = false;  // --preview: a contact sheet STEM.png of each written avatar
    int previewSize = 256; // --preview-size N: the sheet's cells are N pixels square
    bool check = false;    // --check: compare each converted avatar's deformation with its source
    bool lod = false;      // --lod: generated levels of detail in each mesh
    std::vector<double> lodRatios{0.5, 0.25, 0.125}; // --lod-ratios R,R,...: their shares of the triangles
    QString error;         // for UsageError: what is wrong, one line

    // Hidden option, set only by the program itself.
    QString workerStage;        // --worker DIR: run as a worker that writes into DIR

    QStringList arguments;      // the arguments as given
    QList<int> modelIndexes;    // where the MODEL arguments stand in arguments
    QList<int> parentOnlyIndexes; // where --list, --shard and --retry-from and their values stand: no worker gets them

    // Parses the arguments without the program name. "--name=value" and "--name value" both work.
    // Reads the --list files and the --retry-from report; --shard auto reads Slurm's variables.
    static CommandLineOptions Parse(const QStringList& arguments);
    // False when the command line (argv as main gets it) surely asks for no conversion: help,
    // the version, or a worker's run. Needs no application object: it decides whether the
    // program starts a worker ahead.
    static bool MayConvert(int argc, char** argv);
    // The usage text printed by --help and after a usage error; hidden options are left out.
    static QString UsageText();

    // The arguments of a worker for one model (empty: the scene) writing into stageFolder:
    // the user's arguments with the MODEL list replaced by that model, without the list's options.
    QStringList WorkerArguments(const QString& model, const QString& stageFolder) const;
    // The effective --max-memory: the given limit, or half the machine's memory.
    qint64 MemoryLimit() const;
    // True when this process is a worker.
    bool IsWorker() const { return !workerStage.isEmpty(); }
    // The file name stem a model's files get: its file name without the suffix.
    static QString StemOf(const QString& model);
};
