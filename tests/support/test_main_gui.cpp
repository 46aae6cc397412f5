// Test entry for widget tests: a QApplication (CTest runs them on the offscreen platform).
#include "tests/support/small_disk.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    testsupport::PrepareSmallDisk(); // before any thread starts
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // a test closes windows without ending the application's loops for the tests after it
    QApplication::setQuitOnLastWindowClosed(false);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
