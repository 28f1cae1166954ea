#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// The files of one result. Each is first written under a temporary name in the output
// folder; Commit renames them into place once all are written. A file is thus complete or
// absent, never half written, and a failure while writing leaves no file at all. The files
// replace those of their names together or not at all: when one cannot be put in place, the
// ones before it are taken back and the files they replaced put back.
class StagedOutput
{
public:
    // Files go into folder, which must exist.
    explicit StagedOutput(const QString& folder);
    // Removes the temporary files of a result that was not committed.
    ~StagedOutput();

    StagedOutput(const StagedOutput&) = delete;
    StagedOutput& operator=(const StagedOutput&) = delete;

    // A new, empty temporary file in the folder that Commit will rename to fileName; the
    // caller writes it by path. Empty (see Error) when none can be made.
    QString TemporaryPathFor(const QString& fileName);
    // Stages fileName with the given content; false (see Error) when it cannot be written.
    bool AddBytes(const QString& fileName, const QByteArray& bytes);
    // Stages fileName as a copy of the file sourcePath; false (see Error) when it cannot be read or written.
    bool AddCopy(const QString& fileName, const QString& sourcePath);
    // Stages fileName as the finished file at path, which lies in the same file system (a
    // worker's stage folder inside the output folder); Commit moves it, Discard removes it.
    void Adopt(const QString& fileName, const QString& path);

    // Renames every staged file to its final name, replacing files of that name. False (see
    // Error) when one cannot be: the folder then holds what it held before, and the staged
    // files are removed.
    bool Commit();
    // Removes every staged file that was not committed.
    void Discard();

    // What went wrong last, for a message.
    const QString& Error() const { return error; }

    // Writes all of bytes into fd; 0, or errno's value when a write fails.
    static int WriteAll(int fd, const QByteArray& bytes);

private:
    // A new temporary file for fileName, staged; its open descriptor, or -1 with error set.
    int CreateTemporary(const QString& fileName);

    struct StagedFile
    {
        QString temporaryPath;
        QString finalPath;
        QString keptPath; // the file it replaces, kept aside until all are in place; empty for none
    };

    // Keeps each file a staged one replaces aside, in keptFolder; false with error set when one cannot be.
    bool KeepReplacedFiles();
    // Takes back the first placed files and puts back what they replaced; adds to error what cannot be.
    void PutBack(int placed);
    // Removes the kept files and their folder.
    void DropKept();

    QString folder;
    QString keptFolder; // made beside the files when the first is kept
    QList<StagedFile> files;
    QString error;
};
