/*
 * Runs a child process to its end or its time limit and turns the result into a ProgramRun, next
 * to the file helpers that tests use to set up inputs and compare folders. Avatar and
 * ReadWithOgreTools both go through Run, so time limit and crash handling sit in one place.
 * WriteSampleModel writes through WriteWithFolders and Write, which report a failure to the
 * running test.
 */
#include "tests/integration/program/ProgramRunner.h"

#include <QBuffer>
#include <QColor>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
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
    process.setProcessChannelMode(mergeErrors ? QProcess::MergedChannels : QProcess::SeparateChannels);
    process.start();
    // The wait takes milliseconds, so 240 becomes 240000. It also fails when the program could not
    // be started; either way exitCode stays -1 and crashed stays false, which tells this case from
    // a crash.
    if (!process.waitForFinished(timeoutSeconds * 1000))
    {
        process.kill();
        // Waits again after the kill, so that the process is gone and its last output has arrived
        // before it is read.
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
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void Write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // ASSERT_TRUE leaves only this function: the caller carries on, with the test marked as
    // failed.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(bytes);
}

void WriteWithFolders(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    Write(path, bytes);
}

QString WriteSampleModel(const QString& folder, const QString& name, const std::function<void(QByteArray&)>& edit,
                         const QByteArray& texture)
{
    QByteArray text = Bytes(QStringLiteral(VELQUOR_SOURCE_DIR "/samples/sample-avatar.dae"));
    // Calling an empty std::function would throw, so the default edit is skipped.
    if (edit)
        edit(text);
    const QString path = folder + "/" + name + ".dae";
    WriteWithFolders(path, text);
    // The name is fixed because the model's text refers to it; models with different textures
    // therefore need folders of their own.
    WriteWithFolders(folder + "/sample-avatar-skin.png",
                     texture.isEmpty() ? Bytes(QStringLiteral(VELQUOR_SOURCE_DIR "/samples/sample-avatar-skin.png")) : texture);
    return path;
}

QByteArray PlainPng(int hue)
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(QColor::fromHsv(hue, 200, 220));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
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
        // The blank ends the path, so a filter such as ".json " matches suffixes only.
        entries << QDir(folder).relativeFilePath(path) + " " +
                       QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1).toHex();
    }
    // The iterator promises no order; without sorting, equal folders could compare as different.
    entries.sort();
    return entries;
}

QString ReadWithOgreTools(const QString& path)
{
    const ProgramRun run =
        ProgramRun::Run(QStringLiteral(OGRE_XML_CONVERTER), {"-q", path, path + ".xml"}, QDir::tempPath());
    if (run.exitCode != 0 || !QFile::exists(path + ".xml"))
        return "OgreXMLConverter failed on " + path + ":\n" + run.output;
    return QString();
}
