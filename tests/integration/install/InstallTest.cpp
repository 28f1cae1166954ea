// The installed tree and the Debian package: made from this build as a user makes them, then
// used from where they lie, without the build tree.
#include "tests/integration/program/ProgramRunner.h"
#include "tests/support/TestWebServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace
{
// Taken from the source tree, so that only the program and its libraries come from the installed
// tree.
const QString sampleModel = QStringLiteral(VELQUOR_SOURCE_DIR "/samples/sample-avatar.dae");

// Runs the installed program on the sample, with no hint where its plug-in lies: from its
// file, and from a web server (which needs the network library beside the core).
void ExpectConvertsTheSample(const QString& program, const QString& work)
{
    // Serves the sample's whole folder, because the texture beside the model is fetched as well.
    TestWebServer server(QFileInfo(sampleModel).path());
    ASSERT_EQ(server.Error(), QString());
    for (const QString& model : {sampleModel, server.Url("sample-avatar.dae")})
    {
        SCOPED_TRACE(model.toStdString());
        // The bool prints as 0 or 1: out-0 for the file and out-1 for the web address. With a
        // folder each, the second run cannot pass on files the first one left.
        const QString out = work + "/out-" + QString::number(model.startsWith("http"));
        const ProgramRun run = ProgramRun::Run(program, {"--quiet", "--cache", work + "/cache", "--out", out, model}, work);
        // A failed ASSERT leaves only this function, which must return void for that; the calling
        // test carries on.
        ASSERT_EQ(run.exitCode, 0) << Describe(run);
        // The whole listing is compared, so an unexpected file fails too. The skin comes first
        // because "-" sorts before ".".
        EXPECT_EQ(QDir(out).entryList(QDir::Files, QDir::Name),
                  QStringList({"sample-avatar-skin.png", "sample-avatar.json", "sample-avatar.material",
                               "sample-avatar.mesh", "sample-avatar.skeleton"}));
    }
    // Checked after both runs: the one from the file must have requested nothing, and the one from
    // the web the model and then its texture, once each.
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

// Calls into the core and into the console window's library, so that both must link and load, then
// looks for the plug-in at the path its project passes as PLUGIN. The first test compares the
// three lines it prints.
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
// A sanitizer build is for finding faults, not for installing: its libraries need the
// sanitizers' runtimes in every program that links them.
#ifdef VELQUOR_SANITIZED
#define SKIP_IN_A_SANITIZER_BUILD() GTEST_SKIP() << "a sanitizer build is not installed or packaged"
#else
// An expression without effect, so that the semicolon after the macro completes a statement. The
// other form returns from the function it stands in, so the macro belongs directly in a test's
// body.
#define SKIP_IN_A_SANITIZER_BUILD() static_cast<void>(0)
#endif
} // namespace

// Installs the build under a temporary prefix, looks for the main files, converts the sample, then
// configures, builds and runs a separate project against the installed package. The install,
// configure and build steps are asserted because the steps after them need their results.
TEST(Install, TreeHoldsTheProgramThePlugInTheCoreAndAPackageThatLinks)
{
    SKIP_IN_A_SANITIZER_BUILD();
    QTemporaryDir work;
    const QString prefix = work.filePath("prefix");
    // This copies what is already built and compiles nothing, so the build has to be complete
    // before the test runs.
    const ProgramRun install = ProgramRun::Run("cmake", {"--install", VELQUOR_BINARY_DIR, "--prefix", prefix}, work.path());
    ASSERT_EQ(install.exitCode, 0) << Describe(install);
    // EXPECT and not ASSERT, so one run names each missing file.
    for (const char* file : {"bin/velquor-avatar", "libexec/velquor-avatar-worker", "libexec/velquor-preview",
                             "lib/libHalvaneCore.so", "lib/libHalvaneConsoleWidget.so", "lib/libHalvaneNetwork.so",
                             "lib/halvane/plugins/libVelquorComponents.so",
                             "include/VelquorComponents/framework/diagnostics/LoggingFunctions.h",
                             "include/VelquorComponents/plugin/HalvanePluginMain.h",
                             "lib/cmake/VelquorComponents/VelquorComponentsConfig.cmake", "share/man/man1/velquor-avatar.1"})
        EXPECT_TRUE(QFile::exists(prefix + "/" + file)) << file;
    ExpectConvertsTheSample(prefix + "/bin/velquor-avatar", work.path());

    QDir().mkpath(work.filePath("user"));
    Write(work.filePath("user/CMakeLists.txt"), userProject);
    Write(work.filePath("user/user.cpp"), userSource);
    // The prefix path leads find_package to lib/cmake/VelquorComponents below the prefix.
    const ProgramRun configure = ProgramRun::Run(
        "cmake", {"-S", work.filePath("user"), "-B", work.filePath("user-build"), "-DCMAKE_PREFIX_PATH=" + prefix}, work.path());
    ASSERT_EQ(configure.exitCode, 0) << Describe(configure);
    const ProgramRun build = ProgramRun::Run("cmake", {"--build", work.filePath("user-build")}, work.path());
    ASSERT_EQ(build.exitCode, 0) << Describe(build);
    // No library path is passed: CMake records the folders of the linked libraries in a program it
    // builds, and this one is run from its build folder.
    const ProgramRun user = ProgramRun::Run(work.filePath("user-build/user"), {}, work.path());
    EXPECT_EQ(user.exitCode, 0) << Describe(user);
    // In the first line the colon has become $1 and each slash $2, while the space is kept.
    EXPECT_EQ(user.output, "sanitized: local$1$2$2a b.dae\n<FONT COLOR=\"#FF3300\">Error: x</FONT>\nplug-in found\n")
        << Describe(user);
}

// Makes the package, reads the dependencies it declares, then unpacks it into a folder and
// converts the sample from there.
TEST(Install, DebianPackageUnpacksAndConverts)
{
    SKIP_IN_A_SANITIZER_BUILD();
    const QString dpkgDeb = QStandardPaths::findExecutable("dpkg-deb");
    const QString cpack = QStandardPaths::findExecutable("cpack");
    if (dpkgDeb.isEmpty() || cpack.isEmpty())
        GTEST_SKIP() << "dpkg-deb or cpack is not installed: the Debian package is not built";
    QTemporaryDir work;
    // The folder given with -B keeps the package out of the build tree and makes sure that the
    // search below finds just what this run made.
    const ProgramRun package = ProgramRun::Run(
        cpack, {"-G", "DEB", "--config", VELQUOR_BINARY_DIR "/CPackConfig.cmake", "-B", work.filePath("package")}, work.path());
    ASSERT_EQ(package.exitCode, 0) << Describe(package);
    const QStringList debs = QDir(work.filePath("package")).entryList({"*.deb"}, QDir::Files);
    // Must hold before first() is used, which needs a list that is not empty; a second package
    // would leave open which one is tested.
    ASSERT_EQ(debs.size(), 1) << Describe(package);
    const QString deb = work.filePath("package/" + debs.first());

    // The names are looked for as parts of the field's text, so version conditions beside them
    // make no difference.
    const ProgramRun depends = ProgramRun::Run(dpkgDeb, {"--field", deb, "Depends"}, work.path());
    for (const char* runtime : {"libqt5core5a", "libqt5xml5", "libogre1.12.10", "libassimp5", "libboost-thread1.74.0"})
        EXPECT_TRUE(depends.output.contains(runtime)) << runtime << "\n" << Describe(depends);

    // Extracting needs no root rights, checks no dependencies and runs no package scripts. The
    // files land below root/, so the program has to work from a place other than /usr.
    const ProgramRun unpack = ProgramRun::Run(dpkgDeb, {"-x", deb, work.filePath("root")}, work.path());
    ASSERT_EQ(unpack.exitCode, 0) << Describe(unpack);
    ExpectConvertsTheSample(work.filePath("root/usr/bin/velquor-avatar"), work.path());
}
