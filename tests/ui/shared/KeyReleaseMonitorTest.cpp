// The key-release monitor of the keypress sounds on Qt's offscreen platform.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QVBoxLayout>
#include <QWidget>
#include <QtTest/QTest>

#include <string>
#include <vector>

#include "ui/shared/QtKeyReleaseMonitor.hpp"

namespace tarnwick {
namespace {

// Counts the releases that reach a widget, to show the monitor takes none.
class ReleaseCounter final : public QObject {
public:
    int releases = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        releases += event->type() == QEvent::KeyRelease;
        return false;
    }
};

void release(QWidget* target, Qt::Key key, const QString& text, bool autoRepeat = false) {
    QKeyEvent event(QEvent::KeyRelease, key, Qt::NoModifier, text, autoRepeat);
    QApplication::sendEvent(target, &event);
}

TEST(QtKeyReleaseMonitor, PassesEachReleaseOnceAndLeavesItToTheWidget) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* field = new QWidget;  // ignores keys, so a desktop release travels on to its window
    layout->addWidget(field);
    ReleaseCounter counter;
    field->installEventFilter(&counter);
    ReleaseCounter windowCounter;
    window.installEventFilter(&windowCounter);

    QtKeyReleaseMonitor monitor;
    std::vector<std::string> heard;
    monitor.install([&heard](const std::string& text) { heard.push_back(text); });

    QTest::keyRelease(field, 'a');  // as from the desktop
    release(field, Qt::Key_Return, "\r");
    release(field, Qt::Key_A, "a", true);  // auto-repeat
    release(field, Qt::Key_Shift, "");     // no text
    release(field, Qt::Key_E, QString::fromUtf8("é"));
    EXPECT_EQ(heard, (std::vector<std::string>{"a", "\r", "é"}));
    EXPECT_EQ(counter.releases, 5);
    EXPECT_EQ(windowCounter.releases, 5) << "each release travelled on to the window, and was heard once";

    monitor.remove();
    release(field, Qt::Key_B, "b");
    EXPECT_EQ(heard.size(), 3u);
    EXPECT_EQ(counter.releases, 6);
}

}  // namespace
}  // namespace tarnwick
