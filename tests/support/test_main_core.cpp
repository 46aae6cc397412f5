// Test entry for logic tests: a QCoreApplication, no widgets.
#include "tests/support/small_disk.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    testsupport::PrepareSmallDisk(); // before any thread starts
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
