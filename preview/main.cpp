// velquor-preview: renders the contact sheet of an avatar whose files velquor-avatar has
// written. It runs as a process of its own because it needs Ogre with a render system, while
// the conversion's Ogre runs without one.
#include "framework/diagnostics/LoggingFunctions.h"
#include "preview/AvatarPreview.h"
#include "preview/OgreRenderStartup.h"

#include <QDir>
#include <QGuiApplication>

#include <X11/Xlib.h>

#include <exception>
#include <memory>

namespace
{
int Fail(const QString& message)
{
    LogError(QStringLiteral("velquor-preview: ") + message);
    return 1;
}

// A connection to the X display that DISPLAY names; null when it cannot be opened. It stays open
// while the preview renders: an X server resets when its last client leaves, and a connection
// made during the reset (Ogre's) fails.
using DisplayConnection = std::unique_ptr<Display, decltype(&XCloseDisplay)>;

DisplayConnection OpenDisplay()
{
    return DisplayConnection(XOpenDisplay(nullptr), &XCloseDisplay);
}

int Run(const QStringList& arguments)
{
    bool sizeOk = false;
    const int cellSize = arguments.size() == 3 ? arguments[2].toInt(&sizeOk) : 0;
    if (!sizeOk || cellSize <= 0)
        return Fail(QStringLiteral("usage: velquor-preview FOLDER STEM CELL-SIZE"));
    // The program starts a display of its own only where DISPLAY is unset.
    const DisplayConnection display = OpenDisplay();
    if (!display)
        return Fail(QStringLiteral("DISPLAY is set to \"%1\", which cannot be opened; unset DISPLAY to have the preview "
                                   "start a display of its own, or set it to a display that runs")
                        .arg(qEnvironmentVariable("DISPLAY")));
    OgreRenderStartup ogre;
    if (!ogre.Start())
        return Fail(ogre.Error());
    AvatarPreview preview(arguments[0], arguments[1], cellSize);
    if (!preview.Write())
        return Fail(arguments[1] + QStringLiteral(": ") + preview.Error());
    LogInfo(QStringLiteral("velquor-preview: wrote ") + QDir::toNativeSeparators(preview.OutputPath()));
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    // Qt draws the labels without a window system of its own; Ogre talks to the X display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    try
    {
        return Run(arguments);
    }
    catch (const std::exception& e)
    {
        return Fail(QString::fromUtf8(e.what()));
    }
}
