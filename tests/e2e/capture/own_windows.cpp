// The active-window monitor against windows the window manager makes active:
// a window of this process, a dialog another process shows for it (as the
// desktop portal's file chooser does) and one for that dialog, and windows of
// other programs with their own dialogs. Only the first three are ours.
// Exits 1 on the first wrong reading.
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "platform/linux/X11ActiveWindowMonitor.hpp"

using namespace tarnwick;

namespace {

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    auto* reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t value = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(reply);
    return value;
}

struct Desktop {
    xcb_connection_t* c;
    xcb_screen_t* screen;
    xcb_atom_t pid, active;

    // A managed window with the given process (0: none), class and owner.
    xcb_window_t window(std::uint32_t process, const char* windowClass, xcb_window_t transientFor) {
        const xcb_window_t w = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, 40, 40, 240, 120, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          screen->root_visual, 0, nullptr);
        if (process != 0) xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, pid, XCB_ATOM_CARDINAL, 32, 1, &process);
        // WM_CLASS: instance and class, each ending in a zero byte.
        std::string both = std::string(windowClass) + '\0' + windowClass + '\0';
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                            static_cast<std::uint32_t>(both.size()), both.data());
        if (transientFor != 0)
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 32, 1,
                                &transientFor);
        xcb_map_window(c, w);
        xcb_flush(c);
        return w;
    }

    // Asks the window manager to make the window active, as a pager does.
    void activate(xcb_window_t w) {
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = w;
        message.type = active;
        message.data.data32[0] = 2;
        message.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(c, 0, screen->root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&message));
        xcb_flush(c);
    }
};

}  // namespace

int main() {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::puts("FAIL: no X display");
        return 1;
    }
    Desktop desktop{c, xcb_setup_roots_iterator(xcb_get_setup(c)).data, atom(c, "_NET_WM_PID"),
                    atom(c, "_NET_ACTIVE_WINDOW")};
    X11ActiveWindowMonitor monitor;
    if (!monitor.unavailableReason().empty()) {
        std::printf("FAIL: %s\n", monitor.unavailableReason().c_str());
        return 1;
    }
    const auto self = static_cast<std::uint32_t>(getpid());
    const std::uint32_t portal = self + 100000;  // another process, alive or not
    const xcb_window_t main = desktop.window(self, "tarnwick", 0);
    const xcb_window_t chooser = desktop.window(portal, "xdg-desktop-portal-gtk", main);
    const xcb_window_t chooserAlert = desktop.window(portal, "xdg-desktop-portal-gtk", chooser);
    const xcb_window_t editor = desktop.window(1, "gedit", 0);
    const xcb_window_t editorDialog = desktop.window(portal, "xdg-desktop-portal-gtk", editor);
    const xcb_window_t orphan = desktop.window(0, "tarnwick", desktop.screen->root);
    struct Row {
        const char* name;
        xcb_window_t window;
        bool own;
    };
    const Row rows[] = {
        {"our window", main, true},
        {"a stranger's window", editor, false},
        {"a file chooser shown for our window", chooser, true},
        {"a dialog shown for that chooser", chooserAlert, true},
        {"a file chooser shown for a stranger", editorDialog, false},
        {"a window of our class without a process, owned by the root", orphan, false},
    };
    for (const Row& row : rows) {
        ActiveWindow seen;
        for (int attempt = 0; attempt < 100 && seen.windowId != row.window; ++attempt) {
            if (attempt % 10 == 0) desktop.activate(row.window);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            seen = monitor.current();
        }
        if (seen.windowId != row.window) {
            std::printf("FAIL: %s did not become the active window\n", row.name);
            return 1;
        }
        const bool ownId = seen.applicationId == "com.tarnwick.app";
        if (seen.isOwnWindow != row.own || ownId != row.own) {
            std::printf("FAIL: %s read as %s (application %s)\n", row.name, seen.isOwnWindow ? "ours" : "not ours",
                        seen.applicationId.c_str());
            return 1;
        }
        std::printf("%s: %s\n", row.name, row.own ? "ours" : "not ours");
    }
    xcb_disconnect(c);
    std::puts("our windows and the dialogs shown for them are ours; no other window is");
    return 0;
}
