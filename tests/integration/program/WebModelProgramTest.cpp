// velquor-avatar with models on a web server of the tests' own: downloads, revalidation, the
// cached copy when the server is gone, failures, https with the server's own certificate.
#include "tests/integration/program/ProgramRunner.h"
#include "tests/support/TestWebServer.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace
{
const QString samplesFolder = QStringLiteral(VELQUOR_SOURCE_DIR "/samples");
// In the order OutputFiles returns, since the lists are compared element by element: "-" sorts
// before ".", so the skin comes first.
const QStringList sampleOutput = {"sample-avatar-skin.png", "sample-avatar.json", "sample-avatar.material",
                                  "sample-avatar.mesh", "sample-avatar.skeleton"};

// Returns the path so that the folder can be made inside the constructor's initialiser list,
// before the server is given it.
QString MadeFolder(const QString& path)
{
    QDir().mkpath(path);
    return path;
}

// Gives each test its own temporary folder, web server and cache. The cache is shared by the runs
// of one test, while Convert moves out to a new folder each time, so a test can tell what a run
// wrote from what an earlier run left in the cache.
class WebModelProgram : public ::testing::Test
{
protected:
    WebModelProgram() :
        served(MadeFolder(work.filePath("served"))),
        cache(work.filePath("cache")),
        server(served)
    {
        // The server works on copies, so a test may add models to served without touching the
        // samples.
        QFile::copy(samplesFolder + "/sample-avatar.dae", served + "/sample-avatar.dae");
        QFile::copy(samplesFolder + "/sample-avatar-skin.png", served + "/sample-avatar-skin.png");
    }

    // A fatal assertion cannot stand in a constructor; here it also keeps the test's body from
    // running against a server that did not start.
    void SetUp() override { ASSERT_EQ(server.Error(), QString()); }

    // Converts a model URL (or "--scene=FILE") into a fresh output folder with the fixture's cache.
    ProgramRun Convert(const QString& what, const QStringList& extra = QStringList())
    {
        // Counts before use, so the first run writes to out1. The member is set here, so
        // OutputFiles looks at the latest Convert; a test that calls ProgramRun::Avatar itself
        // leaves it as it was.
        out = work.filePath(QString("out%1").arg(++runs));
        return ProgramRun::Avatar(QStringList{"--cache", cache, "--out", out} + extra + QStringList{what}, work.path());
    }

    // Hidden files are listed too, so a forgotten temporary file breaks a comparison. A folder
    // that was never made gives an empty list.
    QStringList OutputFiles() const { return QDir(out).entryList(QDir::Files | QDir::Hidden, QDir::Name); }
    // Each entry is a relative path, a blank and the hash of the content, so a filter on it
    // searches names, not what the files hold.
    QStringList CacheFiles() const { return FolderSnapshot(cache); }

    // Members are initialised in this order, whatever the constructor's list says: work must come
    // first, as the paths are made from it, and served before server.
    QTemporaryDir work;
    QString served;
    QString cache;
    TestWebServer server;
    QString out;
    int runs = 0;
};
} // namespace

// Three runs over one cache, each depending on the one before: the first fills it, the second has
// it confirmed, the third has nothing else to read from.
TEST_F(WebModelProgram, DownloadsOnceThenRevalidatesThenUsesTheCacheWithoutTheServer)
{
    const QString model = server.Url("sample-avatar.dae");
    const QString texture = server.Url("sample-avatar-skin.png");
    // Sizes as text, taken from the served files, so the expected messages follow the samples when
    // those change.
    const QString modelBytes = QString::number(Bytes(served + "/sample-avatar.dae").size());
    const QString textureBytes = QString::number(Bytes(served + "/sample-avatar-skin.png").size());

    const ProgramRun first = Convert(model);
    ASSERT_EQ(first.exitCode, 0) << Describe(first);
    EXPECT_EQ(OutputFiles(), sampleOutput);
    EXPECT_EQ(Bytes(out + "/sample-avatar-skin.png"), Bytes(served + "/sample-avatar-skin.png"));
    EXPECT_TRUE(Bytes(out + "/sample-avatar.material").contains("texture sample-avatar-skin.png"));
    // The whole list is compared, so a repeated or additional request fails the test, as does
    // fetching the texture before the model.
    EXPECT_EQ(server.Requests(),
              QStringList({"GET /sample-avatar.dae 200 plain", "GET /sample-avatar-skin.png 200 plain"}));
    EXPECT_TRUE(first.output.contains("velquor-avatar: downloaded " + model + " (" + modelBytes + " bytes)\n"))
        << Describe(first);
    EXPECT_TRUE(first.output.contains("velquor-avatar: downloaded " + texture + " (" + textureBytes + " bytes)\n"));
    // Kept now, because the next Convert points out at another folder.
    const QString firstMesh = Bytes(out + "/sample-avatar.mesh").toHex();

    // Without this the list below would still hold the first run's requests.
    server.ClearRequests();
    const ProgramRun second = Convert(model);
    ASSERT_EQ(second.exitCode, 0) << Describe(second);
    // Both files must be asked for conditionally and answered 304, which carries no body: the
    // content of this run's avatar has to come from the cache.
    EXPECT_EQ(server.Requests(), QStringList({"GET /sample-avatar.dae 304 conditional",
                                              "GET /sample-avatar-skin.png 304 conditional"}));
    EXPECT_TRUE(second.output.contains("velquor-avatar: from the cache (not modified on the server): " + model))
        << Describe(second);
    EXPECT_FALSE(second.output.contains("velquor-avatar: downloaded "));

    // From here on the address in model refuses connections, while the cache still holds both
    // files.
    server.Stop();
    const ProgramRun offline = Convert(model);
    ASSERT_EQ(offline.exitCode, 0) << Describe(offline);
    EXPECT_EQ(OutputFiles(), sampleOutput);
    // Equal to the first run's mesh, byte for byte: the cached copy converts to the same result as
    // the download.
    EXPECT_EQ(Bytes(out + "/sample-avatar.mesh").toHex(), firstMesh);
    EXPECT_TRUE(offline.output.contains("Warning: HttpAssetProvider: Cannot reach the server of \"" + model +
                                        "\" (the server refused the connection); using the cached copy."))
        << Describe(offline);
    // The warning above is about the model; this line shows that the texture fell back to the
    // cache as well.
    EXPECT_TRUE(offline.output.contains("velquor-avatar: from the cache (the server was unreachable): " + texture));
}

// All cases share the fixture's cache, which must be empty after each one, so a partial download
// kept by one case would be noticed at once.
TEST_F(WebModelProgram, FailuresExitWithTheirReasonAndLeaveNothing)
{
    // The URL is taken while this server runs and the server is stopped afterwards, which gives a
    // well-formed address where nothing listens any more.
    TestWebServer stopped(served);
    const QString refused = stopped.Url("sample-avatar.dae");
    stopped.Stop();
    const QString size = QString::number(Bytes(served + "/sample-avatar.dae").size());
    struct Case
    {
        QString url;
        QStringList options;
        QString reason;
    };
    // Each case brings about one kind of failure by a path of the test server or an option. The
    // short time limits keep the silent and slow cases from holding up the test. The limit of 1000
    // bytes needs a sample larger than that, and the truncated case expects half the size by
    // integer division: of 1001 bytes, 500 would be sent.
    const Case cases[] = {
        {server.Url("status/404/sample-avatar.dae"), {}, "the server answered 404 Not Found"},
        {server.Url("status/500/sample-avatar.dae"), {}, "the server answered 500 Internal Server Error"},
        {refused, {}, "the server refused the connection"},
        {server.Url("silent/sample-avatar.dae"), {"--network-timeout", "0.5"}, "no answer from the server within 0.5 s"},
        {server.Url("slow/sample-avatar.dae"), {"--network-timeout", "0.5"}, "the server sent nothing for 0.5 s"},
        {server.Url("loop/sample-avatar.dae"), {}, "more than 5 redirects, perhaps a redirect loop"},
        {server.Url("sample-avatar.dae"), {"--max-download", "1000"},
         "the file has " + size + " bytes, more than the download limit of 1000 bytes"},
        {server.Url("truncated/sample-avatar.dae"), {},
         "the server sent " + QString::number(size.toInt() / 2) + " of the " + size + " bytes it announced"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.url.toStdString());
        const ProgramRun run = Convert(c.url, c.options);
        // The same reason is expected twice in the output: as an error of its own, then again in
        // the line that names the model.
        const QString reason = "AssetAPI::Update: Cannot download \"" + c.url + "\": " + c.reason + ".";
        EXPECT_EQ(run.exitCode, 1) << Describe(run);
        EXPECT_TRUE(run.output.contains("Error: " + reason + "\n")) << Describe(run);
        EXPECT_TRUE(run.output.contains("Error: velquor-avatar: " + c.url + ": not set up: " + reason + "\n"))
            << Describe(run);
        EXPECT_EQ(OutputFiles(), QStringList());
        EXPECT_EQ(CacheFiles(), QStringList());
    }
}

TEST_F(WebModelProgram, LoginOfAUrlIsSentButNeverShownNorStored)
{
    struct Case
    {
        QString url; // without its login
        int exitCode;
        QString line; // one of the lines printed
    };
    const QString model = server.Url("private/sample-avatar.dae");
    const QString missing = server.Url("private/missing.dae");
    // One URL that succeeds and one that fails, because the login could slip out through either
    // kind of message. The order matters: the check after the loop reads out1, the folder of the
    // first case.
    const Case cases[] = {
        {model, 0, "velquor-avatar: downloaded " + model + " (" + QString::number(Bytes(served + "/sample-avatar.dae").size()) +
                       " bytes)\n"},
        {missing, 1, "Error: velquor-avatar: " + missing + ": not set up: AssetAPI::Update: Cannot download \"" + missing +
                         "\": the server answered 404 Not Found.\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.url.toStdString());
        const ProgramRun run = Convert(QString(c.url).replace("://", "://user:secret@"), {"--verbose", "--check"});
        EXPECT_EQ(run.exitCode, c.exitCode) << Describe(run);
        EXPECT_TRUE(run.output.contains(c.line)) << Describe(run);
        EXPECT_FALSE(run.output.contains("secret")) << Describe(run);
        // Checks file names; the hash behind each name is hexadecimal and cannot contain "secret"
        // by chance.
        EXPECT_EQ(CacheFiles().filter("secret"), QStringList());
        for (const QString& file : OutputFiles())
            EXPECT_FALSE(Bytes(out + "/" + file).contains("secret")) << file.toStdString();
    }
    // The source recorded with the avatar must still be there, only without the login.
    EXPECT_TRUE(Bytes(work.filePath("out1/sample-avatar.json")).contains("\"source\": \"" + model.toUtf8() + "\""));
    // The texture beside the model was fetched with the same login.
    EXPECT_TRUE(server.Requests().contains("GET /private/sample-avatar-skin.png 200 plain")) << server.Requests().join("\n").toStdString();
}

// Qt sends a password that holds a blank, a quote or an angle bracket: it must not reach the
// summary, the report's model, STEM.json's source nor the cache's file names either.
TEST_F(WebModelProgram, PasswordsWithAnyCharacterAreNeverShownNorStored)
{
    const QString model = server.Url("sample-avatar.dae");
    // Each password begins with "zq", so one search finds any of them even when only a part was
    // cut off at the blank, quote or bracket. Hexadecimal hashes hold neither letter, so they
    // cannot match.
    for (const QString& password : {QString("zq ss"), QString("zq\"ss"), QString("zq<ss>"), QString("zq\"a s<s>")})
    {
        SCOPED_TRACE(password.toStdString());
        const QString report = work.filePath("report.json");
        const ProgramRun run = Convert(QString(model).replace("://", "://user:" + password + "@"), {"--report", report});
        ASSERT_EQ(run.exitCode, 0) << Describe(run);
        // The heading of the model in the summary: the URL alone on its line, followed by a colon.
        EXPECT_TRUE(run.output.contains("\n" + model + ":\n")) << Describe(run);
        EXPECT_FALSE(run.output.contains("zq")) << Describe(run);
        EXPECT_TRUE(Bytes(report).contains("\"model\": \"" + model.toUtf8() + "\"")) << Bytes(report).toStdString();
        EXPECT_FALSE(Bytes(report).contains("zq"));
        EXPECT_TRUE(Bytes(out + "/sample-avatar.json").contains("\"source\": \"" + model.toUtf8() + "\""));
        EXPECT_EQ(CacheFiles().filter("zq"), QStringList());
    }
}

// A model's textures and redirects stay on its own scheme, host and port unless --allow-host
// names another; a texture elsewhere is refused with a warning and the avatar is written without it.
TEST_F(WebModelProgram, TexturesAndRedirectsStayOnTheModelsServerUnlessAllowed)
{
    // Serves the same folder on another port, so the port is what makes it a different server; the
    // files themselves are identical.
    TestWebServer other(served);
    ASSERT_EQ(other.Error(), QString());
    const QString texture = other.Url("sample-avatar-skin.png");
    QString text = QString::fromUtf8(Bytes(served + "/sample-avatar.dae"));
    // An absolute URL in place of the relative name, so the texture no longer follows the model's
    // server.
    text.replace("<init_from>sample-avatar-skin.png</init_from>", "<init_from>" + texture + "</init_from>");
    Write(served + "/elsewhere.dae", text.toUtf8());
    const QString elsewhere = server.Url("elsewhere.dae");
    // A path that has the first server redirect to the port given in it, so here the model itself
    // ends up elsewhere.
    const QString redirected = server.Url(QString("to-http/%1/sample-avatar.dae").arg(other.Port()));
    const QString otherHost = QString("127.0.0.1:%1").arg(other.Port());
    const QString hint = " (the option --allow-host " + otherHost + " allows it).";
    // Only the tail of the message, from the blank before the URL on: it fits both the line of a
    // download and that of a confirmed cached copy. The cache is shared by the cases, so the
    // second allowed run may print either.
    const QString textureLine = " " + texture + " (" + QString::number(Bytes(served + "/sample-avatar-skin.png").size()) + " bytes)\n";
    struct Case
    {
        QString model;
        QStringList options;
        int exitCode;
        QString line; // one of the lines printed
        bool otherServerAsked;
    };
    // A refused texture costs only a warning and exit code 0, a refused redirect leaves no model
    // and gives 1. chopped(1) drops the final slash of the server's URL, as the messages name it
    // without one. The allowed cases cover a host with its port, a host alone, and the option
    // given twice. The last case allows the wrong port after the texture has already been
    // downloaded, so a copy in the cache must not get round the rule.
    const Case cases[] = {
        {elsewhere, {}, 0, "Warning: HttpAssetProvider: Not downloading \"" + texture +
                               "\": it is not on the model's server " + server.Url("").chopped(1) + hint + "\n", false},
        {redirected, {}, 1, "Error: AssetAPI::Update: Cannot download \"" + redirected +
                                "\": the server redirected to " + other.Url("sample-avatar.dae") +
                                ", which is not on the model's server " + server.Url("").chopped(1) + hint + "\n", false},
        // Downloaded, or from the cache once the server confirmed it.
        {elsewhere, {"--allow-host", otherHost}, 0, textureLine, true},
        {elsewhere, {"--allow-host=127.0.0.1"}, 0, textureLine, true},
        {redirected, {"--allow-host", "localhost", "--allow-host", otherHost}, 0, "velquor-avatar: downloaded " + redirected + " (", true},
        {elsewhere, {"--allow-host", QString("127.0.0.1:%1").arg(server.Port())}, 0, "Warning: HttpAssetProvider: Not downloading", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE((c.model + " " + c.options.join(" ")).toStdString());
        // Leaves only this case's requests for the check of otherServerAsked.
        other.ClearRequests();
        const ProgramRun run = Convert(c.model, c.options);
        EXPECT_EQ(run.exitCode, c.exitCode) << Describe(run);
        EXPECT_TRUE(run.output.contains(c.line)) << Describe(run);
        // Looks at the second server's own record, not at the messages: a refused address must not
        // even be contacted.
        EXPECT_EQ(!other.Requests().isEmpty(), c.otherServerAsked) << other.Requests().join("\n").toStdString();
        // A texture reaches the output exactly in the cases where the other server was asked.
        EXPECT_EQ(!OutputFiles().filter(".png").isEmpty(), c.otherServerAsked) << OutputFiles().join(" ").toStdString();
    }
}

// The importer tells the format by the cached copy's suffix: a URL too long for a cache name of
// its own, whose name is hashed, still converts.
TEST_F(WebModelProgram, UrlTooLongForItsCacheNameConverts)
{
    // The repeated part alone has 5 x 40 = 200 characters, well over the 160 checked next whatever
    // host and port come before it.
    const QString model = server.Url(QString("deep/").repeated(40) + "sample-avatar.dae");
    // Guards the test itself: with a shorter URL the run could succeed without a hashed name ever
    // being used.
    ASSERT_GT(model.size(), 160);
    const ProgramRun run = Convert(model);
    EXPECT_EQ(run.exitCode, 0) << Describe(run);
    EXPECT_EQ(OutputFiles(), sampleOutput);
    // Looks for a readable start, "~", 40 hexadecimal digits and the suffix kept at the end. The
    // blank in the pattern is the one FolderSnapshot puts after the path, so ".dae" must close the
    // file name.
    EXPECT_EQ(CacheFiles().filter(QRegularExpression("^http.*~[0-9a-f]{40}\\.dae ")).size(), 1) << CacheFiles().join("\n").toStdString();
}

// A texture's "../" climbs no higher than the root of the model's URL, never into its host.
TEST_F(WebModelProgram, TexturePathsStayWithinTheUrlsPath)
{
    QString text = QString::fromUtf8(Bytes(served + "/sample-avatar.dae"));
    // Seen from /deep/climbing.dae, the first "../" reaches the root and the other two have
    // nowhere left to go, so the texture must resolve to /sample-avatar-skin.png on the same host.
    text.replace("<init_from>sample-avatar-skin.png</init_from>", "<init_from>../../../sample-avatar-skin.png</init_from>");
    Write(served + "/climbing.dae", text.toUtf8());
    const ProgramRun run = Convert(server.Url("deep/climbing.dae"));
    ASSERT_EQ(run.exitCode, 0) << Describe(run);
    EXPECT_TRUE(run.output.contains("velquor-avatar: downloaded " + server.Url("sample-avatar-skin.png") + " ("))
        << Describe(run);
    // A texture that could not be found need not change the exit code, so the absence of errors is
    // checked separately.
    EXPECT_FALSE(run.output.contains("Error: ")) << Describe(run);
    EXPECT_TRUE(OutputFiles().contains("sample-avatar-skin.png")) << OutputFiles().join(" ").toStdString();
}

TEST_F(WebModelProgram, SceneFilesMayNameModelsOnServers)
{
    const QString scene = work.filePath("scene.xml");
    QFile file(scene);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The model's URL stands in the attribute's value, where the program has to find it.
    file.write(("<scene><entity id=\"1\"><component type=\"EC_VaroRarari\" sync=\"1\"><attribute value=\"" +
                server.Url("sample-avatar.dae") + "\" name=\"Appearance ref\"/></component></entity></scene>")
                   .toUtf8());
    // Closing flushes the text to disk; the program, a process of its own, could otherwise read an
    // incomplete scene.
    file.close();
    const ProgramRun run = Convert("--scene=" + scene);
    ASSERT_EQ(run.exitCode, 0) << Describe(run);
    EXPECT_EQ(OutputFiles(), sampleOutput);
    // One request for the model and one for its texture.
    EXPECT_EQ(server.Requests().size(), 2);
}

TEST_F(WebModelProgram, HttpsTrustsTheCertificateAuthoritiesOfCaFile)
{
    QString certificate, key, reason;
    // Where no certificate can be made, the test is skipped with the reason instead of failing.
    if (!TestWebServer::MakeCertificate(work.path(), &certificate, &key, &reason))
        GTEST_SKIP() << "HTTPS is not tested: " << reason.toStdString();
    TestWebServer secure(served, certificate, key);
    ASSERT_EQ(secure.Error(), QString());
    const QString model = secure.Url("sample-avatar.dae");

    // The run without the certificate goes first, while the cache is empty; after a successful run
    // the check that nothing was stored could not hold.
    const ProgramRun untrusted = Convert(model);
    EXPECT_EQ(untrusted.exitCode, 1) << Describe(untrusted);
    EXPECT_TRUE(untrusted.output.contains("Error: AssetAPI::Update: Cannot download \"" + model + "\": TLS error: "))
        << Describe(untrusted);
    EXPECT_EQ(CacheFiles(), QStringList());

    // The server's certificate is itself given as the authority, so the same URL that was refused
    // a moment ago is now accepted.
    const ProgramRun trusted = Convert(model, {"--ca-file", certificate});
    ASSERT_EQ(trusted.exitCode, 0) << Describe(trusted);
    EXPECT_EQ(OutputFiles(), sampleOutput);
}

TEST_F(WebModelProgram, UnusableCacheOrCaFileStopsTheRunBeforeAnyDownload)
{
    const QString model = server.Url("sample-avatar.dae");
    // A file that exists and can be read but is a model, so the refusal comes from its content and
    // not from its path.
    const ProgramRun notACertificate = Convert(model, {"--ca-file", served + "/sample-avatar.dae"});
    EXPECT_EQ(notACertificate.exitCode, 1);
    EXPECT_TRUE(notACertificate.output.contains("Error: velquor-avatar: --ca-file " + served +
                                                "/sample-avatar.dae holds no PEM certificate"))
        << Describe(notACertificate);

    const QString fileAsCache = served + "/sample-avatar.dae";
    // Calls Avatar directly, because Convert would put the fixture's usable cache on the command
    // line. The cache named here is an existing file, which cannot serve as a folder.
    const ProgramRun badCache = ProgramRun::Avatar({"--cache", fileAsCache, "--out", work.filePath("o"), model}, work.path());
    EXPECT_EQ(badCache.exitCode, 1);
    EXPECT_TRUE(badCache.output.contains("Error: velquor-avatar: cannot use the cache folder " + fileAsCache))
        << Describe(badCache);
    // Covers both runs: each had a valid model URL, yet the server must not have been asked for
    // anything.
    EXPECT_TRUE(server.Requests().isEmpty());
    // The file named as the cache must come through unharmed; it is compared with the original
    // sample.
    EXPECT_EQ(Bytes(fileAsCache), Bytes(samplesFolder + "/sample-avatar.dae"));
}

// A bad server answer and a --ca-file that cannot serve each say what is wrong, in one line.
TEST_F(WebModelProgram, MessagesOfBadAnswersAndCaFiles)
{
    const QString model = server.Url("sample-avatar.dae");
    const QString malformed = server.Url("malformed/sample-avatar.dae");
    const QString missing = work.filePath("nowhere.pem");
    struct Case
    {
        QStringList arguments;
        QString line;
    };
    // The model's URL stands last in each list, which the loop relies on. The three --ca-file
    // cases tell apart a path that does not exist, a folder, and a file without a certificate.
    // Each expected line ends in a line break, so nothing may follow the reason.
    const Case cases[] = {
        {{malformed}, "Error: velquor-avatar: " + malformed + ": not set up: AssetAPI::Update: Cannot download \"" + malformed +
                          "\": the server closed the connection without an answer that could be read as HTTP.\n"},
        {{"--ca-file", missing, model}, "Error: velquor-avatar: --ca-file " + missing + ": no such file\n"},
        {{"--ca-file", served, model}, "Error: velquor-avatar: --ca-file " + served + ": not a file\n"},
        {{"--ca-file", served + "/sample-avatar.dae", model},
         "Error: velquor-avatar: --ca-file " + served + "/sample-avatar.dae holds no PEM certificate\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.arguments.join(" ").toStdString());
        // Splits the list again: for "--ca-file", missing, model, the last becomes the model to
        // convert and the first two the options; for the malformed answer no options are left.
        const ProgramRun run = Convert(c.arguments.last(), c.arguments.mid(0, c.arguments.size() - 1));
        EXPECT_EQ(run.exitCode, 1) << Describe(run);
        EXPECT_TRUE(run.output.contains(c.line)) << Describe(run);
    }
}

// Without --cache, downloads are kept in the user's cache folder of velquor-avatar (its workers
// are another program, but the folder is the program's).
TEST_F(WebModelProgram, WithoutACacheFolderDownloadsGoToTheUsersCacheOfTheProgram)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString userCache = work.filePath("user-cache");
    // On Linux this variable sets the base of the user's cache folders, so the run writes below
    // work and not into the real one of whoever runs the tests.
    environment.insert("XDG_CACHE_HOME", userCache);
    environment.remove("VELQUOR_ASSET_CACHE"); // the tests' own cache folder
    const ProgramRun run =
        ProgramRun::Avatar({"--out", work.filePath("out"), server.Url("sample-avatar.dae")}, work.path(), environment);
    ASSERT_EQ(run.exitCode, 0) << Describe(run);
    // The exact list matters: a worker that used a folder under its own program name would add a
    // second entry.
    EXPECT_EQ(QDir(userCache).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList{"velquor-avatar"});
    EXPECT_TRUE(FolderSnapshot(userCache + "/velquor-avatar").join('\n').contains("sample-avatar.dae"))
        << FolderSnapshot(userCache).join('\n').toStdString();
}

TEST_F(WebModelProgram, APercentEncodedUrlIsPrintedAsGiven)
{
    // "%2e" is a ".": the server holds half..way.dae.
    QFile::copy(samplesFolder + "/sample-avatar.dae", served + "/half..way.dae");
    const QString model = server.Url("half%2e%2eway.dae");
    const ProgramRun run = Convert(model);
    ASSERT_EQ(run.exitCode, 0) << Describe(run);
    // The three places that print the URL, namely the download message, the result line and the
    // heading in the summary, must all keep "%2e" as it was typed, not the decoded dots.
    for (const QString& line : {"velquor-avatar: downloaded " + model + " (", model + ": written in 0.", "\n" + model + ":\n"})
        EXPECT_TRUE(run.output.contains(line)) << line.toStdString() << "\n" << Describe(run);
}

TEST_F(WebModelProgram, AWorkerEndsWhenItsProgramIsKilled)
{
    // The worker waits for a server that never answers; the program is killed outright.
    out = work.filePath("out");
    // A QProcess of its own, since ProgramRun::Run returns only after the program has ended, and
    // this one must be killed midway.
    QProcess program;
    program.start(VELQUOR_AVATAR_PROGRAM, {"--cache", cache, "--out", out, server.Url("silent/sample-avatar.dae")});
    ASSERT_TRUE(program.waitForStarted());
    const auto asked = [&] { return !server.Requests().isEmpty(); };
    // Polls for up to 1000 x 10 ms = 10 s. Once the request is seen, the worker exists and is
    // waiting for its answer, which is the moment the test needs.
    for (int i = 0; i < 1000 && !asked(); ++i)
        QThread::msleep(10);
    ASSERT_TRUE(asked());
    // Linux lists the children of a process here, separated by blanks. It must be read before the
    // kill: afterwards the worker has another parent and could not be found this way.
    const QString children = QString("/proc/%1/task/%1/children").arg(program.processId());
    const QStringList workers = QString::fromLatin1(Bytes(children)).split(' ', Qt::SkipEmptyParts);
    // One model means one worker; with any other number, the check below would watch the wrong
    // process or only one of several.
    ASSERT_EQ(workers.size(), 1);
    // On Linux this is SIGKILL, which the program cannot catch: it gets no chance to stop its
    // worker or tidy up, so the worker has to end without being told.
    program.kill();
    ASSERT_TRUE(program.waitForFinished(10000));

    // Gone, or a zombie that nobody has reaped yet.
    const QString status = "/proc/" + workers.first() + "/stat";
    const auto ended = [&] {
        // The third field is the state, as in "4711 (name) Z 1": index 2 holds "Z". When the
        // process is gone, Bytes gives nothing, the split yields a single field and the size check
        // counts that as ended.
        const QList<QByteArray> fields = Bytes(status).split(' ');
        return fields.size() < 3 || fields[2] == "Z";
    };
    // Allows up to 500 x 10 ms = 5 s, as the worker need not end in the same instant as its
    // program.
    for (int i = 0; i < 500 && !ended(); ++i)
        QThread::msleep(10);
    EXPECT_TRUE(ended()) << Bytes(status).toStdString();

    // What it left is removed by the next run.
    QFile::copy(samplesFolder + "/sample-avatar.dae", work.filePath("sample-avatar.dae"));
    QFile::copy(samplesFolder + "/sample-avatar-skin.png", work.filePath("sample-avatar-skin.png"));
    // Uses the same output folder as the killed run, but a local copy of the model, so it does not
    // depend on the silent server.
    const ProgramRun next = ProgramRun::Avatar({"--out", out, work.filePath("sample-avatar.dae")}, work.path());
    EXPECT_EQ(next.exitCode, 0) << Describe(next);
    // Unlike OutputFiles this also lists folders, hidden ones included, so a working folder left
    // by the killed run would show up beside the five expected files.
    EXPECT_EQ(QDir(out).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name), sampleOutput);
}

// With --cache, the user's cache folder is left alone: no folder is made there.
TEST_F(WebModelProgram, ACacheFolderGivenLeavesTheUsersCacheAlone)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The test only names this folder and never makes it, so its mere existence afterwards shows
    // that the program did.
    const QString userCache = work.filePath("user-cache");
    environment.insert("XDG_CACHE_HOME", userCache);
    // Taken out so that --cache alone decides where the downloads go.
    environment.remove("VELQUOR_ASSET_CACHE");
    const ProgramRun run = ProgramRun::Avatar({"--cache", cache, "--out", work.filePath("out"), server.Url("sample-avatar.dae")},
                                              work.path(), environment);
    ASSERT_EQ(run.exitCode, 0) << Describe(run);
    EXPECT_FALSE(QFileInfo::exists(userCache)) << FolderSnapshot(userCache).join('\n').toStdString();
    // The counterpart of the check above: the download was stored, and in the folder that was
    // given.
    EXPECT_TRUE(CacheFiles().join('\n').contains("sample-avatar.dae")) << CacheFiles().join('\n').toStdString();
}
