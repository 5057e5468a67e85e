#include <gtest/gtest.h>

#include <vector>

#include "platform/fake/FakeAccessibilityMonitor.hpp"
#include "platform/fake/FakeKeyEventSource.hpp"
#include "platform/fake/FakeActiveWindowMonitor.hpp"
#include "platform/fake/FakeSessionMonitor.hpp"
#include "platform/linux/DesktopSecureInputMonitor.hpp"

namespace tarnwick {
namespace {

struct SecureInputFixture : ::testing::Test {
    FakeSessionMonitor session;
    FakeActiveWindowMonitor windows;
    FakeAccessibilityMonitor accessibility;
    DesktopSecureInputMonitor monitor{session, windows, accessibility};
    std::vector<SecureInputState> announced;
    ScopedConnection connection = monitor.changed.connect([this](const SecureInputState& s) { announced.push_back(s); });

    static ActiveWindow window(std::int32_t pid, std::string instance = "editor", bool prompt = false) {
        ActiveWindow w;
        w.windowId = 7;
        w.processId = pid;
        w.windowInstance = std::move(instance);
        w.applicationId = w.windowInstance;
        w.isCredentialPrompt = prompt;
        return w;
    }
};

TEST_F(SecureInputFixture, EachSourceMakesInputSecureOnItsOwn) {
    windows.activate(window(100));
    EXPECT_FALSE(monitor.isActive());

    session.setLocked(true);
    EXPECT_TRUE(monitor.state().sessionLocked);
    session.setLocked(false);

    windows.activate(window(200, "pinentry-gtk-2", true));
    EXPECT_TRUE(monitor.state().credentialPrompt);
    windows.activate(window(100));

    accessibility.focus(FakeAccessibilityMonitor::element(100, "password text"));
    EXPECT_TRUE(monitor.state().passwordField);
    accessibility.focus(FakeAccessibilityMonitor::element(100, "text"));
    EXPECT_FALSE(monitor.isActive());

    // Another client's keyboard grab (a locker, a prompter), as the key source reports it.
    monitor.setKeyboardGrabbed(true);
    EXPECT_TRUE(monitor.state().keyboardGrab);
    EXPECT_TRUE(monitor.isActive());
    monitor.setKeyboardGrabbed(false);
    EXPECT_FALSE(monitor.isActive());

    ASSERT_EQ(announced.size(), 8u);
    EXPECT_TRUE(announced[0].sessionLocked);
    EXPECT_FALSE(announced[1].active());
    EXPECT_TRUE(announced[2].credentialPrompt);
    EXPECT_TRUE(announced[4].passwordField);
    EXPECT_FALSE(announced[5].active());
    EXPECT_TRUE(announced[6].keyboardGrab);
    EXPECT_FALSE(announced[7].active());
}

TEST_F(SecureInputFixture, APasswordFieldOfABackgroundProgramDoesNotCount) {
    windows.activate(window(100));
    accessibility.focus(FakeAccessibilityMonitor::element(300, "password text"));
    EXPECT_FALSE(monitor.state().passwordField);
    // The program behind the field comes to the front.
    windows.activate(window(300));
    EXPECT_TRUE(monitor.state().passwordField);
}

TEST_F(SecureInputFixture, AFieldStillBeingReadIsNotAPasswordFieldYet) {
    windows.activate(window(100));
    accessibility.focusPending(100);
    EXPECT_FALSE(monitor.state().passwordField);
    EXPECT_EQ(accessibility.focusedElement().state, FocusedElement::State::resolving);
}

TEST(FakeKeyEventSource, DeliversOnlyWhileRunningAndReportsDisconnection) {
    FakeKeyEventSource source;
    std::vector<RawInputEvent::Type> seen;
    RawInputEvent key;
    EXPECT_FALSE(source.deliver(key));
    ASSERT_TRUE(source.start([&](const RawInputEvent& e) { seen.push_back(e.type); }).started);
    EXPECT_FALSE(source.start([](const RawInputEvent&) {}).started);
    EXPECT_TRUE(source.deliver(key));
    source.disconnect();
    EXPECT_FALSE(source.isRunning());
    EXPECT_EQ(seen, (std::vector{RawInputEvent::Type::keyDown, RawInputEvent::Type::sourceDisabled}));
    source.failStarts("no display");
    EXPECT_EQ(source.start([](const RawInputEvent&) {}).reason, "no display");
}

}  // namespace
}  // namespace tarnwick
