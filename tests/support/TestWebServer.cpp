/*
 * Runs a Python script as a child process and learns its port from the first line it prints. The
 * constructor blocks until that line arrives or the start fails; a failure leaves its reason in
 * error and port at 0, so Error() is to be checked before Url() is used. Requests are read afresh
 * from a log file in the scratch folder, whose path the script receives.
 */
#include "tests/support/TestWebServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>

namespace
{
const QString script = QStringLiteral(VELQUOR_SOURCE_DIR "/tests/support/asset_server.py");
const int startMilliseconds = 15000;
} // namespace

// scratch is declared before logPath and so constructed first, which lets logPath be built from it
// here.
TestWebServer::TestWebServer(const QString& root, const QString& certificate, const QString& key) :
    scheme(certificate.isEmpty() ? "http" : "https"),
    logPath(scratch.filePath("requests.log")),
    port(0)
{
    const QString python = QStandardPaths::findExecutable("python3");
    if (python.isEmpty())
    {
        error = "python3 is not installed (scripts/install-deps installs it)";
        return;
    }
    QStringList arguments{script, root, logPath};
    if (!certificate.isEmpty())
        arguments << certificate << key;
    // The child's standard error goes to the test's own, which leaves standard output for the port
    // line.
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(python, arguments);
    QElapsedTimer clock;
    clock.start();
    // The wait ends on a full line, after 15 seconds or when the child exits; the steps of 100 ms
    // let each condition be checked again.
    while (!process.canReadLine() && clock.elapsed() < startMilliseconds && process.state() != QProcess::NotRunning)
        process.waitForReadyRead(100);
    const QByteArray line = process.readLine().trimmed();
    if (!line.startsWith("PORT "))
    {
        error = "the test web server did not start: " + QString::fromUtf8(line);
        Stop();
        return;
    }
    // "PORT " is five characters long, so "PORT 8080" gives 8080.
    port = line.mid(5).toInt();
}

TestWebServer::~TestWebServer()
{
    Stop();
}

QString TestWebServer::Url(const QString& path) const
{
    return QString("%1://127.0.0.1:%2/%3").arg(scheme).arg(port).arg(path);
}

QStringList TestWebServer::Requests() const
{
    QFile log(logPath);
    if (!log.open(QIODevice::ReadOnly))
        return QStringList();
    return QString::fromUtf8(log.readAll()).split('\n', Qt::SkipEmptyParts);
}

void TestWebServer::ClearRequests()
{
    QFile::remove(logPath);
}

void TestWebServer::Stop()
{
    // Makes a second call harmless, such as the destructor's after a test has stopped the server
    // itself.
    if (process.state() == QProcess::NotRunning)
        return;
    process.kill();
    process.waitForFinished(5000);
}

bool TestWebServer::MakeCertificate(const QString& folder, QString* certificate, QString* key, QString* reason)
{
    const QString openssl = QStandardPaths::findExecutable("openssl");
    if (openssl.isEmpty())
    {
        *reason = "openssl is not installed";
        return false;
    }
    *certificate = QDir(folder).filePath("server-cert.pem");
    *key = QDir(folder).filePath("server-key.pem");
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    // -nodes leaves the key without a passphrase, so nobody is asked for one; subjectAltName is
    // where clients look for an IP host.
    process.start(openssl, {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=127.0.0.1",
                            "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", *key, "-out", *certificate});
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
    {
        *reason = "openssl could not make a certificate: " + QString::fromUtf8(process.readAll());
        return false;
    }
    return true;
}
