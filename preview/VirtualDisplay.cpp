#include "preview/VirtualDisplay.h"

#include <QDataStream>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>

namespace
{
// Long enough for a loaded machine; Xvfb is usually ready within a fraction of a second.
const int startMilliseconds = 20000;
// Applies to each wait on its own: after terminate and again after kill, so stopping can take up
// to 10 seconds.
const int stopMilliseconds = 5000;
const char* const howToGetOne = "install xvfb (apt-get install xvfb, or scripts/install-deps) or run with a display";

// One entry of an X authority file: big-endian lengths before each field.
void WriteField(QDataStream& stream, const QByteArray& bytes)
{
    // A 16-bit length, then the bare bytes; an empty field is two zero bytes. writeRawData is
    // needed because streaming the QByteArray itself would put a 32-bit length in front.
    stream << static_cast<quint16>(bytes.size());
    stream.writeRawData(bytes.constData(), bytes.size());
}
} // namespace

// Defined here, where QProcess is a complete type, because the header only declares it and
// unique_ptr needs the full type to delete it.
VirtualDisplay::VirtualDisplay() = default;

VirtualDisplay::~VirtualDisplay()
{
    if (!server)
        return;
    // Asks first, so that Xvfb can remove its lock file and socket; kill gives it no chance to.
    server->terminate();
    if (!server->waitForFinished(stopMilliseconds))
    {
        server->kill();
        server->waitForFinished(stopMilliseconds);
    }
}

bool VirtualDisplay::Open()
{
    display = qEnvironmentVariable("DISPLAY");
    // The name is taken as it stands, without trying to connect.
    if (!display.isEmpty())
        return true;
    const QString program = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (program.isEmpty())
    {
        error = QStringLiteral("no display for the preview: DISPLAY is unset and Xvfb is not installed; ") + howToGetOne;
        return false;
    }
    // The cookie comes first: the server is started with the file's path, and a failed write keeps
    // it from starting.
    return WriteCookieFile() && StartServer(program);
}

bool VirtualDisplay::WriteCookieFile()
{
    if (!folder.isValid())
    {
        error = QStringLiteral("no display for the preview: cannot make a temporary folder: ") + folder.errorString();
        return false;
    }
    cookieFile = folder.filePath(QStringLiteral("Xauthority"));
    QFile file(cookieFile);
    // Access is narrowed to the owner while the file is still empty, before the cookie goes in.
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(QFile::ReadOwner | QFile::WriteOwner))
    {
        error = QStringLiteral("no display for the preview: cannot write %1: %2").arg(cookieFile, file.errorString());
        return false;
    }
    // Filled as 16 / 4 = 4 numbers of 32 bits, so the length must stay a multiple of 4 or the last
    // bytes would remain zero.
    QByteArray cookie(16, '\0');
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(cookie.data()), cookie.size() / 4);
    // Family "wild" with no address and no display number: the entry serves whatever
    // number the server picks, which is known only once it runs.
    QDataStream stream(&file);
    stream.setByteOrder(QDataStream::BigEndian);
    // The order is fixed by the format: family, address, display number, protocol name, cookie.
    stream << static_cast<quint16>(0xFFFF);
    WriteField(stream, QByteArray());
    WriteField(stream, QByteArray());
    WriteField(stream, QByteArrayLiteral("MIT-MAGIC-COOKIE-1"));
    WriteField(stream, cookie);
    // The flush hands Qt's buffered bytes to the system, so a write error shows here, before the
    // server reads the file.
    return stream.status() == QDataStream::Ok && file.flush();
}

bool VirtualDisplay::StartServer(const QString& program)
{
    server = std::make_unique<QProcess>();
    // -displayfd: the server takes the first free number and writes it once it accepts clients.
    // -noreset: one preview after another, the server would reset as each leaves, and refuse
    // the next one's connection while it does.
    server->start(program, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-auth"), cookieFile,
                            QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-noreset"),
                            QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("640x480x24")});
    QByteArray number;
    while (!number.contains('\n') && server->waitForReadyRead(startMilliseconds))
        number += server->readAllStandardOutput();
    bool ok = false;
    number.trimmed().toUInt(&ok);
    if (!ok)
    {
        const QString said = QString::fromLocal8Bit(server->readAllStandardError()).trimmed().section(QLatin1Char('\n'), -1);
        error = QStringLiteral("no display for the preview: Xvfb did not start%1; %2")
                    .arg(said.isEmpty() ? QString() : QStringLiteral(" (") + said + QLatin1Char(')'), howToGetOne);
        server->kill();
        server->waitForFinished(stopMilliseconds);
        server.reset();
        return false;
    }
    display = QLatin1Char(':') + QString::fromLatin1(number.trimmed());
    return true;
}

QProcessEnvironment VirtualDisplay::Environment() const
{
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("DISPLAY"), display);
    // For an existing display the variable is left out, so whatever the client's environment
    // already holds stays in force.
    if (server)
        environment.insert(QStringLiteral("XAUTHORITY"), cookieFile);
    return environment;
}

void VirtualDisplay::ApplyToThisProcess() const
{
    const QProcessEnvironment environment = Environment();
    for (const QString& name : environment.keys())
        qputenv(name.toLocal8Bit().constData(), environment.value(name).toLocal8Bit());
}
