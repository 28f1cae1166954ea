/*
 * Decides which servers a URL may lead to by comparing scheme, host and effective port. The
 * constructor reduces the home URL and the allowed texts to the values that Allows later checks.
 * It does not validate those texts, so IsHost has to be asked about each one beforehand.
 */
#include "platform/asset/HttpOriginPolicy.h"

namespace
{
// HOST or HOST:PORT read as the authority of a URL, so that hosts compare as Qt normalises them.
QUrl AuthorityUrl(const QString& text)
{
    // Without the scheme in front, "example:8080" would parse as scheme "example" with path
    // "8080".
    return QUrl(QStringLiteral("http://") + text.trimmed(), QUrl::StrictMode);
}
} // namespace

HttpOriginPolicy::HttpOriginPolicy(const QUrl& homeUrl, const QStringList& allowedHosts) :
    anyServer(false),
    homeScheme(homeUrl.scheme().toLower()),
    homeHost{homeUrl.host(), EffectivePort(homeUrl)}
{
    QUrl origin;
    origin.setScheme(homeScheme);
    origin.setHost(homeUrl.host());
    origin.setPort(homeUrl.port());
    home = origin.toString();
    for (const QString& text : allowedHosts)
    {
        const QUrl url = AuthorityUrl(text);
        // A text without a port yields -1 here, which Allows matches to any port.
        allowed.append(Host{url.host(), url.port()});
    }
}

bool HttpOriginPolicy::Allows(const QUrl& url) const
{
    if (anyServer)
        return true;
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return false;
    const int port = EffectivePort(url);
    // The home host counts under its own scheme only: an http home on port 80 does not admit https
    // on the same host, unless the allowed list does.
    if (scheme == homeScheme && url.host() == homeHost.name && port == homeHost.port)
        return true;
    for (const Host& host : allowed)
        if (url.host() == host.name && (host.port < 0 || host.port == port))
            return true;
    return false;
}

QString HttpOriginPolicy::HostAndPort(const QUrl& url)
{
    // QUrl returns an IPv6 host without brackets; they go back on to keep the port distinct, so
    // "::1" over http gives "[::1]:80".
    const QString host = url.host().contains(QLatin1Char(':')) ? "[" + url.host() + "]" : url.host();
    return host + ":" + QString::number(EffectivePort(url));
}

bool HttpOriginPolicy::IsHost(const QString& text)
{
    const QUrl url = AuthorityUrl(text);
    // Strict parsing refuses a port out of range; an empty one ("host:") it takes for none.
    return url.isValid() && !url.host().isEmpty() && url.userInfo().isEmpty() && url.path().isEmpty() &&
           !url.hasQuery() && !url.hasFragment() && !text.contains(QLatin1Char('@')) &&
           !text.trimmed().endsWith(QLatin1Char(':')) && url.port() != 0;
}

int HttpOriginPolicy::EffectivePort(const QUrl& url)
{
    return url.port(url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80);
}
