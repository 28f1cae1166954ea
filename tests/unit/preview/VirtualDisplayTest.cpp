/*
 * Checks where VirtualDisplay gets a display from: the environment's own, a private Xvfb, or an
 * error that tells how to get one. Each test first sets DISPLAY through ScopedVariable, which puts
 * the old value back at the end, because the process environment is shared by all tests here.
 * Whether a started server really lets a client in is judged from outside, by running the preview
 * program against it and reading its message.
 */
#include "preview/VirtualDisplay.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace
{
// Sets an environment variable for the test's length (unset when value is null).
class ScopedVariable
{
public:
    // The old value is read in the initialiser list, before the body changes the variable.
    ScopedVariable(const char* variableName, const QByteArray& value) :
        name(variableName), wasSet(qEnvironmentVariableIsSet(variableName)), old(qgetenv(variableName))
    {
        // Null and empty differ: QByteArray() unsets the variable, while "" would set it to an
        // empty value.
        value.isNull() ? qunsetenv(name) : qputenv(name, value);
    }
    // wasSet tells a variable that was unset from one that was set but empty, so each comes back
    // as it was.
    ~ScopedVariable() { wasSet ? qputenv(name, old) : qunsetenv(name); }

private:
    // Only the pointer is kept, so the name must outlive the object, as a literal does.
    const char* name;
    bool wasSet;
    QByteArray old;
};

// Whether a client with this environment can open the display: the helper program tries
// to start its renderer there and says why not.
QString TryDisplay(const QProcessEnvironment& environment)
{
    QTemporaryDir empty;
    QProcess helper;
    helper.setProcessEnvironment(environment);
    helper.setProcessChannelMode(QProcess::MergedChannels);
    // The folder is empty, so even a helper that opens the display ends with an error, that the
    // avatar is missing. Which error comes back tells how far it got.
    helper.start(QStringLiteral(VELQUOR_PREVIEW_PROGRAM), {empty.path(), QStringLiteral("nobody"), QStringLiteral("64")});
    helper.waitForFinished(60000);
    return QString::fromUtf8(helper.readAll());
}
} // namespace

TEST(VirtualDisplay, WithoutDisplayOrXvfbSaysHowToGetOne)
{
    ScopedVariable display("DISPLAY", QByteArray());
    // With no usable folder in PATH an installed Xvfb is not found either, so the test gives the
    // same result on every machine.
    ScopedVariable path("PATH", "/nonexistent");
    VirtualDisplay virtualDisplay;
    EXPECT_FALSE(virtualDisplay.Open());
    EXPECT_FALSE(virtualDisplay.StartedServer());
    EXPECT_EQ(virtualDisplay.Error(), "no display for the preview: DISPLAY is unset and Xvfb is not installed; "
                                      "install xvfb (apt-get install xvfb, or scripts/install-deps) or run with a display");
}

TEST(VirtualDisplay, ADisplayOfTheEnvironmentIsUsedAsItIs)
{
    ScopedVariable display("DISPLAY", ":42");
    VirtualDisplay virtualDisplay;
    ASSERT_TRUE(virtualDisplay.Open());
    EXPECT_FALSE(virtualDisplay.StartedServer());
    // The display need not exist: Open() succeeds with :42 and passes the value on unchanged.
    EXPECT_EQ(virtualDisplay.Environment().value("DISPLAY"), ":42");
    EXPECT_FALSE(virtualDisplay.Environment().contains("XAUTHORITY"));
}

TEST(VirtualDisplay, StartsAPrivateXvfbAndStopsItAfterwards)
{
    ASSERT_FALSE(QStandardPaths::findExecutable("Xvfb").isEmpty()) << "Xvfb is not installed: run scripts/install-deps";
    ScopedVariable display("DISPLAY", QByteArray());
    // Declared outside the block so that the path can still be checked once the server's owner is
    // gone.
    QString socket;
    {
        VirtualDisplay virtualDisplay;
        ASSERT_TRUE(virtualDisplay.Open()) << virtualDisplay.Error().toStdString();
        EXPECT_TRUE(virtualDisplay.StartedServer());
        const QProcessEnvironment environment = virtualDisplay.Environment();
        // Drops the colon: ":99" gives "99", and the socket is then /tmp/.X11-unix/X99.
        const QString number = environment.value("DISPLAY").mid(1);
        ASSERT_TRUE(environment.value("DISPLAY").startsWith(':') && !number.isEmpty());
        socket = "/tmp/.X11-unix/X" + number;
        EXPECT_TRUE(QFile::exists(socket));
        const QString cookie = environment.value("XAUTHORITY");
        const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                                          QFile::WriteOther | QFile::ExeOther;
        // The owner must be able to read the file, and no group or other bit may be set; the
        // owner's write bit is masked out and not checked.
        EXPECT_EQ(QFile::permissions(cookie) & (others | QFile::ReadOwner), QFile::ReadOwner) << "the cookie is private";

        // With the cookie a client gets as far as looking for the avatar; without it the
        // server turns it away.
        QProcessEnvironment withCookie = QProcessEnvironment::systemEnvironment();
        // The display's variables go over this process's own, so the helper still has everything
        // else it needs to run.
        withCookie.insert(environment);
        EXPECT_TRUE(TryDisplay(withCookie).contains("nobody.mesh is not in")) << TryDisplay(withCookie).toStdString();
        QTemporaryDir elsewhere;
        QProcessEnvironment withoutCookie = withCookie;
        // Names a file that does not exist, in a new folder, so the client has the right display
        // but no cookie to show.
        withoutCookie.insert("XAUTHORITY", elsewhere.filePath("none"));
        EXPECT_TRUE(TryDisplay(withoutCookie).contains("which cannot be opened"))
            << TryDisplay(withoutCookie).toStdString();
    }
    EXPECT_FALSE(QFile::exists(socket)) << "the server still runs";
}
