#pragma once

#include "platform/asset/HttpSettings.h"
#include "platform/asset/IHttpDownload.h"

#include <QNetworkReply>
#include <QPointer>
#include <QSaveFile>
#include <QSslError>
#include <QStringList>
#include <QTimer>
#include <QUrl>

#include <memory>

class QNetworkAccessManager;

// One GET of a URL into a file of the asset cache. Redirects are followed within the settings'
// limit and origins, and never from https to http; TLS peers are verified; the connect and inactivity
// timeouts and the size limit end it. The body is written under a temporary name that becomes
// the cache file only once all of it has arrived, so a failure leaves nothing behind.
class HttpDownload : public IHttpDownload
{
    Q_OBJECT

public:
    // Starts the request at once; cached validators (may be empty) ask for "not modified".
    HttpDownload(QNetworkAccessManager* manager, const QUrl& url, const QString& cacheFile,
                 const CacheValidators& cached, const HttpSettings& settings, QObject* parent);
    // Aborts a download still running; its partial body is discarded. Ended is not emitted.
    ~HttpDownload() override;

    // How the download ended, Running before.
    Outcome GetOutcome() const override { return outcome; }
    // For Unreachable and Failed: what went wrong, a phrase for people.
    QString Reason() const override { return reason; }
    // The validators that came with a saved body.
    CacheValidators Validators() const override { return validators; }

private slots:
    // The answer's status and headers: a status that is not success ends the download.
    void OnMetaDataChanged();
    // Writes the body bytes that have arrived.
    void OnReadyRead();
    // The reply is complete: the body is committed, or the error is named.
    void OnFinished();
    // Keeps the peer's certificate errors for the failure reason; they are never ignored.
    void OnSslErrors(const QList<QSslError>& errors);
    // The server has been silent too long.
    void OnTimeout();

private:
    // Requests url and starts waiting for its answer.
    void Send(const QUrl& url);
    // The request with its redirect policy, validators and trusted authorities.
    QNetworkRequest MakeRequest(const QUrl& url) const;
    // Where the reply redirects to (its Location resolved against its URL); empty when it is no redirect.
    QUrl RedirectTarget() const;
    // Why a redirect to target is not followed: beyond the limit, to another protocol, from https
    // to http, or to a server the settings' origins do not allow; empty when it is followed.
    QString RedirectRefusal(const QUrl& target) const;
    // Requests target in place of the reply that redirected there, unless it is refused.
    void FollowRedirect(const QUrl& target);
    // A successful answer: checks the announced size and opens the temporary file.
    void BeginBody();
    // The body is complete when its size matches what the server announced.
    void FinishBody();
    // Ends the download with an outcome: stops the reply, discards an uncommitted body, emits Ended.
    void Stop(Outcome finalOutcome, const QString& why);
    // A failure of the reply put in words.
    QString ErrorText(QNetworkReply::NetworkError error) const;
    // True for reply errors meaning that no server answered.
    bool IsUnreachable(QNetworkReply::NetworkError error) const;
    // The size limit as a phrase.
    QString LimitText() const;

    QNetworkAccessManager* network;
    HttpSettings settings;
    QString cacheFile;
    CacheValidators cachedValidators;
    QPointer<QNetworkReply> reply;
    std::unique_ptr<QSaveFile> body;
    QTimer silence;
    Outcome outcome;
    QString reason;
    bool answered;
    int redirects;
    qint64 received;
    qint64 announced;
    CacheValidators validators;
    QStringList tlsErrors;
};
