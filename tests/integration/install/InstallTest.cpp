// The installed tree and the Debian package: made from this build as a user makes them, then
// used from where they lie, without the build tree.
#include "tests/integration/program/ProgramRunner.h"
#include "tests/support/TestWebServer.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace
{
// QStringLiteral joins its pieces at compile time, so VELQUOR_SOURCE_DIR has to be a string
// literal. The sample still comes from the source tree; only the program under test comes from the
// installed or unpacked tree.
const QString sampleModel = QStringLiteral(VELQUOR_SOURCE_DIR "/samples/sample-avatar.dae");

// Runs the installed program on the sample, with no hint where its plug-in lies: from its
// file, and from a web server (which needs the network library beside the core).
void ExpectConvertsTheSample(const QString& program, const QString& work)
{
    // Serves the sample's whole folder, because the model names its texture by a relative path and
    // the program fetches it from beside the model. The ASSERTs in this helper leave only the
    // helper: the calling test goes on to its next step.
    TestWebServer server(QFileInfo(sampleModel).path());
    ASSERT_EQ(server.Error(), QString());
    for (const QString& model : {sampleModel, server.Url("sample-avatar.dae")})
    {
        SCOPED_TRACE(model.toStdString());
        // QString::number turns the bool into 0 or 1: the file goes to out-0 and the URL to out-1.
        // With one shared folder, the second listing could be satisfied by the first run's files.
        const QString out = work + "/out-" + QString::number(model.startsWith("http"));
        const ProgramRun run = ProgramRun::Run(program, {"--quiet", "--cache", work + "/cache", "--out", out, model}, work);
        ASSERT_EQ(run.exitCode, 0) << Describe(run);
        EXPECT_EQ(QDir(out).entryList(QDir::Files, QDir::Name),
                  QStringList({"sample-avatar-skin.png", "sample-avatar.json", "sample-avatar.material",
                               "sample-avatar.mesh", "sample-avatar.skeleton"}));
    }
    // The list is exact and in order: the model comes first, since only its text names the
    // texture. The run on the local file must add no request, and a second fetch of either file
    // fails the check.
    EXPECT_EQ(server.Requests(), QStringList({"GET /sample-avatar.dae 200 plain", "GET /sample-avatar-skin.png 200 plain"}));
}

// A project of a user's: finds the package, links the core and the console window, and knows where
// the plug-in lies.
const char* const userProject = R"(cmake_minimum_required(VERSION 3.16)
project(VelquorUser CXX)
set(CMAKE_CXX_STANDARD 17)
find_package(VelquorComponents 0.1 REQUIRED)
add_executable(user user.cpp)
target_link_libraries(user PRIVATE VelquorComponents::HalvaneCore VelquorComponents::HalvaneConsoleWidget)
target_compile_definitions(user PRIVATE PLUGIN="$<TARGET_FILE:VelquorComponents::VelquorComponents>")
)";

// The project file defines PLUGIN with its quotes, so here it is a string literal and joins the
// literal before it. A missing plug-in thus prints the path that the package gave.
const char* const userSource = R"(#include "framework/asset/AssetRefParsing.h"
#include "framework/diagnostics/LoggingFunctions.h"
#include "platform/host/ConsoleWidget.h"
#include <QFileInfo>
int main()
{
    LogInfo("sanitized: " + SanitizeAssetRef(QStringLiteral("local://a b.dae")));
    QString line = QStringLiteral("Error: x");
    ConsoleWidget::ColorizeLogLine(line);
    LogInfo(line);
    LogInfo(QFileInfo(PLUGIN).isFile() ? "plug-in found" : "plug-in missing: " PLUGIN);
    return 0;
}
)";
// Builds the user's project against the tree at prefix and runs it.
void ExpectAUserProjectBuildsAndRuns(const QString& prefix, const QString& work)
{
    QDir().mkpath(work + "/user");
    Write(work + "/user/CMakeLists.txt", userProject);
    Write(work + "/user/user.cpp", userSource);
    // The prefix is the only hint CMake gets: find_package looks below it in
    // lib/cmake/VelquorComponents. Sources and build tree lie apart under work, so nothing is
    // written into the tree being tested.
    const ProgramRun configure = ProgramRun::Run(
        "cmake", {"-S", work + "/user", "-B", work + "/user-build", "-DCMAKE_PREFIX_PATH=" + prefix}, work);
    ASSERT_EQ(configure.exitCode, 0) << Describe(configure);
    const ProgramRun build = ProgramRun::Run("cmake", {"--build", work + "/user-build"}, work);
    ASSERT_EQ(build.exitCode, 0) << Describe(build);
    // Building shows only that the linker found the libraries. Running shows that the loader finds
    // them too, with no library path passed here.
    const ProgramRun user = ProgramRun::Run(work + "/user-build/user", {}, work);
    EXPECT_EQ(user.exitCode, 0) << Describe(user);
    EXPECT_EQ(user.output, "sanitized: local$1$2$2a b.dae\n<FONT COLOR=\"#FF3300\">Error: x</FONT>\nplug-in found\n")
        << Describe(user);
}

// The files below folder, as paths relative to it.
QStringList FilesBelow(const QString& folder)
{
    // QDirIterator promises no order, so callers should ask whether the list contains a file, not
    // compare lists. Hidden files are left out.
    QStringList files;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    return files;
}

// A sanitizer build is for finding faults, not for installing: its libraries need the
// sanitizers' runtimes in every program that links them.
#ifdef VELQUOR_SANITIZED
#define SKIP_IN_A_SANITIZER_BUILD() GTEST_SKIP() << "a sanitizer build is not installed or packaged"
#else
// Expands to a statement that does nothing, so the semicolon after the macro fits both builds.
// GTEST_SKIP returns from the function it stands in, so the macro belongs in the test body, not in
// a helper.
#define SKIP_IN_A_SANITIZER_BUILD() static_cast<void>(0)
#endif
} // namespace

TEST(Install, TreeHoldsTheProgramThePlugInTheCoreAndAPackageThatLinks)
{
    SKIP_IN_A_SANITIZER_BUILD();
    QTemporaryDir work;
    const QString prefix = work.filePath("prefix");
    // The --prefix option overrides the prefix the build was configured with, so the install stays
    // inside the temporary folder.
    const ProgramRun install = ProgramRun::Run("cmake", {"--install", VELQUOR_BINARY_DIR, "--prefix", prefix}, work.path());
    ASSERT_EQ(install.exitCode, 0) << Describe(install);
    for (const char* file : {"bin/velquor-avatar", "bin/velquor-avatar-slurm", "libexec/velquor-avatar-worker", "libexec/velquor-preview",
                             "lib/libHalvaneCore.so", "lib/libHalvaneConsoleWidget.so", "lib/libHalvaneNetwork.so",
                             "lib/halvane/plugins/libVelquorComponents.so",
                             "include/VelquorComponents/framework/diagnostics/LoggingFunctions.h",
                             "include/VelquorComponents/plugin/HalvanePluginMain.h",
                             "lib/cmake/VelquorComponents/VelquorComponentsConfig.cmake"})
        EXPECT_TRUE(QFile::exists(prefix + "/" + file)) << file;
    // The page is unpacked before the comparison, because the compressed bytes also depend on
    // gzip's header and level.
    const ProgramRun manPage = ProgramRun::Run("gzip", {"-dc", prefix + "/share/man/man1/velquor-avatar.1.gz"},
                                               work.path(), 60, QProcessEnvironment::systemEnvironment(), false);
    EXPECT_EQ(manPage.exitCode, 0) << Describe(manPage);
    EXPECT_EQ(manPage.output.toUtf8(), Bytes(VELQUOR_SOURCE_DIR "/app/velquor-avatar.1"));
    ExpectConvertsTheSample(prefix + "/bin/velquor-avatar", work.path());
    ExpectAUserProjectBuildsAndRuns(prefix, work.path());
}

TEST(Install, DebianPackageUnpacksAndConverts)
{
    SKIP_IN_A_SANITIZER_BUILD();
    const QString dpkgDeb = QStandardPaths::findExecutable("dpkg-deb");
    const QString cpack = QStandardPaths::findExecutable("cpack");
    // findExecutable returns an empty string for a tool that is not on the path; the test is then
    // skipped rather than failed.
    if (dpkgDeb.isEmpty() || cpack.isEmpty())
        GTEST_SKIP() << "dpkg-deb or cpack is not installed: the Debian package is not built";
    QTemporaryDir work;
    const ProgramRun package = ProgramRun::Run(
        cpack, {"-G", "DEB", "--config", VELQUOR_BINARY_DIR "/CPackConfig.cmake", "-B", work.filePath("package")}, work.path());
    ASSERT_EQ(package.exitCode, 0) << Describe(package);
    // Sorted by name, "-" comes before "_", so debs[0] is the -dev package and debs[1] the runtime
    // package. The table below relies on this order, and the ASSERT keeps its indexes in range.
    const QStringList debs = QDir(work.filePath("package")).entryList({"*.deb"}, QDir::Files, QDir::Name);
    ASSERT_EQ(debs, QStringList({"velquor-components-dev_0.1.0_amd64.deb", "velquor-components_0.1.0_amd64.deb"}))
        << Describe(package);

    // The runtime package: the program, its helpers, the plug-in and the libraries, with no
    // headers or CMake files; the -dev package: those, and the runtime package of its version.
    struct Expected
    {
        QString deb;
        QString package;
        // Texts that must occur somewhere in the Depends field; other dependencies may stand
        // beside them.
        QStringList depends;
        QStringList files;
    };
    const QStringList headersAndCMake = {
        "usr/include/VelquorComponents/framework/diagnostics/LoggingFunctions.h",
        "usr/include/VelquorComponents/plugin/HalvanePluginMain.h",
        "usr/lib/cmake/VelquorComponents/VelquorComponentsConfig.cmake"};
    const Expected packages[] = {
        {debs[1], "velquor-components",
         {"libqt5core5a", "libqt5xml5", "libogre1.12.10", "libassimp5", "libboost-thread1.74.0"},
         {"usr/bin/velquor-avatar", "usr/bin/velquor-avatar-slurm", "usr/libexec/velquor-avatar-worker", "usr/libexec/velquor-preview",
          "usr/lib/libHalvaneCore.so", "usr/lib/libHalvaneConsoleWidget.so", "usr/lib/libHalvaneNetwork.so",
          "usr/lib/halvane/plugins/libVelquorComponents.so", "usr/share/man/man1/velquor-avatar.1.gz",
          "usr/share/doc/velquor-components/copyright"}},
        {debs[0], "velquor-components-dev",
         {"velquor-components (= 0.1.0)", "qtbase5-dev", "libogre-1.12-dev", "libassimp-dev"},
         headersAndCMake + QStringList({"usr/share/doc/velquor-components-dev/copyright"})},
    };
    for (const Expected& expected : packages)
    {
        SCOPED_TRACE(expected.deb.toStdString());
        const QString deb = work.filePath("package/" + expected.deb);
        const ProgramRun fields = ProgramRun::Run(dpkgDeb, {"--field", deb, "Package", "Depends"}, work.path());
        // The newline ends the name. Without it, "velquor-components" would also match the start
        // of "velquor-components-dev".
        EXPECT_TRUE(fields.output.startsWith("Package: " + expected.package + "\n")) << Describe(fields);
        for (const QString& depend : expected.depends)
            EXPECT_TRUE(fields.output.contains(depend)) << depend.toStdString() << "\n" << Describe(fields);

        // Each package is first unpacked by itself, so a file that landed in the wrong package is
        // not hidden by the other one.
        const QString alone = work.filePath("alone/" + expected.package);
        QDir().mkpath(alone);
        const ProgramRun unpack = ProgramRun::Run(dpkgDeb, {"-x", deb, alone}, work.path());
        ASSERT_EQ(unpack.exitCode, 0) << Describe(unpack);
        const QStringList files = FilesBelow(alone);
        for (const QString& file : expected.files)
            EXPECT_TRUE(files.contains(file)) << file.toStdString();
        EXPECT_EQ(QString(Bytes(alone + "/" + expected.files.last())).section('\n', 0, 0),
                  "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/");
        if (expected.package == "velquor-components")
        {
            for (const QString& file : files)
                EXPECT_FALSE(file.startsWith("usr/include/") || file.startsWith("usr/lib/cmake/")) << file.toStdString();
        }

        // Both packages also go into one shared root, as on a user's system. Option -x only
        // extracts the files: it registers no package and runs no package scripts.
        ASSERT_EQ(ProgramRun::Run(dpkgDeb, {"-x", deb, work.filePath("root")}, work.path()).exitCode, 0);
    }
    ExpectConvertsTheSample(work.filePath("root/usr/bin/velquor-avatar"), work.path());
    // Needs both packages in the root: the headers and CMake files come from the -dev package, the
    // libraries and the plug-in from the runtime package.
    ExpectAUserProjectBuildsAndRuns(work.filePath("root/usr"), work.path());
}
