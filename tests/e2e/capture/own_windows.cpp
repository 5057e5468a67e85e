// The active-window monitor against windows the window manager makes active:
// a window of this process, the desktop portal's file chooser shown for it
// (the portal's real back end, started here), and windows another process
// makes: its own, one that names this process in _NET_WM_PID, a dialog it
// names our window the owner of, and one of our class owned by the root. Only
// the first two are ours. Exits 1 on the first wrong reading.
#include <sys/wait.h>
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
    const auto self = static_cast<std::uint32_t>(getpid());
    const xcb_window_t main = desktop.window(self, "tarnwick", 0);

    // Another program, with an X connection of its own: the windows it makes
    // say what it likes of themselves.
    int ids[2], done[2];
    if (pipe(ids) != 0 || pipe(done) != 0) return 1;
    const pid_t stranger = fork();
    if (stranger == 0) {
        xcb_connection_t* own = xcb_connect(nullptr, nullptr);
        Desktop other{own, xcb_setup_roots_iterator(xcb_get_setup(own)).data, atom(own, "_NET_WM_PID"),
                      atom(own, "_NET_ACTIVE_WINDOW")};
        const xcb_window_t made[] = {other.window(1, "gedit", 0), other.window(self, "tarnwick", 0),
                                     other.window(self, "xdg-desktop-portal-gtk", main),
                                     other.window(0, "tarnwick", other.screen->root)};
        if (write(ids[1], made, sizeof made) != static_cast<ssize_t>(sizeof made)) _exit(1);
        char byte;
        (void)!read(done[0], &byte, 1);
        _exit(0);
    }
    xcb_window_t made[4] = {};
    if (stranger < 0 || read(ids[0], made, sizeof made) != static_cast<ssize_t>(sizeof made)) {
        std::puts("FAIL: the other program made no windows");
        return 1;
    }

    X11ActiveWindowMonitor monitor;
    if (!monitor.unavailableReason().empty()) {
        std::printf("FAIL: %s\n", monitor.unavailableReason().c_str());
        return 1;
    }
    struct Row {
        const char* name;
        xcb_window_t window;
        bool own;
    };
    int failures = 0;
    auto check = [&](const Row& row) {
        ActiveWindow seen;
        for (int attempt = 0; attempt < 100 && seen.windowId != row.window; ++attempt) {
            if (attempt % 10 == 0) desktop.activate(row.window);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            seen = monitor.current();
        }
        if (seen.windowId != row.window) {
            std::printf("FAIL: %s did not become the active window\n", row.name);
            ++failures;
            return;
        }
        const bool ownId = seen.applicationId == "com.tarnwick.app";
        if (seen.isOwnWindow != row.own || ownId != row.own || (!row.own && seen.processId == getpid())) {
            std::printf("FAIL: %s read as %s (application %s, process %d)\n", row.name,
                        seen.isOwnWindow ? "ours" : "not ours", seen.applicationId.c_str(), seen.processId);
            ++failures;
            return;
        }
        std::printf("%s: %s\n", row.name, row.own ? "ours" : "not ours");
    };
    const Row rows[] = {
        {"our window", main, true},
        {"a stranger's window", made[0], false},
        {"a stranger's window that names our process", made[1], false},
        {"a stranger's dialog that names our window its owner", made[2], false},
        {"a stranger's window of our class without a process, owned by the root", made[3], false},
    };
    for (const Row& row : rows) check(row);

    // The portal's back end shows a file chooser for our window.
    char command[2048];
    std::snprintf(command, sizeof command,
                  "/usr/libexec/xdg-desktop-portal-gtk --replace >/dev/null 2>&1 & "
                  "for i in $(seq 50); do gdbus call --session --dest org.freedesktop.impl.portal.desktop.gtk "
                  "--object-path /org/freedesktop/portal/desktop --method org.freedesktop.DBus.Peer.Ping "
                  ">/dev/null 2>&1 && break; sleep 0.1; done; "
                  "timeout 60 gdbus call --session --dest org.freedesktop.impl.portal.desktop.gtk "
                  "--object-path /org/freedesktop/portal/desktop --method org.freedesktop.impl.portal.FileChooser.OpenFile "
                  "/org/freedesktop/portal/desktop/request/1_1/own '' x11:%x 'Open for Tarnwick' {} >/dev/null 2>&1 &",
                  main);
    if (std::system(command) != 0) return 1;
    xcb_window_t chooser = 0;
    for (int attempt = 0; attempt < 200 && chooser == 0; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (FILE* search = popen("xdotool search --onlyvisible --name '^Open for Tarnwick$' 2>/dev/null", "r")) {
            unsigned long id = 0;
            if (std::fscanf(search, "%lu", &id) == 1) chooser = static_cast<xcb_window_t>(id);
            pclose(search);
        }
    }
    if (chooser == 0) {
        std::puts("FAIL: the portal showed no file chooser");
        return 1;
    }

    check({"the portal's file chooser shown for our window", chooser, true});
    (void)!write(done[1], "x", 1);
    waitpid(stranger, nullptr, 0);
    xcb_disconnect(c);
    if (failures > 0) return 1;
    std::puts("our windows and the portal's chooser shown for one are ours; no other window is, whatever it says");
    return 0;
}
