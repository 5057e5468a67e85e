#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QMenuBar>
#include <QPixmap>
#include <QTest>
#include <QTimer>
#include <thread>

#include "shared/MainThreadExecutor.hpp"
#include "ui/app/MainWindow.hpp"

using namespace tarnwick;

namespace {

QString screenshotPath(const QString& name) {
    const QString dir = QStringLiteral(TARNWICK_SCREENSHOT_DIR);
    QDir().mkpath(dir);
    return QDir(dir).filePath(name);
}

}  // namespace

TEST(MainWindow, OpensWithItsTitleAndQuitActionAndRendersAScreenshot) {
    MainWindow window;
    window.show();
    QApplication::processEvents();
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Tarnwick"));
    EXPECT_EQ(window.contentArea().size(), QSize(800, 500));

    bool hasQuit = false;
    for (QAction* action : window.menuBar()->actions()) {
        for (QAction* item : action->menu() ? action->menu()->actions() : QList<QAction*>{}) {
            hasQuit = hasQuit || item->shortcut() == QKeySequence(QKeySequence::Quit);
        }
    }
    EXPECT_TRUE(hasQuit);

    const QPixmap shot = window.grab();
    ASSERT_FALSE(shot.isNull());
    EXPECT_TRUE(shot.save(screenshotPath(QStringLiteral("main-window.png"))));
}

TEST(QtMainThreadExecutor, DeliversWorkFromOtherThreadsThroughTheEventLoop) {
    auto& executor = MainThreadExecutor::current();
    EXPECT_TRUE(executor.isMainThread());
    QEventLoop loop;
    bool ranOnMain = false;
    std::thread worker([&] {
        EXPECT_FALSE(executor.isMainThread());
        executor.post([&] {
            ranOnMain = executor.isMainThread();
            loop.quit();
        });
    });
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    loop.exec();
    worker.join();
    EXPECT_TRUE(ranOnMain);
}

// (Ctrl+Q on the onboarding, the menu row hidden, is pressed for real in e2e.app_window.)
TEST(MainWindow, FullWindowScreensHideTheMenuRowAndKeepTheWindowsSize) {
    MainWindow window;
    window.setSurface(MainWindowSurface::dashboard(SidebarTab::overview, false));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const auto laidOut = [&] { return window.contentArea().size() == QSize(800, 500); };
    ASSERT_TRUE(QTest::qWaitFor(laidOut, 10000));
    const QSize dashboard = window.size();
    EXPECT_TRUE(window.menuBar()->isVisible());
    for (const auto kind : {MainWindowSurface::Kind::onboarding, MainWindowSurface::Kind::results,
                            MainWindowSurface::Kind::recovery}) {
        window.setSurface(MainWindowSurface::of(kind));
        // The menu row goes and the strip takes its height once the window is laid out again.
        EXPECT_TRUE(QTest::qWaitFor([&] { return laidOut() && window.size() == dashboard; }, 10000));
        EXPECT_FALSE(window.menuBar()->isVisible());
        EXPECT_EQ(window.size(), dashboard) << "the window keeps its size";
        EXPECT_EQ(window.contentArea().size(), QSize(800, 500));
    }
    EXPECT_TRUE(window.actions().contains(window.findChild<QAction*>(QStringLiteral("quitAction"))));
}
