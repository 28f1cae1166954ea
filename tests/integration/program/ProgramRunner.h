#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>
#include <string>

// Runs velquor-avatar (or another tool) as its own process and collects what it did.
struct ProgramRun
{
    int exitCode = -1;     // -1 when the process crashed or did not finish
    bool crashed = false;
    QString output;        // standard output and error, merged (or standard output alone)

    // Runs program with arguments in workingFolder and environment; gives up after timeoutSeconds.
    // mergeErrors false: standard error is left out of output.
    static ProgramRun Run(const QString& program, const QStringList& arguments, const QString& workingFolder,
                          int timeoutSeconds = 240,
                          const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment(),
                          bool mergeErrors = true);
    // Runs the velquor-avatar program that was built with the tests.
    static ProgramRun Avatar(const QStringList& arguments, const QString& workingFolder,
                             const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());
};

// The run's exit code and output, for a failed expectation's message.
std::string Describe(const ProgramRun& run);

// The whole file at path; empty when it cannot be read.
QByteArray Bytes(const QString& path);

// Creates or replaces the file at path with bytes (the folder must exist); fails the test when it cannot.
void Write(const QString& path, const QByteArray& bytes);

// Write, with the folders on the way made first.
void WriteWithFolders(const QString& path, const QByteArray& bytes);

// The sample avatar as folder/name.dae with its texture beside it (folder is made when
// missing), the model's text changed by edit, and the texture's bytes given (the sample's own
// when empty); the model's path.
QString WriteSampleModel(const QString& folder, const QString& name, const std::function<void(QByteArray&)>& edit = {},
                         const QByteArray& texture = QByteArray());

// A small PNG picture of one colour (hue 0 to 359), for textures that differ from model to model.
QByteArray PlainPng(int hue);

// The names and contents of every file below folder (relative paths, sorted), for telling
// whether a run changed a folder.
QStringList FolderSnapshot(const QString& folder);

// Has OgreXMLConverter read path (a .mesh or .skeleton) and write path.xml; empty when it
// did, else what the converter said.
QString ReadWithOgreTools(const QString& path);
