#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/VirtualKeyCode.hpp"
#include "platform/fake/FakeCapturePermission.hpp"
#include "platform/fake/FakeInputSourceMonitor.hpp"
#include "platform/fake/FakeSecureInputMonitor.hpp"
#include "platform/fake/FakeSessionMonitor.hpp"

namespace tarnwick {
namespace {

TEST(FakeInputSourceMonitor, StartsOnUSAndAnnouncesOnlyRealChanges) {
    FakeInputSourceMonitor monitor;
    const InputSourceInfo us = monitor.current();
    EXPECT_EQ(us.id, "com.apple.keylayout.US");
    ASSERT_TRUE(us.layout);
    EXPECT_EQ(us.layout->translate(VirtualKeyCode::a, 0), "a");
    EXPECT_EQ(us.layout->translate(VirtualKeyCode::digit1, TranslationModifiers::shift), "!");
    EXPECT_FALSE(us.layout->translate(VirtualKeyCode::leftArrow, 0));

    std::vector<std::string> seen;
    auto connection = monitor.changed.connect([&](const InputSourceInfo& info) { seen.push_back(info.id); });
    monitor.select(us);  // the same source: no announcement
    auto german = std::make_shared<FakeKeyboardLayout>();
    german->setDeadKey(VirtualKeyCode::equal, 0, "\u00B4");
    InputSourceInfo de;
    de.id = "com.apple.keylayout.German";
    de.layout = german;
    monitor.select(de);
    EXPECT_EQ(seen, std::vector<std::string>{"com.apple.keylayout.German"});
    EXPECT_TRUE(monitor.current().layout->isDeadKey(VirtualKeyCode::equal, 0));
}

TEST(FakeMonitors, SessionSecureInputAndPermissionAreDrivenByTheTest) {
    FakeSessionMonitor session;
    int sleeps = 0, wakes = 0;
    std::vector<bool> locks;
    auto a = session.willSleep.connect([&] { ++sleeps; });
    auto b = session.didWake.connect([&] { ++wakes; });
    auto c = session.lockChanged.connect([&](bool locked) { locks.push_back(locked); });
    session.sleep();
    session.setLocked(true);
    session.setLocked(true);
    session.wake();
    session.setLocked(false);
    EXPECT_EQ(sleeps, 1);
    EXPECT_EQ(wakes, 1);
    EXPECT_EQ(locks, (std::vector<bool>{true, false}));

    FakeSecureInputMonitor secure;
    int changes = 0;
    auto d = secure.changed.connect([&](const SecureInputState&) { ++changes; });
    secure.set({.sessionLocked = false, .credentialPrompt = true, .passwordField = false});
    EXPECT_TRUE(secure.isActive());
    secure.set({.sessionLocked = false, .credentialPrompt = true, .passwordField = false});
    EXPECT_EQ(changes, 1);

    FakeCapturePermission permission(false);
    EXPECT_FALSE(permission.isTrusted());
    EXPECT_EQ(permission.requestCount(), 0);
    EXPECT_FALSE(permission.unavailableReason().empty());
    permission.setTrusted(true);
    EXPECT_TRUE(permission.isTrusted());
    EXPECT_TRUE(permission.unavailableReason().empty());
}

}  // namespace
}  // namespace tarnwick
