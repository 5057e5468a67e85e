#include <gtest/gtest.h>

#include <QApplication>

#include "shared/ManualMainThreadExecutor.hpp"
#include "ui/shared/AccessiblePopups.hpp"
#include "ui/shared/DesignTokens.hpp"
#include "ui/shared/QtMainThreadExecutor.hpp"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // View tests need no display; listing the tests must not need one either.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    tarnwick::tokens::installApplicationFont();
    tarnwick::AccessiblePopups::install();  // as the program does, before anything reads the accessibility tree
    tarnwick::QtMainThreadExecutor mainThread;
    tarnwick::MainThreadExecutor::install(&mainThread);
    const int status = RUN_ALL_TESTS();
    tarnwick::MainThreadExecutor::install(nullptr);
    return status;
}
