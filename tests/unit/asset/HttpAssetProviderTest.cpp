// Downloads from a real web server of the tests' own on 127.0.0.1: the cache, revalidation,
// the fall-back to a cached copy, and the failures a person has to understand.
#include "framework/asset/FileBytes.h"
#include "platform/asset/AssetCache.h"
#include "platform/asset/HttpAssetProvider.h"
#include "platform/render/BinaryAsset.h"
#include "tests/support/TestWebServer.h"
#include "tests/unit/asset/AssetTestSupport.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QThread>

namespace
{
// Downloads files through the HTTP provider and compares three views of each download: the outcome
// of the transfer, the files in the cache and the requests the server logged. The fixture sets up
// a served folder, a server and a cache below the temporary directory, and Fetch forces one
// request and runs frames until it ends. In the server's log, "plain" or "conditional" tells
// whether the cache's validators were sent, and 200 or 304 whether the file came again. Stopping a
// server or planting a file in the cache prepares the offline cases. Provider settings last until
// they are set again, so loops over cases write them anew.
const QByteArray content = "binary bytes that the server hands out, a few dozen of them";

// The folder, made when missing.
QString Folder(const QString& path)
{
    // Creates missing parents as well, and returns the path so that it can be used inside an
    // initialiser.
    QDir().mkpath(path);
    return path;
}

class HttpProviderTest : public AssetSystemTest
{
protected:
    // Members are initialised in the order they are declared, so the path must stay declared
    // before the server, which needs the folder to exist when it starts.
    HttpProviderTest() : served(directory.filePath("served")), server(Folder(served))
    {
        Api()->SetAssetCache(std::make_unique<AssetCache>(directory.filePath("cache")));
        WriteFile("served/a.bin", content);
        http = Api()->GetAssetProvider<HttpAssetProvider>();
        // Ten seconds each keep a slow machine from causing timeouts, and stay below the 20
        // seconds after which Fetch gives up.
        SetTimeouts(10000, 10000);
    }

    // A fatal assertion cannot be used in a constructor, so the server's start is checked here.
    void SetUp() override { ASSERT_EQ(server.Error(), QString()); }

    // Changes a copy of the current settings, so the size limit and extra certificates stay as
    // they were.
    void SetTimeouts(int connectMs, int inactivityMs)
    {
        HttpSettings settings = http->Settings();
        settings.connectTimeoutMs = connectMs;
        settings.inactivityTimeoutMs = inactivityMs;
        http->SetSettings(settings);
    }

    // Requests the reference as "Binary" (a fresh transfer) and runs frames until it has ended.
    TransferOutcome& Fetch(const QString& ref)
    {
        // Drops the asset an earlier Fetch left behind, so that the result is a newly created one;
        // the cached file is not meant to go, as the revalidation tests rely on it.
        Api()->ForgetAsset(ref, false);
        TransferOutcome& outcome = Watch(Api()->RequestAsset(ref, "Binary", true));
        QElapsedTimer clock;
        clock.start();
        // After 20 seconds the loop ends with both counts at zero, so the caller's checks fail
        // instead of the test hanging.
        while (outcome.succeeded + outcome.failed == 0 && clock.elapsed() < 20000)
        {
            framework->ProcessOneFrame(0.0);
            // Leaves the processor to the server and the network for a moment between frames.
            QThread::msleep(1);
        }
        return outcome;
    }

    AssetCache* Cache() const { return Api()->GetAssetCache(); }

    // Every file in the cache directory, validators included (relative paths).
    QStringList CacheFiles() const
    {
        QStringList files;
        // Hidden files are listed too, so a leftover under a dotted name would be noticed.
        QDirIterator it(Cache()->CacheDirectory(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << QDir(Cache()->CacheDirectory()).relativeFilePath(it.next());
        return files;
    }

    QByteArray CachedBytes(const QString& ref) const
    {
        // Reads the file itself and bypasses the cache's own lookup. A missing file gives empty
        // bytes, which differ from the expected content.
        QFile file(Cache()->CacheFilePath(ref));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    static QByteArray Bytes(const AssetPtr& asset)
    {
        // A null asset or one of another type gives empty bytes, so a comparison fails without a
        // crash.
        auto binary = boost::dynamic_pointer_cast<BinaryAsset>(asset);
        return binary ? QByteArray(reinterpret_cast<const char*>(binary->Data().data()), int(binary->Data().size()))
                      : QByteArray();
    }

    QString served;
    TestWebServer server;
    boost::shared_ptr<HttpAssetProvider> http;
};
} // namespace

TEST_F(HttpProviderTest, HandlesWebUrlsOnly)
{
    ASSERT_TRUE(http);
    // Upper case and a leading blank are accepted.
    for (const char* ref : {"http://host/a.dae", "HTTPS://host/a.dae", " https://host/a.dae"})
        EXPECT_TRUE(http->CanHandleAssetRef(ref, "")) << ref;
    // The reference starting with httpx shows that matching the first four letters is not enough.
    for (const char* ref : {"local://a.dae", "/tmp/a.dae", "ftp://host/a.dae", "httpx://host/a", "a.dae", ""})
        EXPECT_FALSE(http->CanHandleAssetRef(ref, "")) << ref;
    EXPECT_EQ(Api()->GetProviderForAssetRef("http://host/a.dae"), http);

    // A scheme without a host gets no transfer at all: null and a warning, not a transfer that
    // fails later.
    EXPECT_FALSE(http->StartTransfer("http://", "Binary"));
    EXPECT_EQ(Log().Lines(),
              QStringList{"Warning: HttpAssetProvider: Cannot download \"http://\": it is not a valid http or https URL."});
}

TEST_F(HttpProviderTest, DownloadGoesIntoTheCacheBeforeTheAssetLoads)
{
    const QString ref = server.Url("a.bin");
    QList<qint64> progress;
    QObject::connect(http.get(), &HttpAssetProvider::TransferProgress,
                     [&](QString progressRef, qint64 received, qint64) {
                         // The signal belongs to the provider, not to one transfer, so other
                         // references are filtered out.
                         if (progressRef == ref)
                             progress << received;
                     });
    const TransferOutcome& outcome = Fetch(ref);
    ASSERT_EQ(outcome.succeeded, 1) << outcome.reason.toStdString();
    EXPECT_EQ(Bytes(outcome.asset), content);
    // The asset names the cached file as its source, so the file had to be in place before the
    // load.
    EXPECT_EQ(outcome.asset->DiskSource(), Cache()->CacheFilePath(ref));
    EXPECT_EQ(outcome.asset->DiskSourceType(), IAsset::Cached);
    EXPECT_EQ(CachedBytes(ref), content);
    // Both validators are kept; the next request sends them back to ask whether the file has
    // changed.
    EXPECT_FALSE(Cache()->Validators(ref).entityTag.isEmpty());
    EXPECT_FALSE(Cache()->Validators(ref).lastModified.isEmpty());
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_EQ(progress.last(), content.size());
    // Plain, because an empty cache has no validators to send.
    EXPECT_EQ(server.Requests(), QStringList{"GET /a.bin 200 plain"});
    ASSERT_EQ(http->Fetches().size(), 1u);
    EXPECT_EQ(http->Fetches()[0].origin, HttpFetchRecord::Downloaded);
    EXPECT_EQ(http->Fetches()[0].bytes, content.size());
    EXPECT_TRUE(Log().LinesStartingWith("Error: ").isEmpty()) << Log().Lines().join("\n").toStdString();
}

TEST_F(HttpProviderTest, CachedCopyIsRevalidatedAndReplacedWhenItChanged)
{
    const QString ref = server.Url("a.bin");
    ASSERT_EQ(Fetch(ref).succeeded, 1);
    // Forgets the first download, so the next check sees the second request alone.
    server.ClearRequests();

    const TransferOutcome& confirmed = Fetch(ref);
    ASSERT_EQ(confirmed.succeeded, 1) << confirmed.reason.toStdString();
    EXPECT_EQ(Bytes(confirmed.asset), content);
    // The answer 304 carries no file, so the bytes checked above came from the cache.
    EXPECT_EQ(server.Requests(), QStringList{"GET /a.bin 304 conditional"});
    EXPECT_EQ(http->Fetches().back().origin, HttpFetchRecord::NotModified);

    const QByteArray changed = "other bytes, a new version";
    WriteFile("served/a.bin", changed);
    const TransferOutcome& replaced = Fetch(ref);
    ASSERT_EQ(replaced.succeeded, 1);
    EXPECT_EQ(Bytes(replaced.asset), changed);
    EXPECT_EQ(CachedBytes(ref), changed);
    // The old validators were sent, but the file had changed, so the server answered with the
    // whole file and the cached copy was replaced.
    EXPECT_EQ(server.Requests().last(), "GET /a.bin 200 conditional");

    // Only the date: the server compares If-Modified-Since.
    CacheValidators dateOnly = Cache()->Validators(ref);
    // With the entity tag gone, only the date can lead to a 304.
    dateOnly.entityTag.clear();
    ASSERT_TRUE(Cache()->StoreValidators(ref, dateOnly));
    EXPECT_EQ(Fetch(ref).succeeded, 1);
    EXPECT_EQ(server.Requests().last(), "GET /a.bin 304 conditional");
}

// A huge ETag is not kept: sent back, it would have the server refuse every later request.
TEST_F(HttpProviderTest, HugeValidatorsAreNotKept)
{
    const QString ref = server.Url("etag/204800/a.bin");
    ASSERT_EQ(Fetch(ref).succeeded, 1);
    // Only the tag is dropped; the download succeeds and its date is kept.
    EXPECT_TRUE(Cache()->Validators(ref).entityTag.isEmpty());
    const TransferOutcome& again = Fetch(ref);
    ASSERT_EQ(again.succeeded, 1) << again.reason.toStdString();
    EXPECT_EQ(Bytes(again.asset), content);
    // Revalidated by its date alone.
    EXPECT_EQ(server.Requests(), QStringList({"GET /etag/204800/a.bin 200 plain", "GET /etag/204800/a.bin 304 conditional"}));
}

TEST_F(HttpProviderTest, UnreachableServerFallsBackToTheCachedCopy)
{
    const QString ref = server.Url("a.bin");
    ASSERT_EQ(Fetch(ref).succeeded, 1);
    server.Stop();
    // Cleared so that the warnings compared below come from the offline request alone.
    Log().Clear();

    const TransferOutcome& offline = Fetch(ref);
    // A server that cannot be reached is no failure as long as a copy exists.
    ASSERT_EQ(offline.succeeded, 1) << offline.reason.toStdString();
    EXPECT_EQ(Bytes(offline.asset), content);
    EXPECT_EQ(Log().LinesStartingWith("Warning: "),
              QStringList{"Warning: HttpAssetProvider: Cannot reach the server of \"" + ref +
                          "\" (the server refused the connection); using the cached copy."});
    EXPECT_EQ(http->Fetches().back().origin, HttpFetchRecord::CachedOffline);
}

TEST_F(HttpProviderTest, ServerThatNeverAnswersCountsAsUnreachable)
{
    // 300 ms to get an answer is what the message reports as 0.3 s. The inactivity limit stays
    // long, so it cannot be the one that fires.
    SetTimeouts(300, 10000);
    const QString ref = server.Url("silent/a.bin");
    const TransferOutcome& failed = Fetch(ref);
    EXPECT_EQ(failed.failed, 1);
    // Nothing is cached yet, so there is nothing to fall back to.
    EXPECT_EQ(failed.reason, "Cannot download \"" + ref + "\": no answer from the server within 0.3 s.");

    // With a copy at hand, the silence only costs a warning.
    ASSERT_TRUE(WriteFileBytes(Cache()->CacheFilePath(ref), reinterpret_cast<const u8*>(content.data()), content.size(), nullptr));
    const TransferOutcome& cached = Fetch(ref);
    ASSERT_EQ(cached.succeeded, 1);
    EXPECT_EQ(Bytes(cached.asset), content);
}

TEST_F(HttpProviderTest, FailuresSayWhatWentWrongAndLeaveNothingInTheCache)
{
    TestWebServer stopped(served);
    const QString refusedUrl = stopped.Url("a.bin");
    // A server that has run and stopped leaves an address where nothing listens, so connecting is
    // refused at once.
    stopped.Stop();

    struct Case
    {
        const char* name;
        QString ref;
        qint64 maxBytes;
        QString reason;
        // Only the case about silence gives its own value; the others take this default.
        int inactivityMs = 10000;
    };
    const QString size = QString::number(content.size());
    // Integer division: the 59 bytes of the content halve to 29, so the truncated answer reads "29
    // of the 59 bytes".
    const QString half = QString::number(content.size() / 2);
    // Similar cases differ in what is known. An announced length of 59 can be named in the
    // message, while without one only the limit of 20 can. Six redirects fail just as an endless
    // loop does, because five are the limit. In the odd status phrase, the control characters are
    // gone from the expected text.
    const Case cases[] = {
        {"not found", server.Url("missing.bin"), HttpSettings::defaultMaxBytes, "the server answered 404 Not Found"},
        {"server error", server.Url("status/500/a.bin"), HttpSettings::defaultMaxBytes,
         "the server answered 500 Internal Server Error"},
        {"control characters in the reason", server.Url("phrase/a.bin"), HttpSettings::defaultMaxBytes,
         "the server answered 418 Tea[31mpot"},
        {"refused", refusedUrl, HttpSettings::defaultMaxBytes, "the server refused the connection"},
        {"silence", server.Url("slow/a.bin"), HttpSettings::defaultMaxBytes, "the server sent nothing for 0.4 s", 400},
        {"truncated", server.Url("truncated/a.bin"), HttpSettings::defaultMaxBytes,
         "the server sent " + half + " of the " + size + " bytes it announced"},
        {"announced over the limit", server.Url("a.bin"), 20,
         "the file has " + size + " bytes, more than the download limit of 20 bytes"},
        {"unannounced over the limit", server.Url("unsized/a.bin"), 20,
         "the file is longer than the download limit of 20 bytes"},
        {"redirect loop", server.Url("loop/a.bin"), HttpSettings::defaultMaxBytes,
         "more than 5 redirects, perhaps a redirect loop"},
        {"six redirects", server.Url("redirect/6/a.bin"), HttpSettings::defaultMaxBytes,
         "more than 5 redirects, perhaps a redirect loop"},
        {"redirect to a local file", server.Url("to-file/a.bin"), HttpSettings::defaultMaxBytes,
         "the server redirected to a protocol other than http or https"},
        {"malformed answer", server.Url("malformed/a.bin"), HttpSettings::defaultMaxBytes,
         "the server closed the connection without an answer that could be read as HTTP"},
        {"compressed without being asked", server.Url("gzip-always/a.bin"), HttpSettings::defaultMaxBytes,
         "the server sent the file encoded as \"gzip\", which was not asked for"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Both limits are written for each case, so the 20 bytes or 400 ms of one case do not
        // reach the next.
        HttpSettings settings = http->Settings();
        settings.maxBytes = c.maxBytes;
        settings.inactivityTimeoutMs = c.inactivityMs;
        http->SetSettings(settings);
        Log().Clear();
        const QString expected = "Cannot download \"" + c.ref + "\": " + c.reason + ".";
        const TransferOutcome& outcome = Fetch(c.ref);
        EXPECT_EQ(outcome.succeeded, 0);
        EXPECT_EQ(outcome.failed, 1);
        EXPECT_EQ(outcome.reason, expected);
        EXPECT_TRUE(Log().Contains("Error: AssetAPI::Update: " + expected)) << Log().Lines().join("\n").toStdString();
        // Covers partial files and validators too: a download that breaks off midway must leave
        // neither.
        EXPECT_EQ(CacheFiles(), QStringList());
        EXPECT_FALSE(Api()->GetAsset(c.ref));
    }
    // Failed downloads are not recorded as fetches, so the list is still empty after all the
    // cases.
    EXPECT_TRUE(http->Fetches().empty());
}

TEST_F(HttpProviderTest, LoginOfAUrlIsSentButNeverShownNorStored)
{
    TestWebServer stopped(served);
    const QString refused = stopped.Url("a.bin");
    stopped.Stop();
    // The copy is planted under the address without a login, while the request below carries one;
    // it is found only if the cache leaves the login out.
    ASSERT_TRUE(WriteFileBytes(Cache()->CacheFilePath(refused), reinterpret_cast<const u8*>(content.data()), content.size(), nullptr));

    struct Case
    {
        const char* name;
        QString url; // without its login
        QString password;
        bool succeeds;
        QString line; // one of the lines logged
    };
    const QString privateFile = server.Url("private/a.bin");
    const QString missing = server.Url("private/missing.bin");
    // The order matters: the first case caches the private file, so the wrong login meets an
    // existing copy. It has to fail all the same, because a 401 is an answer and the fall-back is
    // for servers that cannot be reached.
    const Case cases[] = {
        {"served for the login", privateFile, "secret", true,
         "Debug: HttpAssetProvider: Downloaded " + privateFile + " (" + QString::number(content.size()) + " bytes)"},
        {"wrong login", privateFile, "wrong", false,
         "Error: AssetAPI::Update: Cannot download \"" + privateFile + "\": the server answered 401 Unauthorized."},
        {"not found", missing, "secret", false,
         "Error: AssetAPI::Update: Cannot download \"" + missing + "\": the server answered 404 Not Found."},
        {"cached copy while unreachable", refused, "secret", true,
         "Warning: HttpAssetProvider: Cannot reach the server of \"" + refused +
             "\" (the server refused the connection); using the cached copy."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Log().Clear();
        const QString withLogin = QString(c.url).replace("://", "://user:" + c.password + "@");
        const TransferOutcome& outcome = Fetch(withLogin);
        EXPECT_EQ(outcome.succeeded, c.succeeds ? 1 : 0) << outcome.reason.toStdString();
        EXPECT_TRUE(Log().Contains(c.line)) << Log().Lines().join("\n").toStdString();
        // Looks for the password anywhere in a line. The same search follows for the transfer's
        // reason and for the names of the cached files.
        EXPECT_EQ(Log().Lines().filter(c.password), QStringList());
        EXPECT_FALSE(outcome.reason.contains(c.password)) << outcome.reason.toStdString();
        EXPECT_EQ(CacheFiles().filter(c.password), QStringList());
    }
    // The server saw the login: only the right one got the file.
    EXPECT_TRUE(server.Requests().contains("GET /private/a.bin 200 plain")) << server.Requests().join("\n").toStdString();
    // Stored under the address without the login, and still intact after the refused attempt.
    EXPECT_EQ(CachedBytes(privateFile), content);
}

// Compression is never asked for: a server that would send a bomb of 1 GiB from 1 MB then
// sends the file as it is, and the size limit counts the bytes as they arrive.
TEST_F(HttpProviderTest, NoCompressionIsAskedForSoTheLimitCountsWhatArrives)
{
    HttpSettings settings = http->Settings();
    // 1 MiB is plenty for the 59 bytes of the file, but far below what the compressed answer would
    // unpack to, so success shows that the plain file was sent.
    settings.maxBytes = 1 << 20;
    http->SetSettings(settings);
    const QString ref = server.Url("gzip/a.bin");
    const TransferOutcome& outcome = Fetch(ref);
    ASSERT_EQ(outcome.succeeded, 1) << outcome.reason.toStdString();
    EXPECT_EQ(Bytes(outcome.asset), content);
    EXPECT_EQ(CachedBytes(ref), content);
}

// URLs that differ only in characters the cache's naming uses have copies of their own: with
// the server gone, one is never served from the other's bytes.
TEST_F(HttpProviderTest, CachedCopiesOfLookalikeUrlsStayApart)
{
    const QByteArray evil = "the bytes of another file";
    // Only this file exists in the served folder; the second address is never downloaded while the
    // server runs.
    WriteFile("served/evil$2a.bin", evil);
    const QString first = server.Url("evil$2a.bin");
    const QString second = server.Url("evil/a.bin");
    ASSERT_EQ(Fetch(first).succeeded, 1);
    EXPECT_EQ(CachedBytes(first), evil);
    // Different paths are the condition for everything below: one shared path would hand the first
    // file's bytes to the second address.
    EXPECT_NE(Cache()->CacheFilePath(first), Cache()->CacheFilePath(second));
    server.Stop();
    const TransferOutcome& offline = Fetch(second);
    // No copy belongs to this address, so the refused connection is a failure and not a warning.
    EXPECT_EQ(offline.failed, 1);
    EXPECT_EQ(offline.reason, "Cannot download \"" + second + "\": the server refused the connection.");
}

TEST_F(HttpProviderTest, FailedDownloadKeepsTheCopyItWouldHaveReplaced)
{
    const QString ref = server.Url("truncated/a.bin");
    const QByteArray earlier = "an earlier, complete copy";
    // Stands for the result of an earlier download; the truncated answer must not overwrite it.
    ASSERT_TRUE(WriteFileBytes(Cache()->CacheFilePath(ref), reinterpret_cast<const u8*>(earlier.data()), earlier.size(), nullptr));
    // The copy is not served in place of the broken download: the server did answer, so this is
    // not the offline case.
    EXPECT_EQ(Fetch(ref).failed, 1);
    EXPECT_EQ(CachedBytes(ref), earlier);
    // The planted file is the only one left, so neither a partial download nor new validators were
    // written beside it.
    EXPECT_EQ(CacheFiles(), QStringList{QFileInfo(Cache()->CacheFilePath(ref)).fileName()});
}

TEST_F(HttpProviderTest, FiveRedirectsAreFollowed)
{
    // Exactly at the limit; six redirects are among the failures tested above.
    const QString ref = server.Url("redirect/5/a.bin");
    const TransferOutcome& outcome = Fetch(ref);
    ASSERT_EQ(outcome.succeeded, 1) << outcome.reason.toStdString();
    EXPECT_EQ(Bytes(outcome.asset), content);
    // Kept under the reference asked for, not under where the server sent it.
    EXPECT_EQ(outcome.asset->Name(), ref);
    EXPECT_EQ(CachedBytes(ref), content);
    EXPECT_EQ(server.Requests().size(), 6); // five redirects and the file
}

TEST_F(HttpProviderTest, AbortStopsTheDownloadAndKeepsNothing)
{
    const QString ref = server.Url("slow/a.bin");
    // Requested directly, since Fetch would return only after the transfer had ended.
    AssetTransferPtr transfer = Api()->RequestAsset(ref, "Binary");
    TransferOutcome& outcome = Watch(transfer);
    QElapsedTimer clock;
    clock.start();
    // Waits until the server has logged the request, so that the abort meets a download under way
    // and not one still queued.
    while (server.Requests().isEmpty() && clock.elapsed() < 10000)
        framework->ProcessOneFrame(0.0);
    framework->ProcessOneFrame(0.0);
    EXPECT_TRUE(transfer->Abort());
    // The failure is reported from within Abort; no further frame is run before this check.
    EXPECT_EQ(outcome.failed, 1);
    EXPECT_EQ(outcome.reason, "Transfer of asset \"" + ref + "\" was aborted.");
    // A transfer that has ended cannot be aborted again.
    EXPECT_FALSE(transfer->Abort());
    EXPECT_FALSE(Api()->HasPendingTransfers());
    EXPECT_EQ(CacheFiles(), QStringList());
}

TEST_F(HttpProviderTest, HttpsVerifiesTheServerAndNeverFallsBackToHttp)
{
    QString certificate, key, reason;
    // Where no certificate can be made, the test is skipped with the reason instead of failing.
    if (!TestWebServer::MakeCertificate(directory.path(), &certificate, &key, &reason))
        GTEST_SKIP() << "HTTPS is not tested: " << reason.toStdString();
    TestWebServer secure(served, certificate, key);
    ASSERT_EQ(secure.Error(), QString());

    const QString ref = secure.Url("a.bin");
    // The certificate is not known to the provider yet, so the connection has to fail before any
    // file is taken.
    const TransferOutcome& untrusted = Fetch(ref);
    EXPECT_EQ(untrusted.failed, 1);
    // Only the start is compared; the rest is the TLS library's own wording.
    EXPECT_TRUE(untrusted.reason.startsWith("Cannot download \"" + ref + "\": TLS error: ")) << untrusted.reason.toStdString();
    EXPECT_EQ(CacheFiles(), QStringList());

    HttpSettings settings = http->Settings();
    QFile pem(certificate);
    ASSERT_TRUE(pem.open(QIODevice::ReadOnly)) << certificate.toStdString();
    // Adds the server's own certificate as an authority, which is enough for the same address to
    // succeed in the next Fetch.
    settings.extraCaCertificates = pem.readAll();
    http->SetSettings(settings);
    const TransferOutcome& trusted = Fetch(ref);
    ASSERT_EQ(trusted.succeeded, 1) << trusted.reason.toStdString();
    EXPECT_EQ(Bytes(trusted.asset), content);

    // The secure server redirects to the fixture's plain one, which has had no request so far.
    const QString downgrade = secure.Url(QString("to-http/%1/a.bin").arg(server.Port()));
    const TransferOutcome& refused = Fetch(downgrade);
    EXPECT_EQ(refused.failed, 1);
    EXPECT_EQ(refused.reason, "Cannot download \"" + downgrade +
                                  "\": the server redirected from https to http, which is never followed.");
    // The empty log shows that the redirect was refused before the plain server was contacted.
    EXPECT_TRUE(server.Requests().isEmpty());
}

// With an origin set, requests and redirects reach that scheme, host and port and the allowed
// hosts only; a refused redirect is never requested.
TEST_F(HttpProviderTest, OriginsBoundRequestsAndRedirects)
{
    // Serves the same folder on another port, so only the origin tells the two servers apart.
    TestWebServer other(served);
    ASSERT_EQ(other.Error(), QString());
    const QString otherHost = QString("127.0.0.1:%1").arg(other.Port());
    // Cuts the final slash of the address, as the messages name the origin without it.
    const QString home = server.Url("").chopped(1);
    const QString elsewhere = other.Url("a.bin");
    const QString redirect = server.Url(QString("to-http/%1/a.bin").arg(other.Port()));
    const QString hint = " (the option --allow-host " + otherHost + " allows it).";
    struct Case
    {
        const char* name;
        QStringList allowed;
        QString ref;
        QString failure; // the transfer's reason, or the warning when StartTransfer refuses; empty: served
        bool otherServerAsked;
    };
    // An allowed host without a port covers all its ports; with a port it covers that one. In the
    // last case the port is right but the host is written differently, so it does not match. That
    // redirect was downloaded and cached by the case before, yet it is refused and not served from
    // the copy.
    const Case cases[] = {
        {"its own server", {}, server.Url("a.bin"), "", false},
        {"another port", {}, elsewhere,
         "Warning: HttpAssetProvider: Not downloading \"" + elsewhere + "\": it is not on the model's server " + home + hint, false},
        {"redirect to another port", {}, redirect,
         "Cannot download \"" + redirect + "\": the server redirected to " + elsewhere +
             ", which is not on the model's server " + home + hint, false},
        {"another port allowed", {otherHost}, elsewhere, "", true},
        {"every port of the host allowed", {"127.0.0.1"}, redirect, "", true},
        {"another host allowed only", {"localhost:" + QString::number(other.Port())}, redirect,
         "Cannot download \"" + redirect + "\": the server redirected to " + elsewhere +
             ", which is not on the model's server " + home + hint, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Replaces the policy of the previous case; the model's address supplies the scheme, host
        // and port that are always allowed.
        http->SetOrigins(HttpOriginPolicy(QUrl(server.Url("model.dae")), c.allowed));
        other.ClearRequests();
        Log().Clear();
        // The two refusals show up in different places. A reference outside the origin gets no
        // transfer, only a null and a warning; a forbidden redirect is known only after the first
        // server has answered, so it fails a running transfer.
        if (c.failure.startsWith("Warning: "))
        {
            EXPECT_FALSE(http->StartTransfer(c.ref, "Binary"));
            EXPECT_EQ(Log().LinesStartingWith("Warning: "), QStringList{c.failure});
        }
        else
        {
            const TransferOutcome& outcome = Fetch(c.ref);
            EXPECT_EQ(outcome.succeeded, c.failure.isEmpty() ? 1 : 0);
            // A successful outcome has an empty reason, so the same comparison serves both kinds
            // of case.
            EXPECT_EQ(outcome.reason, c.failure);
        }
        // The other server's log tells whether it was contacted at all, which the outcome alone
        // would not show.
        EXPECT_EQ(!other.Requests().isEmpty(), c.otherServerAsked) << other.Requests().join("\n").toStdString();
    }
}

TEST_F(HttpProviderTest, NetworkLibraryLiesBesideTheCore)
{
    // Canonical paths are compared, so symbolic links or dots in either path make no difference.
    EXPECT_EQ(QFileInfo(HttpNetworkLibrary::DefaultFile()).canonicalFilePath(),
              QFileInfo(VELQUOR_BINARY_DIR "/libHalvaneNetwork.so").canonicalFilePath());
}

TEST_F(HttpProviderTest, TransferIsRefusedWhenTheNetworkLibraryCannotBeLoaded)
{
    WriteFile("not-a-library.so", "plain text");
    struct Case
    {
        const char* name;
        QString file;
        QString reason; // the start of what follows the file's name in the error
    };
    // The three files fail at different steps: one does not exist, one exists but is no library,
    // and one loads but lacks the entry that is looked up. The expected texts stop where the
    // system loader's own words begin or may vary.
    const Case cases[] = {
        {"missing", directory.filePath("nowhere/libHalvaneNetwork.so"),
         "\" cannot be loaded: " + directory.filePath("nowhere/libHalvaneNetwork.so") + ": cannot open shared object file"},
        {"not a library", directory.filePath("not-a-library.so"), "\" cannot be loaded: " + directory.filePath("not-a-library.so")},
        {"no entry", VELQUOR_BINARY_DIR "/libHalvaneConsoleWidget.so", "\" has no entry HalvaneNetworkCreateDownloader: "},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        // A provider of its own with the given library file, called directly; the fixture's
        // provider is not involved.
        HttpAssetProvider broken(Api(), test.file);
        const QString ref = server.Url("a.bin");
        const QString expected = "Error: HttpAssetProvider: Cannot download \"" + ref + "\": the network library \"" +
                                 test.file + test.reason;
        // Asked again, it refuses again with the same words.
        for (int attempt = 0; attempt < 2; ++attempt)
        {
            Log().Clear();
            EXPECT_FALSE(broken.StartTransfer(ref, "Binary"));
            // One line for each attempt, so neither silence nor a second message passes.
            ASSERT_EQ(Log().Lines().size(), 1) << Log().Lines().join("\n").toStdString();
            EXPECT_TRUE(Log().Lines()[0].startsWith(expected)) << Log().Lines()[0].toStdString();
        }
        // New settings must also be accepted by a provider that has no library to pass them to.
        broken.SetSettings(HttpSettings());
    }
    // The refusal comes before any connection is made.
    EXPECT_TRUE(server.Requests().isEmpty());
    EXPECT_EQ(CacheFiles(), QStringList());
}

TEST_F(HttpProviderTest, UnreadableExtraCertificatesAreReportedAndAddNoTrust)
{
    HttpSettings settings = http->Settings();
    // Framed like a PEM certificate, but the content cannot be read as one, so the text has to be
    // examined beyond its first and last line.
    settings.extraCaCertificates = "-----BEGIN CERTIFICATE-----\nbm90IGEgY2VydGlmaWNhdGU=\n-----END CERTIFICATE-----\n";
    http->SetSettings(settings);
    const TransferOutcome& outcome = Fetch(server.Url("a.bin"));
    // The unusable certificates cost only a warning; the download over plain HTTP goes on.
    ASSERT_EQ(outcome.succeeded, 1) << outcome.reason.toStdString();
    EXPECT_EQ(Log().LinesStartingWith("Warning: "),
              QStringList{"Warning: HttpDownload: The extra certificate authorities hold no certificate that can be read; "
                          "only the system's are trusted."});
}
