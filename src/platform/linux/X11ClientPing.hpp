#pragma once

#include <xcb/xcb.h>

#include <cstdint>

namespace tarnwick {

// A barrier with the program of the active window: sends it the window
// manager's ping (_NET_WM_PING) and waits for the answer, twice. A program
// reads its X events in order, so once a ping is answered it has read every
// key sent to it before. Its widgets may not have them yet: a toolkit answers
// a ping while the keys read with it wait in its own queue (a second ping that
// arrives meanwhile can join the same batch), and an accessibility bridge
// holds keys until the registry answers it. The caller settles that before
// asking the program where its focus is. Its own display connection; one
// thread at a time.
class X11ClientPing {
public:
    X11ClientPing();
    ~X11ClientPing();
    X11ClientPing(const X11ClientPing&) = delete;
    X11ClientPing& operator=(const X11ClientPing&) = delete;

    enum class Result {
        answered,     // the program has read its earlier input
        unsupported,  // no display, no active window, or a program that does not answer pings
        timedOut,     // busy: no answer within the time
    };
    Result pingActiveWindow(int timeoutMs);

private:
    Result ping(xcb_window_t window, int timeoutMs);
    xcb_window_t activeWindow();
    bool supportsPing(xcb_window_t window);

    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = 0;
    xcb_atom_t protocols_ = 0, ping_ = 0, active_ = 0;
    std::uint32_t token_ = 0x7A000000;  // ours, apart from the window manager's time stamps
};

}  // namespace tarnwick
