#include "platform/linux/X11ClientPing.hpp"

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "platform/linux/XcbEventLoop.hpp"

namespace tarnwick {
namespace {

xcb_atom_t internAtom(xcb_connection_t* connection, const char* name) {
    auto reply = xcbReply(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

}  // namespace

X11ClientPing::X11ClientPing() {
    connection_ = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection_)) {
        xcb_disconnect(connection_);
        connection_ = nullptr;
        return;
    }
    root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    protocols_ = internAtom(connection_, "WM_PROTOCOLS");
    ping_ = internAtom(connection_, "_NET_WM_PING");
    active_ = internAtom(connection_, "_NET_ACTIVE_WINDOW");
    // Answers to pings are sent to the root window, for its structure or its
    // substructure listeners depending on the toolkit.
    const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection_);
}

X11ClientPing::~X11ClientPing() {
    if (connection_) xcb_disconnect(connection_);
}

xcb_window_t X11ClientPing::activeWindow() {
    auto reply = xcbReply(xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, root_, active_, XCB_ATOM_WINDOW, 0, 1), nullptr));
    if (!reply || xcb_get_property_value_length(reply.get()) < 4) return 0;
    return *static_cast<xcb_window_t*>(xcb_get_property_value(reply.get()));
}

bool X11ClientPing::supportsPing(xcb_window_t window) {
    auto reply = xcbReply(xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, window, protocols_, XCB_ATOM_ATOM, 0, 32), nullptr));
    if (!reply) return false;
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
    const int count = xcb_get_property_value_length(reply.get()) / 4;
    for (int i = 0; i < count; ++i)
        if (atoms[i] == ping_) return true;
    return false;
}

X11ClientPing::Result X11ClientPing::pingActiveWindow(int timeoutMs) {
    if (!connection_ || xcb_connection_has_error(connection_)) return Result::unsupported;
    const xcb_window_t window = activeWindow();
    if (window == 0 || !supportsPing(window)) return Result::unsupported;
    const auto started = std::chrono::steady_clock::now();
    const Result first = ping(window, timeoutMs);
    if (first != Result::answered) return first;
    const auto spent =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
    return ping(window, std::max(1, timeoutMs - static_cast<int>(spent)));
}

X11ClientPing::Result X11ClientPing::ping(xcb_window_t window, int timeoutMs) {
    // Drop what earlier pings left behind.
    while (xcb_generic_event_t* stale = xcb_poll_for_event(connection_)) std::free(stale);

    const std::uint32_t token = ++token_;
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = protocols_;
    message.data.data32[0] = ping_;
    message.data.data32[1] = token;
    message.data.data32[2] = window;
    xcb_send_event(connection_, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
    xcb_flush(connection_);

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
            bool answered = false;
            if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
                const auto* reply = reinterpret_cast<const xcb_client_message_event_t*>(event);
                answered = reply->type == protocols_ && reply->data.data32[0] == ping_ && reply->data.data32[1] == token;
            }
            std::free(event);
            if (answered) return Result::answered;
        }
        if (xcb_connection_has_error(connection_)) return Result::unsupported;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) return Result::timedOut;
        pollfd descriptor{xcb_get_file_descriptor(connection_), POLLIN, 0};
        ::poll(&descriptor, 1, static_cast<int>(left));
    }
}

}  // namespace tarnwick
