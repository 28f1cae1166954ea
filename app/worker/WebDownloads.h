#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class AssetAPI;
class HttpAssetProvider;
struct CommandLineOptions;
struct HttpSettings;

// The program's side of downloads from web servers: puts --cache, --max-download, --ca-file,
// --network-timeout and --allow-host into the asset system, passes on a download's progress, and tells what
// was downloaded and what came from the cache.
class WebDownloads : public QObject
{
    Q_OBJECT

public:
    WebDownloads();

    // Applies the options to the asset system's cache and HTTP provider; false with Error() set
    // when the cache folder cannot be made or the CA file gives no certificate.
    bool Configure(AssetAPI* assetApi, const CommandLineOptions& options);
    // The downloads from now on are a model's: a model on a web server may reach its own origin
    // (scheme, host and port) and the --allow-host hosts only; a local model any server.
    void ServeModel(const QString& modelRef);
    // Why Configure failed.
    QString Error() const { return error; }
    // One line per file that came from a web server, saying whether it was downloaded or came
    // from the cache; empty when nothing did.
    QStringList SummaryLines() const;

signals:
    // How far the download in progress has come, from 0 to 1.
    void DownloadProgress(double fraction);

private slots:
    // Passes a download's progress on, when its server announced its size.
    void OnProgress(const QString& assetRef, qint64 received, qint64 total);

private:
    // Replaces the asset system's cache by one in folder; false with error set when it cannot be made.
    bool UseCacheFolder(AssetAPI* assetApi, const QString& folder);
    // Puts the size, timeout and trust options into settings; false with error set when the CA
    // file gives no certificate.
    bool ApplyOptions(const CommandLineOptions& options, HttpSettings& settings);

    HttpAssetProvider* provider;
    QStringList allowedHosts;
    QString error;
};
