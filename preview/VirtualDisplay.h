#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

#include <memory>

class QProcess;

// An X display for rendering: the one DISPLAY names, or else a private Xvfb that lives as
// long as this object, on a display number the server picks itself and behind an access
// cookie, so that no other local user can connect to it.
class VirtualDisplay
{
public:
    VirtualDisplay();
    // Stops the Xvfb this object started.
    ~VirtualDisplay();

    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    // Makes a display available; false with Error() set when DISPLAY is unset and Xvfb is
    // not installed or does not start.
    bool Open();
    // DISPLAY, and XAUTHORITY for an Xvfb of ours, as a client of the display needs them.
    QProcessEnvironment Environment() const;
    // Sets Environment() in this process, for rendering in it.
    void ApplyToThisProcess() const;
    // True when Open started an Xvfb.
    bool StartedServer() const { return server != nullptr; }
    // Why Open failed, with what to do about it.
    const QString& Error() const { return error; }

private:
    // Starts program as the server and reads the display number it chose; false with error set.
    bool StartServer(const QString& program);
    // Writes the cookie file the server and its clients share; false with error set.
    bool WriteCookieFile();

    QTemporaryDir folder; // the cookie file; private to this user
    std::unique_ptr<QProcess> server;
    QString display;
    QString cookieFile;
    QString error;
};
