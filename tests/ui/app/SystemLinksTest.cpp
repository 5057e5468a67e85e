#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>

#include <string>

#include "ui/app/SystemLinks.hpp"

namespace tarnwick {

TEST(AccessibilityHelp, ShowsWhyCaptureCannotRunAndTheClickSwitchesTheBusOn) {
    bool busOn = false;
    int requests = 0;
    setCapturePermissionHelp({[&] { return busOn ? std::string() : std::string("Accessibility is switched off."); },
                              [&] {
                                  ++requests;
                                  busOn = true;
                              },
                              [] { return std::string("Restart Kate to record typing in it."); }});
    openAccessibilitySettings();
    AccessibilityHelpWindow* window = accessibilityHelpWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(requests, 0) << "opening the help changes nothing on the desktop";
    EXPECT_EQ(window->reasonText(), QStringLiteral("Accessibility is switched off."));
    ASSERT_TRUE(window->turnOnButton()->isEnabled());

    QTest::mouseClick(window->turnOnButton(), Qt::LeftButton);
    EXPECT_EQ(requests, 1);
    EXPECT_FALSE(window->turnOnButton()->isEnabled());
    // The programs to restart follow once they are found, as onboarding says them.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return window->reasonText() == QStringLiteral("Typing can be recorded. Restart Kate to record typing in it.");
    })) << window->reasonText().toStdString();

    openAccessibilitySettings();
    EXPECT_EQ(accessibilityHelpWindow(), window) << "one help window";
    window->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(accessibilityHelpWindow(), nullptr);
    setCapturePermissionHelp({});
}

}  // namespace tarnwick
