#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// The tests' own web server (tests/support/asset_server.py, run by python3) on 127.0.0.1 with
// a free port, serving the files of one folder; it lives as long as the object.
class TestWebServer
{
public:
    // Serves root over http, or over https with a PEM certificate and key; Error() says when it
    // could not start.
    explicit TestWebServer(const QString& root, const QString& certificate = QString(), const QString& key = QString());
    // Stops the server.
    ~TestWebServer();

    // Empty when the server is running; otherwise why it is not.
    QString Error() const { return error; }
    // The port it listens on; 0 when it is not running.
    int Port() const { return port; }
    // The URL of a path on this server: "http(s)://127.0.0.1:PORT/" + path.
    QString Url(const QString& path) const;
    // One line per request so far, in order: "GET /path STATUS conditional" (or "plain" without
    // validators; STATUS 0 when nothing was answered).
    QStringList Requests() const;
    // Forgets the requests so far.
    void ClearRequests();
    // Stops the server; the port then refuses connections.
    void Stop();

    // Writes a self-signed certificate for 127.0.0.1 and its key into folder with openssl;
    // false with the reason when openssl is missing or fails.
    static bool MakeCertificate(const QString& folder, QString* certificate, QString* key, QString* reason);

private:
    QTemporaryDir scratch;
    QProcess process;
    QString scheme;
    QString logPath;
    QString error;
    int port;
};
