// Test main: every test program runs inside a Qt application (on the minimal platform, so
// widgets and event-loop tests need no display; unlike the offscreen platform of Qt 5.15 it
// frees its screen at exit, so leak checks see only our leaks), with its own asset cache
// directory that is removed at exit.
#include <QApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "minimal");
    QTemporaryDir assetCache;
    if (qEnvironmentVariableIsEmpty("VELQUOR_ASSET_CACHE"))
        qputenv("VELQUOR_ASSET_CACHE", assetCache.path().toUtf8());
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
