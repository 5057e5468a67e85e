// The Wayland platform layer's own decisions, without a bus: how a toolkit's
// key event becomes a key event of capture, which window a focus reading
// stands for, and which layout the desktop is configured with.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/VirtualKeyCode.hpp"
#include "platform/linux/AtspiActiveWindowMonitor.hpp"
#include "platform/linux/AtspiKeyEventSource.hpp"
#include "platform/linux/DesktopLayoutInputSourceMonitor.hpp"

namespace tarnwick {
namespace {

namespace K = VirtualKeyCode;
using T = RawInputEvent::Type;

struct KeyCase {
    const char* name;
    AtspiKeyEventSource::ToolkitKey key;
    bool wasHeld;
    T type;
    std::uint16_t keyCode;
    std::string text;
    std::uint64_t flags;
    bool repeat;
};

TEST(AtspiKeyTranslation, ToolkitKeysBecomeTheKeysCaptureReadsAsOnX11) {
    const std::vector<KeyCase> cases = {
        // type, keysym, XKB key code (evdev + 8), X11 modifier mask
        {"a letter", {0, 'a', 38, 0}, false, T::keyDown, K::a, "a", 0, false},
        {"its release", {1, 'a', 38, 0}, true, T::keyUp, K::a, "a", 0, false},
        {"shifted", {0, 'A', 38, 1}, false, T::keyDown, K::a, "A", EventFlags::shift, false},
        {"held: the toolkit's repeat", {0, 'a', 38, 0}, true, T::keyDown, K::a, "a", 0, true},
        {"caps lock", {0, 'A', 38, 2}, false, T::keyDown, K::a, "A", EventFlags::capsLock, false},
        {"a chord", {0, 'c', 54, 4}, false, T::keyDown, K::c, "c", EventFlags::control, false},
        {"Alt and Super are the shortcut class", {0, 'x', 53, 8 | 64}, false, T::keyDown, K::x, "x",
         EventFlags::command, false},
        {"AltGr types", {0, 0x20ac /* EuroSign */, 26, 128}, false, T::keyDown, K::e, "€", EventFlags::option, false},
        {"Return", {0, 0xff0d, 36, 0}, false, T::keyDown, K::returnKey, "\r", 0, false},
        {"a keypad digit", {0, 0xffb1, 87, 16}, false, T::keyDown, K::keypad1, "1", EventFlags::numericPad, false},
        {"a dead key types nothing", {0, 0xfe51 /* dead_acute */, 48, 0}, false, T::keyDown, K::quote, "", 0, false},
        {"a modifier", {0, 0xffe1 /* Shift_L */, 50, 0}, false, T::flagsChanged, K::shift, "", 0, false},
        {"a key without an engine code", {0, 0x1008ff13 /* AudioRaiseVolume */, 123, 0}, false, T::keyDown,
         K::volumeUp, "", 0, false},
        // A virtual keyboard numbers its keys as it likes: the keysym tells
        // a Tab or an erase, and a letter on such a key's place has none.
        {"a Tab on a letter's place", {0, 0xff09, 38, 0}, false, T::keyDown, K::tab, "\t", 0, false},
        {"an erase on a letter's place", {0, 0xff08, 39, 0}, false, T::keyDown, K::backspace, "\b", 0, false},
        {"a letter on the Tab's place", {0, 'f', 23, 0}, false, T::keyDown, K::unmapped, "f", 0, false},
    };
    for (const auto& c : cases) {
        const RawInputEvent out = AtspiKeyEventSource::translate(c.key, c.wasHeld);
        EXPECT_EQ(out.type, c.type) << c.name;
        EXPECT_EQ(out.keyCode, c.keyCode) << c.name;
        EXPECT_EQ(out.nativeKeyCode, c.key.keyCode) << c.name;
        EXPECT_EQ(out.text, c.text) << c.name;
        EXPECT_EQ(out.flags, c.flags) << c.name;
        EXPECT_EQ(out.isAutorepeat, c.repeat) << c.name;
    }
}

FocusedElement readingOf(std::int32_t pid, std::string application, std::string toolkit, std::string version) {
    FocusedElement focus;
    focus.state = FocusedElement::State::resolved;
    focus.processId = pid;
    focus.role = "text";
    focus.sender = ":1.42";
    focus.windowPath = "/org/a11y/atspi/accessible/3";
    focus.windowName = "Mozilla Firefox";
    focus.applicationName = std::move(application);
    focus.toolkitName = std::move(toolkit);
    focus.toolkitVersion = std::move(version);
    return focus;
}

TEST(AtspiActiveWindow, TheFocusedProgramIsTheActiveWindowAndSaysWhetherItsKeysAreSeen) {
    const ActiveWindow firefox = AtspiActiveWindowMonitor::windowFor(readingOf(4242, "Firefox", "Gecko", "128.0"));
    EXPECT_EQ(firefox.applicationId, "org.mozilla.firefox");  // through the same table as on X11
    EXPECT_EQ(firefox.processId, 4242);
    EXPECT_NE(firefox.windowId, 0u);
    EXPECT_EQ(firefox.title, "Mozilla Firefox");
    EXPECT_FALSE(firefox.keysNotVisible);
    // Another window of the same program is another window.
    auto second = readingOf(4242, "Firefox", "Gecko", "128.0");
    second.windowPath = "/org/a11y/atspi/accessible/9";
    EXPECT_NE(AtspiActiveWindowMonitor::windowFor(second).windowId, firefox.windowId);

    EXPECT_FALSE(AtspiActiveWindowMonitor::windowFor(readingOf(7, "gedit", "gtk", "3.24.38")).keysNotVisible);
    EXPECT_FALSE(AtspiActiveWindowMonitor::windowFor(readingOf(7, "kate", "Qt", "6.4.2")).keysNotVisible);
    EXPECT_TRUE(AtspiActiveWindowMonitor::windowFor(readingOf(7, "gnome-text-editor", "GTK", "4.8.3")).keysNotVisible);
    // Chromium and the Electron programs on the bus: their keys never reach it.
    EXPECT_TRUE(AtspiActiveWindowMonitor::windowFor(readingOf(7, "Google Chrome", "Chromium", "120.0")).keysNotVisible);
    EXPECT_TRUE(AtspiActiveWindowMonitor::windowFor(readingOf(7, "Code", "Chromium", "118.0")).keysNotVisible);

    // No program on the bus holds the focus: one without a bridge has it.
    const ActiveWindow none = AtspiActiveWindowMonitor::windowFor(FocusedElement{});
    EXPECT_EQ(none.windowId, 0u);
    EXPECT_EQ(none.processId, 0);
    EXPECT_TRUE(none.keysNotVisible);

    const ActiveWindow own = AtspiActiveWindowMonitor::windowFor(readingOf(getpid(), "tarnwick", "Qt", "6.4.2"));
    EXPECT_TRUE(own.isOwnWindow);
    EXPECT_EQ(own.applicationId, "com.tarnwick.app");

    EXPECT_TRUE(AtspiActiveWindowMonitor::windowFor(readingOf(9, "pinentry-gnome3", "gtk", "3.24")).isCredentialPrompt);
}

TEST(DesktopLayout, TheConfiguredLayoutIsReadFromEachDesktopsSettings) {
    using Names = DesktopLayoutInputSourceMonitor::Names;
    EXPECT_EQ(DesktopLayoutInputSourceMonitor::fromGnomeSource("xkb", "de+nodeadkeys"), (Names{"", "de", "nodeadkeys"}));
    EXPECT_EQ(DesktopLayoutInputSourceMonitor::fromGnomeSource("xkb", "fr"), (Names{"", "fr", ""}));
    EXPECT_FALSE(DesktopLayoutInputSourceMonitor::fromGnomeSource("ibus", "anthy"));  // an input method, no layout

    EXPECT_EQ(DesktopLayoutInputSourceMonitor::fromKxkbrc("[$Version]\nupdate_info=kxkb.upd\n\n[Layout]\n"
                                                          "DisplayNames=,\nLayoutList=de,us\nModel=pc105\n"
                                                          "Use=true\nVariantList=nodeadkeys,\n"),
              (Names{"pc105", "de", "nodeadkeys"}));
    EXPECT_FALSE(DesktopLayoutInputSourceMonitor::fromKxkbrc("[Layout]\nUse=false\n"));
    EXPECT_FALSE(DesktopLayoutInputSourceMonitor::fromKxkbrc("[Other]\nLayoutList=de\n"));

    EXPECT_EQ(DesktopLayoutInputSourceMonitor::fromKeyboardDefaults("# KEYBOARD CONFIGURATION FILE\nXKBMODEL=\"pc105\"\n"
                                                                    "XKBLAYOUT=\"fr,us\"\nXKBVARIANT=\"\"\n"
                                                                    "XKBOPTIONS=\"\"\n"),
              (Names{"pc105", "fr", ""}));
    EXPECT_FALSE(DesktopLayoutInputSourceMonitor::fromKeyboardDefaults("XKBMODEL=pc105\n"));

    // The drawing gets the layout itself: the German layout has z where US has y.
    const InputSourceInfo german = DesktopLayoutInputSourceMonitor::infoFor({"pc105", "de", "nodeadkeys"});
    EXPECT_TRUE(german.isMapped);
    EXPECT_TRUE(german.isISO);
    EXPECT_EQ(german.desktopLayout, "de");
    ASSERT_TRUE(german.layout);
    EXPECT_EQ(german.layout->translate(K::y, 0), "z");
    EXPECT_FALSE(DesktopLayoutInputSourceMonitor::infoFor({"pc104", "xx", ""}).isMapped);
}

}  // namespace
}  // namespace tarnwick
