#pragma once

#include "platform/asset/HttpSettings.h"

#include <QString>
#include <QStringList>

// The options of velquor-avatar, parsed from its arguments.
struct CommandLineOptions
{
    // What the program is asked to do.
    enum Action
    {
        Convert,     // set up the avatars and write their files
        ShowHelp,    // print the usage text
        ShowVersion, // print the version
        UsageError   // the arguments are wrong; error says why
    };

    Action action = UsageError;
    QString model;         // MODEL: a path or an asset reference; empty with --scene
    QString sceneFile;     // --scene FILE.xml; empty without
    QString outputFolder;  // --out DIR; the current folder by default
    QString pluginPath;    // --plugin PATH; empty: look next to the program, then where it is installed
    QString textureRoot;   // --texture-root DIR; empty: the folder that holds the model's folder
    double timeoutSeconds = 120.0; // --timeout SECONDS
    QString cacheFolder;   // --cache DIR; empty: the host's asset cache
    qint64 maxDownloadBytes = HttpSettings::defaultMaxBytes; // --max-download BYTES
    QString caFile;        // --ca-file FILE: PEM certificates trusted besides the system's; empty without
    double networkTimeoutSeconds = 30.0; // --network-timeout SECONDS: connect and inactivity limit of downloads
    bool verbose = false;  // --verbose: the debug channel on
    bool quiet = false;    // --quiet: errors only
    bool preview = false;  // --preview: a contact sheet STEM.png of each written avatar
    int previewSize = 256; // --preview-size N: the sheet's cells are N pixels square
    bool check = false;    // --check: compare each converted avatar's deformation with its source
    QString error;         // for UsageError: what is wrong, one line

    // Parses the arguments without the program name. "--name=value" and "--name value" both work.
    static CommandLineOptions Parse(const QStringList& arguments);
    // The usage text printed by --help and after a usage error.
    static QString UsageText();
};
