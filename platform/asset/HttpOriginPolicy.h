#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVector>

// Which web servers downloads may reach: any, or the origin of one URL (its scheme, host and
// port) and the hosts allowed besides it ("host" on any port, "host:port" on that port only).
class HttpOriginPolicy
{
public:
    // Any server.
    HttpOriginPolicy() = default;
    // The origin of home, an http or https URL, and allowedHosts, each valid for IsHost.
    HttpOriginPolicy(const QUrl& home, const QStringList& allowedHosts);

    // True when url may be requested, or a redirect may lead to it.
    bool Allows(const QUrl& url) const;
    // The home origin, "scheme://host:port" as the URL gave it; empty when any server is allowed.
    QString Home() const { return home; }

    // "host:port" of a URL (the scheme's port when it names none): the allowed host that admits it.
    static QString HostAndPort(const QUrl& url);
    // True when text is a HOST or HOST:PORT (an IPv6 address in brackets), PORT from 1 to 65535.
    static bool IsHost(const QString& text);

private:
    struct Host
    {
        QString name;
        int port; // -1: any
    };

    // The port url is served on: its own, or the scheme's.
    static int EffectivePort(const QUrl& url);

    bool anyServer = true;
    QString home;
    QString homeScheme;
    Host homeHost{QString(), -1};
    QVector<Host> allowed;
};
