#pragma once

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
    bool verbose = false;  // --verbose: the debug channel on
    bool quiet = false;    // --quiet: errors only
    QString error;         // for UsageError: what is wrong, one line

    // Parses the arguments without the program name. "--name=value" and "--name value" both work.
    static CommandLineOptions Parse(const QStringList& arguments);
    // The usage text printed by --help and after a usage error.
    static QString UsageText();
};
