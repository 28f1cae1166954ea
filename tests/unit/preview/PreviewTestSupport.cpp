/*
 * Gives the preview tests one display and one Ogre renderer for the whole program, a way to run
 * the converter as a child process, and the place of a cell in a contact sheet. The first call of
 * EnsureRenderingStarted hands an environment to gtest, which tears it down after the last test;
 * later calls reuse what it started.
 */
#include "tests/unit/preview/PreviewTestSupport.h"

#include "preview/ContactSheet.h"
#include "preview/OgreRenderStartup.h"
#include "preview/VirtualDisplay.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <memory>

namespace
{
class RenderingEnvironment : public ::testing::Environment
{
public:
    QString Start()
    {
        // Only a renderer that started is kept, so after a failure the next call tries again with
        // a new display.
        if (ogre)
            return QString();
        display = std::make_unique<VirtualDisplay>();
        if (!display->Open())
            return display->Error();
        // Ogre starts inside this process, so the display's variables must be in place before it
        // does.
        display->ApplyToThisProcess();
        ogre = std::make_unique<OgreRenderStartup>();
        if (!ogre->Start())
        {
            // Copied before the reset destroys the object that holds it.
            const QString why = ogre->Error();
            ogre.reset();
            return why;
        }
        return QString();
    }
    void TearDown() override
    {
        // The renderer goes before the display it was started on.
        ogre.reset();
        display.reset();
    }

private:
    std::unique_ptr<VirtualDisplay> display;
    std::unique_ptr<OgreRenderStartup> ogre;
};

RenderingEnvironment* environment = nullptr;
} // namespace

QString EnsureRenderingStarted()
{
    if (!environment)
    {
        environment = new RenderingEnvironment;
        ::testing::AddGlobalTestEnvironment(environment); // gtest owns it
    }
    return environment->Start();
}

QString ConvertWithProgram(const QString& model, const QString& folder, const QStringList& options)
{
    QProcess program;
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(QStringLiteral(VELQUOR_AVATAR_PROGRAM), options + QStringList{QStringLiteral("--out"), folder, model});
    // A program that could not start also fails here, as waitForFinished then returns false.
    if (!program.waitForFinished(120000) || program.exitStatus() != QProcess::NormalExit || program.exitCode() != 0)
        return QStringLiteral("velquor-avatar failed:\n") + QString::fromUtf8(program.readAll());
    return QString();
}

QRect CellBody(int cellSize, int row, int column)
{
    const int band = ContactSheet::LabelHeight(cellSize);
    // With cells of 100 and a band of 20, row 1 and column 2 give x 200, y 120, width 100 and
    // height 80.
    return QRect(column * cellSize, row * cellSize + band, cellSize, cellSize - band);
}
