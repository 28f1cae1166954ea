// Test main: every test program runs inside a Qt application (offscreen, so widgets and
// event-loop tests need no display), with its own asset cache directory that is removed at exit.
#include <QApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir assetCache;
    if (qEnvironmentVariableIsEmpty("VELQUOR_ASSET_CACHE"))
        qputenv("VELQUOR_ASSET_CACHE", assetCache.path().toUtf8());
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
