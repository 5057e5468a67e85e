// The X event tap against a keyboard focus that is not where the active window
// is: two windows the window manager does not manage (so it neither moves the
// focus nor names an active window), the focus moved between them and into a
// subwindow, and keys typed with xdotool. A key names the active window's
// program only while the focus is inside the active window. Exits 1 on the
// first wrong key.
#include <xcb/xcb.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <string>

#include "platform/linux/X11KeyEventSource.hpp"

using namespace tarnwick;

namespace {

constexpr std::int32_t activeProgram = 4242;

struct Keys {
    std::mutex mutex;
    std::condition_variable arrived;
    std::deque<std::int32_t> targets;  // of key presses

    void add(const RawInputEvent& event) {
        if (event.type != RawInputEvent::Type::keyDown) return;
        std::lock_guard lock(mutex);
        targets.push_back(event.targetProcessId);
        arrived.notify_all();
    }
    // The target of the next key press, or -1 when none came.
    std::int32_t next() {
        std::unique_lock lock(mutex);
        if (!arrived.wait_for(lock, std::chrono::seconds(10), [this] { return !targets.empty(); })) return -1;
        const std::int32_t target = targets.front();
        targets.pop_front();
        return target;
    }
};

xcb_window_t makeWindow(xcb_connection_t* c, xcb_screen_t* screen, xcb_window_t parent, std::int16_t x) {
    const xcb_window_t window = xcb_generate_id(c);
    const std::uint32_t values[] = {1};  // override-redirect
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, parent, x, 40, 200, 150, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_map_window(c, window);
    return window;
}

void sync(xcb_connection_t* c) { std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); }

void focus(xcb_connection_t* c, xcb_window_t window) {
    xcb_set_input_focus(c, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
    sync(c);
}

}  // namespace

int main() {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::puts("FAIL: no X display");
        return 1;
    }
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t active = makeWindow(c, screen, screen->root, 20);
    const xcb_window_t other = makeWindow(c, screen, screen->root, 300);
    const xcb_window_t inner = makeWindow(c, screen, active, 10);
    focus(c, active);

    Keys keys;
    xcb_window_t named = active;  // what the window manager would name active
    X11KeyEventSource source([] { return activeProgram; }, [&named] { return std::uint64_t{named}; });
    if (!source.start([&keys](const RawInputEvent& event) { keys.add(event); }).started) {
        std::puts("FAIL: the event tap did not start");
        return 1;
    }

    int failures = 0;
    const auto expect = [&](const char* what, bool reachesActive) {
        if (std::system("xdotool key x") != 0) {
            std::printf("FAIL: %s: xdotool failed\n", what);
            ++failures;
            return;
        }
        const std::int32_t target = keys.next();
        const std::int32_t wanted = reachesActive ? activeProgram : 0;
        std::printf("%s %s: target %d\n", target == wanted ? "ok  " : "FAIL", what, target);
        if (target != wanted) ++failures;
    };

    expect("focus in the active window", true);
    focus(c, inner);
    expect("focus in a subwindow of the active window", true);
    focus(c, other);
    expect("focus in another window, the active window unchanged", false);
    focus(c, active);
    expect("focus back in the active window", true);

    // The window manager names a new active window: where the focus is now counts.
    focus(c, other);
    source.watchFocusWindow(active);
    expect("watching a window that does not have the focus", false);
    named = other;
    source.watchFocusWindow(other);
    expect("watching the window that has the focus", true);
    focus(c, active);
    expect("focus moved to a window no longer active", false);
    xcb_set_input_focus(c, XCB_INPUT_FOCUS_NONE, XCB_NONE, XCB_CURRENT_TIME);
    sync(c);
    source.watchFocusWindow(other);
    expect("no focus at all", false);

    source.stop();
    xcb_disconnect(c);
    std::puts(failures == 0 ? "PASS" : "FAIL");
    return failures == 0 ? 0 : 1;
}
