/*
 * Runs one HTTP GET as a small state machine driven by the signals of a QNetworkReply and one
 * timer. Send issues a request, OnMetaDataChanged judges status and headers, OnReadyRead moves
 * bytes to disk, and OnFinished either follows a redirect through Send again or settles the
 * result. Every ending of a running download except destruction goes through Stop, which fixes
 * outcome and reason, lets go of reply and body, and emits Ended. A nested call can reach Stop, so
 * the handlers test outcome again after it returns.
 */
#include "platform/network/HttpDownload.h"

#include "framework/diagnostics/LoggingFunctions.h"

#include <QNetworkAccessManager>
#include <QRegularExpression>
#include <QSslConfiguration>

namespace
{
QString Seconds(int milliseconds)
{
    // Three significant digits: 1500 gives "1.5 s" and 30000 gives "30 s", but 1000000 gives
    // "1e+03 s".
    return QString::number(milliseconds / 1000.0, 'g', 3) + " s";
}

// Unread bytes Qt keeps for a reply before it stops reading the socket.
const qint64 readBufferBytes = 1 << 20;

bool IsRedirect(int status)
{
    // Other 3xx codes stay out on purpose: 304 in particular must reach the "not modified" path
    // instead.
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}
} // namespace

HttpDownload::HttpDownload(QNetworkAccessManager* manager, const QUrl& url, const QString& file,
                           const CacheValidators& cached, const HttpSettings& limits, QObject* parent) :
    IHttpDownload(parent),
    network(manager),
    settings(limits),
    cacheFile(file),
    cachedValidators(cached),
    outcome(Running),
    answered(false),
    redirects(0),
    received(0),
    announced(-1)
{
    // Each start() on a running single-shot timer begins the wait anew, so it measures silence and
    // not the total time of the download.
    silence.setSingleShot(true);
    connect(&silence, &QTimer::timeout, this, &HttpDownload::OnTimeout);
    Send(url);
}

void HttpDownload::Send(const QUrl& url)
{
    reply = network->get(MakeRequest(url));
    // Qt stops reading the socket while this much waits unread, so a fast server cannot pile up
    // more than this beyond the size limit.
    reply->setReadBufferSize(readBufferBytes);
    connect(reply, &QNetworkReply::metaDataChanged, this, &HttpDownload::OnMetaDataChanged);
    connect(reply, &QNetworkReply::readyRead, this, &HttpDownload::OnReadyRead);
    connect(reply, &QNetworkReply::finished, this, &HttpDownload::OnFinished);
    connect(reply, &QNetworkReply::sslErrors, this, &HttpDownload::OnSslErrors);
    // A redirect comes through here too, so every hop gets the full connect timeout.
    silence.start(settings.connectTimeoutMs);
}

HttpDownload::~HttpDownload()
{
    if (reply)
    {
        // This must come before abort(), which emits finished at once: OnFinished would otherwise
        // run on an object being destroyed and emit Ended.
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
}

QNetworkRequest HttpDownload::MakeRequest(const QUrl& url) const
{
    QNetworkRequest request(url);
    // Redirects are followed here, each checked before anything is sent to its target (Qt 5.15's
    // user-verified policy sends some requests twice and ends others with an empty body).
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // Qt 5.15's QNetworkAccessManager asks for a compressed body by default and unpacks it
    // into memory without bound; only the bytes as sent can be counted against the size limit
    // as they arrive.
    request.setRawHeader("Accept-Encoding", "identity");
    // Our own copy is the cache; the network layer's cache would only hold the bytes twice.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    // With a validator the server may answer 304 without a body; an empty one is left out, so a
    // first download is a plain GET. Redirect targets get the same validators.
    if (!cachedValidators.entityTag.isEmpty())
        request.setRawHeader("If-None-Match", cachedValidators.entityTag);
    if (!cachedValidators.lastModified.isEmpty())
        request.setRawHeader("If-Modified-Since", cachedValidators.lastModified);
    if (!settings.extraCaCertificates.isEmpty())
    {
        // Added to the system's authorities, never in their place; verification stays on.
        const QList<QSslCertificate> extra = QSslCertificate::fromData(settings.extraCaCertificates, QSsl::Pem);
        // Unreadable PEM data does not end the download: the list is then empty and the request
        // goes on with the system's authorities.
        if (extra.isEmpty())
            LogWarning("HttpDownload: The extra certificate authorities hold no certificate that can be read; "
                       "only the system's are trusted.");
        // Starting from the default configuration keeps its other TLS settings; only the list of
        // authorities is replaced.
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setCaCertificates(QSslConfiguration::systemCaCertificates() + extra);
        request.setSslConfiguration(tls);
    }
    return request;
}

QUrl HttpDownload::RedirectTarget() const
{
    if (!IsRedirect(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt()))
        return QUrl();
    const QUrl location = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
    return location.isValid() ? reply->url().resolved(location) : QUrl();
}

QString HttpDownload::RedirectRefusal(const QUrl& target) const
{
    const QString scheme = target.scheme().toLower();
    // FollowRedirect has already counted this hop, so exactly maxRedirects hops are followed and
    // the next one is refused.
    if (redirects > HttpSettings::maxRedirects)
        return ErrorText(QNetworkReply::TooManyRedirectsError);
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return ErrorText(QNetworkReply::ProtocolUnknownError);
    // The comparison is with the hop that redirected, not the first URL: a chain from http to
    // https and back to http is refused at its second step.
    if (reply->url().scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 && scheme != QLatin1String("https"))
        return ErrorText(QNetworkReply::InsecureRedirectError);
    if (!settings.origins.Allows(target))
        return QStringLiteral("the server redirected to %1, which is not on the model's server %2 "
                              "(the option --allow-host %3 allows it)")
            .arg(target.toString(), settings.origins.Home(), HttpOriginPolicy::HostAndPort(target));
    return QString();
}

void HttpDownload::FollowRedirect(const QUrl& target)
{
    ++redirects;
    // The refusal is worked out while reply is still the redirecting one, because RedirectRefusal
    // reads its URL.
    const QString refusal = RedirectRefusal(target);
    if (!refusal.isEmpty())
    {
        Stop(Failed, refusal);
        return;
    }
    // The old reply is cut off before Send puts the new one in its place, so none of its later
    // signals can be taken for the new request's. It is deleted later because this runs inside its
    // finished signal.
    reply->disconnect(this);
    reply->deleteLater();
    Send(target);
}

void HttpDownload::OnMetaDataChanged()
{
    // OnReadyRead calls this as well as the signal; answered makes sure that the headers are
    // judged and the body opened only once.
    if (outcome != Running || answered)
        return;
    const QVariant statusValue = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const int status = statusValue.toInt();
    if (!statusValue.isValid() || RedirectTarget().isValid())
        return; // a redirect is followed when it has ended
    // From here the shorter or longer inactivity timeout replaces the connect timeout, and a
    // broken connection counts as Failed instead of Unreachable.
    answered = true;
    silence.start(settings.inactivityTimeoutMs);
    // No body is opened for a 304, so OnReadyRead writes nothing and the existing cache file stays
    // untouched.
    if (status == 304)
        return; // settled when the reply finishes
    if (status < 200 || status > 299)
    {
        // The server's own words go onto terminals: control characters are left out.
        QString phrase = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
        phrase.remove(QRegularExpression(QStringLiteral("[\\x00-\\x1f\\x7f]")));
        // trimmed() drops the blank left by an empty phrase, giving "the server answered 404".
        Stop(Failed, QStringLiteral("the server answered %1 %2").arg(status).arg(phrase).trimmed());
        return;
    }
    BeginBody();
}

void HttpDownload::BeginBody()
{
    bool known = false;
    const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
    // -1 stands for a size the server did not announce. The check below then passes, and the limit
    // is enforced by the count in OnReadyRead.
    announced = known ? length : -1;
    if (announced > settings.maxBytes)
    {
        Stop(Failed, QStringLiteral("the file has %1 bytes, more than %2").arg(announced).arg(LimitText()));
        return;
    }
    const QByteArray encoding = reply->rawHeader("Content-Encoding").trimmed();
    if (!encoding.isEmpty() && encoding.compare("identity", Qt::CaseInsensitive) != 0)
    {
        // Stored as sent it would not be the file; unpacked, it could be of any size.
        QString shown = QString::fromLatin1(encoding.left(40));
        shown.remove(QRegularExpression(QStringLiteral("[^\\x20-\\x7e]")));
        Stop(Failed, QStringLiteral("the server sent the file encoded as \"%1\", which was not asked for").arg(shown));
        return;
    }
    validators.entityTag = reply->rawHeader("ETag");
    validators.lastModified = reply->rawHeader("Last-Modified");
    body = std::make_unique<QSaveFile>(cacheFile);
    // The message is built before Stop runs, so body can still be asked for its error although
    // Stop resets it.
    if (!body->open(QIODevice::WriteOnly))
        Stop(Failed, QStringLiteral("the cached copy \"%1\" cannot be written: %2").arg(cacheFile, body->errorString()));
}

void HttpDownload::OnReadyRead()
{
    if (outcome != Running)
        return;
    // Bytes may be seen before the headers were judged; the body must be open before they can be
    // stored.
    if (!answered)
        OnMetaDataChanged();
    // There is no body for a redirect, a 304 or an answer still without a status; such bytes are
    // left unread.
    if (outcome != Running || !body)
        return;
    const QByteArray bytes = reply->readAll();
    // Counting comes before writing, so bytes beyond the limit never reach the disk. With a limit
    // of 1000, a total of 1000 passes and 1001 ends the download.
    received += bytes.size();
    if (received > settings.maxBytes)
    {
        Stop(Failed, QStringLiteral("the file is longer than %1").arg(LimitText()));
        return;
    }
    if (body->write(bytes) != bytes.size())
    {
        Stop(Failed, QStringLiteral("the cached copy \"%1\" cannot be written: %2").arg(cacheFile, body->errorString()));
        return;
    }
    silence.start(settings.inactivityTimeoutMs);
    emit Progress(received, announced);
}

void HttpDownload::OnFinished()
{
    if (outcome != Running)
        return;
    // Takes bytes still waiting in the reply; without this the tail of the file could be missing
    // when FinishBody compares sizes.
    OnReadyRead();
    if (outcome != Running)
        return;
    const QNetworkReply::NetworkError error = reply->error();
    // Under the manual policy a redirect finishes without an error, so it has to be recognised
    // before the answer is treated as a file.
    const QUrl redirect = RedirectTarget();
    if (error == QNetworkReply::NoError && redirect.isValid())
        FollowRedirect(redirect);
    else if (error != QNetworkReply::NoError)
        Stop(!answered && IsUnreachable(error) ? Unreachable : Failed, ErrorText(error));
    else if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 304)
        Stop(NotModified, QString());
    else
        FinishBody();
}

void HttpDownload::FinishBody()
{
    // Guards against a short body: 900 bytes of an announced 1000 fail. With announced at -1 there
    // is nothing to compare, and an announced 0 with 0 received saves an empty file.
    if (announced >= 0 && received != announced)
        Stop(Failed, QStringLiteral("the server sent %1 of the %2 bytes it announced").arg(received).arg(announced));
    else if (!body)
        Stop(Failed, QStringLiteral("the server sent no answer that could be read"));
    else if (!body->commit())
        Stop(Failed, QStringLiteral("the cached copy \"%1\" cannot be written: %2").arg(cacheFile, body->errorString()));
    else
        Stop(Saved, QString());
}

void HttpDownload::OnSslErrors(const QList<QSslError>& errors)
{
    // Since the errors are not ignored, Qt fails the handshake, and OnFinished then has ErrorText
    // join these strings into the reason.
    for (const QSslError& error : errors)
        tlsErrors << error.errorString();
}

void HttpDownload::OnTimeout()
{
    // answered tells which of the two timeouts was running, and so which outcome and duration to
    // name.
    if (answered)
        Stop(Failed, QStringLiteral("the server sent nothing for %1").arg(Seconds(settings.inactivityTimeoutMs)));
    else
        Stop(Unreachable, QStringLiteral("no answer from the server within %1").arg(Seconds(settings.connectTimeoutMs)));
}

void HttpDownload::Stop(Outcome finalOutcome, const QString& why)
{
    // Set first, so that any handler entered from here on returns at its outcome check.
    outcome = finalOutcome;
    reason = why;
    silence.stop();
    // An uncommitted body is discarded with its temporary file.
    body.reset();
    if (reply)
    {
        reply->disconnect(this);
        // Stop is often reached inside one of the reply's own signals, where Qt's reply must
        // not be aborted yet.
        QNetworkReply* stopped = reply;
        // The reply is the timer's context, so the call is dropped if the reply is deleted first.
        // The lambda captures only the reply, so this download may be gone by then.
        QTimer::singleShot(0, stopped, [stopped]() {
            if (!stopped->isFinished())
                stopped->abort();
            stopped->deleteLater();
        });
        // The destructor then finds no reply and leaves the pending cleanup alone.
        reply = nullptr;
    }
    // Comes last, so a receiver already sees the final outcome, reason and validators.
    emit Ended();
}

bool HttpDownload::IsUnreachable(QNetworkReply::NetworkError error) const
{
    // TLS failures are not in the list: a server did respond, so they end as Failed.
    switch (error)
    {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TimeoutError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
        return true;
    default:
        return false;
    }
}

QString HttpDownload::ErrorText(QNetworkReply::NetworkError error) const
{
    // RedirectRefusal also passes codes of its own choice, which the reply never reported. The
    // reply must still be set here, so callers build the text before Stop clears it.
    switch (error)
    {
    case QNetworkReply::ConnectionRefusedError:
        return QStringLiteral("the server refused the connection");
    case QNetworkReply::HostNotFoundError:
        return QStringLiteral("the host name is not known");
    case QNetworkReply::RemoteHostClosedError:
        if (answered && announced >= 0)
            return QStringLiteral("the server sent %1 of the %2 bytes it announced").arg(received).arg(announced);
        // Qt reports an answer it cannot parse (a malformed status line) as this close too.
        return answered ? QStringLiteral("the server closed the connection before the file was complete")
                        : QStringLiteral("the server closed the connection without an answer that could be read as HTTP");
    case QNetworkReply::TooManyRedirectsError:
        return QStringLiteral("more than %1 redirects, perhaps a redirect loop").arg(HttpSettings::maxRedirects);
    case QNetworkReply::InsecureRedirectError:
        return QStringLiteral("the server redirected from https to http, which is never followed");
    case QNetworkReply::ProtocolUnknownError:
        // The request itself is http or https: only a redirect leads elsewhere.
        return QStringLiteral("the server redirected to a protocol other than http or https");
    case QNetworkReply::SslHandshakeFailedError:
        return QStringLiteral("TLS error: ") + (tlsErrors.isEmpty() ? reply->errorString() : tlsErrors.join("; "));
    default:
        return reply->errorString();
    }
}

QString HttpDownload::LimitText() const
{
    return QStringLiteral("the download limit of %1 bytes").arg(settings.maxBytes);
}
