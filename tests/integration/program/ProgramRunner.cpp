/*
 * Starts a program, waits for it under a time limit and hands back its output and exit state, with
 * helpers that read, write and compare the files such runs work on. Avatar and ReadWithOgreTools
 * both go through ProgramRun::Run, so they share its handling of crashes and timeouts.
 */
#include "tests/integration/program/ProgramRunner.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

ProgramRun ProgramRun::Run(const QString& program, const QStringList& arguments, const QString& workingFolder,
                           int timeoutSeconds, const QProcessEnvironment& environment, bool mergeErrors)
{
    ProgramRun run;
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProgram(program);
    process.setArguments(arguments);
    process.setWorkingDirectory(workingFolder);
    // When merged, both streams arrive through readAllStandardOutput below; when separate,
    // standard error is never read.
    process.setProcessChannelMode(mergeErrors ? QProcess::MergedChannels : QProcess::SeparateChannels);
    process.start();
    // The wait takes milliseconds, so 240 s become 240000. It also returns false for a program
    // that could not be started; exitCode then keeps its initial -1 and crashed stays false.
    if (!process.waitForFinished(timeoutSeconds * 1000))
    {
        process.kill();
        // Lets the killed process end before its remaining output is read and the QProcess is
        // destroyed.
        process.waitForFinished();
        run.output = QString::fromUtf8(process.readAllStandardOutput());
        return run;
    }
    run.output = QString::fromUtf8(process.readAllStandardOutput());
    run.crashed = process.exitStatus() != QProcess::NormalExit;
    run.exitCode = run.crashed ? -1 : process.exitCode();
    return run;
}

ProgramRun ProgramRun::Avatar(const QStringList& arguments, const QString& workingFolder,
                              const QProcessEnvironment& environment)
{
    return Run(QStringLiteral(VELQUOR_AVATAR_PROGRAM), arguments, workingFolder, 240, environment);
}

std::string Describe(const ProgramRun& run)
{
    return QString("exit %1\n%2").arg(run.exitCode).arg(run.output).toStdString();
}

QByteArray Bytes(const QString& path)
{
    QFile file(path);
    // A missing file and an empty one give the same result.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void Write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // ASSERT_TRUE returns from this function only; the calling test goes on with the failure
    // recorded.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(bytes);
}

QStringList FolderSnapshot(const QString& folder)
{
    QStringList entries;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
    {
        const QString path = it.next();
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        // An entry is the relative path, a space and the SHA-1 in hex, so a change of content
        // shows even when name and size stay the same.
        entries << QDir(folder).relativeFilePath(path) + " " +
                       QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1).toHex();
    }
    // QDirIterator promises no order, and two snapshots are compared as lists.
    entries.sort();
    return entries;
}

QString ReadWithOgreTools(const QString& path)
{
    const ProgramRun run =
        ProgramRun::Run(QStringLiteral(OGRE_XML_CONVERTER), {"-q", path, path + ".xml"}, QDir::tempPath());
    // Exit code 0 alone is not enough: the converted file must be there as well.
    if (run.exitCode != 0 || !QFile::exists(path + ".xml"))
        return "OgreXMLConverter failed on " + path + ":\n" + run.output;
    return QString();
}
