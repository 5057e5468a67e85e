#include "platform/linux/X11KeyEventSource.hpp"

#include <xcb/xinput.h>

#include <cstdlib>

#include "platform/VirtualKeyCode.hpp"
#include "platform/linux/WaylandSession.hpp"
#include "platform/linux/X11KeyCodeTable.hpp"
#include "platform/linux/XcbEventLoop.hpp"

namespace tarnwick {

struct X11KeyEventSource::Capture {
    std::unique_ptr<XcbEventLoop> loop;
    XkbKeyboard keyboard;
    std::uint8_t inputOpcode = 0;
    std::bitset<256> held;  // keys down now: a press of a held key is auto-repeat
    Handler handler;
};

namespace {

// Asks for XInput 2.2 and selects the three raw events on the root window.
bool selectRawEvents(xcb_connection_t* connection, xcb_window_t root, std::uint8_t& opcode, std::string& error) {
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection, &xcb_input_id);
    if (!extension || !extension->present) {
        error = "The X display has no XInput extension";
        return false;
    }
    opcode = extension->major_opcode;
    auto version = xcbReply(xcb_input_xi_query_version_reply(connection, xcb_input_xi_query_version(connection, 2, 2), nullptr));
    if (!version || version->major_version < 2 || (version->major_version == 2 && version->minor_version < 2)) {
        error = "The X display does not offer XInput 2.2";
        return false;
    }
    struct {
        xcb_input_event_mask_t header;
        std::uint32_t mask;
    } selection{{XCB_INPUT_DEVICE_ALL_MASTER, 1},
                XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE |
                    XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS};
    auto cookie = xcb_input_xi_select_events_checked(connection, root, 1, &selection.header);
    if (xcb_generic_error_t* failure = xcb_request_check(connection, cookie)) {
        std::free(failure);
        error = "The X display refused raw input events";
        return false;
    }
    return true;
}

}  // namespace

std::optional<std::string> rawInputUnavailableReason() {
    if (auto wayland = waylandSessionReason()) return wayland;
    std::string error;
    auto loop = XcbEventLoop::connect(nullptr, error);
    if (!loop) return error;
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(loop->connection(), &xcb_input_id);
    if (!extension || !extension->present) return std::string("The X display has no XInput extension");
    auto version = xcbReply(xcb_input_xi_query_version_reply(
        loop->connection(), xcb_input_xi_query_version(loop->connection(), 2, 2), nullptr));
    if (!version || version->major_version < 2 || (version->major_version == 2 && version->minor_version < 2)) {
        return std::string("The X display does not offer XInput 2.2");
    }
    return std::nullopt;
}

X11KeyEventSource::X11KeyEventSource(std::function<std::int32_t()> focusedProcess,
                                     std::function<std::uint64_t()> activeWindow)
    : focusedProcess_(std::move(focusedProcess)), activeWindow_(std::move(activeWindow)) {}

namespace {
void selectFocusChanges(xcb_connection_t* connection, xcb_window_t window) {
    const std::uint32_t mask = XCB_EVENT_MASK_FOCUS_CHANGE;
    xcb_change_window_attributes(connection, window, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection);
}

// Whether the keyboard focus is `window` or inside it; with the focus
// following the pointer, whether the pointer is over it.
bool focusInside(xcb_connection_t* connection, xcb_window_t root, xcb_window_t window) {
    auto focus = xcbReply(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    if (!focus || focus->focus == XCB_NONE) return false;
    constexpr xcb_window_t pointerRoot = 1;  // the focus follows the pointer
    xcb_window_t probe = focus->focus;
    if (probe == pointerRoot) {
        auto pointer = xcbReply(xcb_query_pointer_reply(connection, xcb_query_pointer(connection, root), nullptr));
        if (!pointer || pointer->child == XCB_NONE) return false;
        // The pointer names the top-level (frame) window it is over: look for it among our window's ancestors.
        for (xcb_window_t w = window; w != XCB_NONE && w != root;) {
            if (w == pointer->child) return true;
            auto tree = xcbReply(xcb_query_tree_reply(connection, xcb_query_tree(connection, w), nullptr));
            if (!tree) return false;
            w = tree->parent;
        }
        return false;
    }
    for (int depth = 0; depth < 64 && probe != XCB_NONE && probe != root; ++depth) {
        if (probe == window) return true;
        auto tree = xcbReply(xcb_query_tree_reply(connection, xcb_query_tree(connection, probe), nullptr));
        if (!tree) return false;
        probe = tree->parent;
    }
    return false;
}

}  // namespace

void X11KeyEventSource::watchFocusWindow(std::uint64_t window) {
    if (window == 0 || window > 0xFFFFFFFFu) return;
    std::lock_guard lock(mutex_);
    if (!capture_) return;
    const auto id = static_cast<xcb_window_t>(window);
    xcb_connection_t* connection = capture_->loop->connection();
    // Notices of the new window count from here on; the focus now is asked
    // after selecting them, so no change falls between the two.
    watched_.store(id, std::memory_order_release);
    selectFocusChanges(connection, id);
    focusAway_.store(!focusInside(connection, capture_->loop->root(), id), std::memory_order_release);
    // The keys that came while this thread waited for the replies sit in xcb's queue.
    capture_->loop->nudge();
}

void X11KeyEventSource::setGrabbed(bool grabbed) {
    if (grabbed_.exchange(grabbed, std::memory_order_acq_rel) != grabbed) keyboardGrabChanged.emit(grabbed);
}

X11KeyEventSource::~X11KeyEventSource() { stop(); }

KeyEventSource::StartResult X11KeyEventSource::start(Handler handler) {
    std::lock_guard lock(mutex_);
    if (capture_) return {false, "Capture is already running"};
    if (auto wayland = waylandSessionReason()) return {false, *wayland};
    std::string error;
    auto capture = std::make_unique<Capture>();
    capture->loop = XcbEventLoop::connect(nullptr, error);
    if (!capture->loop) return {false, error};
    xcb_connection_t* connection = capture->loop->connection();
    if (!capture->keyboard.setup(connection, error) ||
        !selectRawEvents(connection, capture->loop->root(), capture->inputOpcode, error)) {
        return {false, error};
    }
    capture->handler = std::move(handler);
    grabbed_.store(false);
    selectFocusChanges(connection, capture->loop->root());
    watched_.store(0, std::memory_order_release);
    focusAway_.store(false, std::memory_order_release);
    if (activeWindow_) {
        const std::uint64_t window = activeWindow_();
        if (window != 0 && window <= 0xFFFFFFFFu) {
            const auto id = static_cast<xcb_window_t>(window);
            watched_.store(id, std::memory_order_release);
            selectFocusChanges(connection, id);
            focusAway_.store(!focusInside(connection, capture->loop->root(), id), std::memory_order_release);
        }
    }
    Capture* raw = capture.get();
    capture->loop->start(
        "Tarnwick.Capture", [this, raw](const xcb_generic_event_t& event, std::uint64_t ticks) { handle(*raw, event, ticks); },
        [raw] {
            RawInputEvent disabled;
            disabled.type = RawInputEvent::Type::sourceDisabled;
            raw->handler(disabled);
        });
    capture_ = std::move(capture);
    return {true, {}};
}

void X11KeyEventSource::stop() {
    std::unique_ptr<Capture> capture;
    {
        std::lock_guard lock(mutex_);
        capture = std::move(capture_);
    }
    if (capture) capture->loop->stop();
}

bool X11KeyEventSource::isRunning() const {
    std::lock_guard lock(mutex_);
    return static_cast<bool>(capture_);
}

void X11KeyEventSource::handle(Capture& capture, const xcb_generic_event_t& event, std::uint64_t ticks) {
    if (capture.keyboard.isXkbEvent(event)) {
        capture.keyboard.handle(event);
        return;
    }
    const std::uint8_t type = event.response_type & 0x7f;
    if (type == XCB_FOCUS_IN || type == XCB_FOCUS_OUT) {
        const auto& focus = reinterpret_cast<const xcb_focus_in_event_t&>(event);
        if (type == XCB_FOCUS_OUT && focus.mode == XCB_NOTIFY_MODE_GRAB) setGrabbed(true);
        // A normal focus change cannot happen while a grab holds the keyboard.
        else if (type == XCB_FOCUS_IN && (focus.mode == XCB_NOTIFY_MODE_UNGRAB || focus.mode == XCB_NOTIFY_MODE_NORMAL))
            setGrabbed(false);
        if (focus.event == watched_.load(std::memory_order_acquire)) {
            // The server sends the active window a notice whenever the focus
            // crosses its edge; a move to one of its own subwindows ("inferior")
            // keeps the focus inside. Grab notices are the grab's, above.
            if (type == XCB_FOCUS_IN && focus.mode != XCB_NOTIFY_MODE_GRAB) {
                focusAway_.store(false, std::memory_order_release);
            } else if (type == XCB_FOCUS_OUT && focus.detail != XCB_NOTIFY_DETAIL_INFERIOR &&
                       (focus.mode == XCB_NOTIFY_MODE_NORMAL || focus.mode == XCB_NOTIFY_MODE_WHILE_GRABBED)) {
                focusAway_.store(true, std::memory_order_release);
            }
        }
        return;
    }
    if ((event.response_type & 0x7f) != XCB_GE_GENERIC) return;
    const auto& generic = reinterpret_cast<const xcb_ge_generic_event_t&>(event);
    if (generic.extension != capture.inputOpcode) return;
    const auto& raw = reinterpret_cast<const xcb_input_raw_key_press_event_t&>(event);

    RawInputEvent out;
    out.timestamp = ticks;
    out.targetProcessId = focusedProcess_ ? focusedProcess_() : 0;
    // The keys go to the client holding the grab, not to the focused program,
    // and with the focus outside the active window, not to the active window's program.
    if (generic.event_type != XCB_INPUT_RAW_BUTTON_PRESS &&
        (grabbed_.load(std::memory_order_acquire) || focusAway_.load(std::memory_order_acquire)))
        out.targetProcessId = 0;
    switch (generic.event_type) {
    case XCB_INPUT_RAW_BUTTON_PRESS:
        if (raw.detail >= 4 && raw.detail <= 7) return;  // the scroll wheel is not a click
        out.type = RawInputEvent::Type::mouseDown;
        out.flags = capture.keyboard.flags();
        break;
    case XCB_INPUT_RAW_KEY_PRESS:
    case XCB_INPUT_RAW_KEY_RELEASE: {
        const bool press = generic.event_type == XCB_INPUT_RAW_KEY_PRESS;
        const xkb_keycode_t key = raw.detail;
        out.nativeKeyCode = key;
        out.keyCode = X11KeyCodeTable::keyCodeForXKeyCode(key);
        out.flags = capture.keyboard.flags();
        if (X11KeyCodeTable::isNumericPadKey(out.keyCode)) out.flags |= EventFlags::numericPad;
        const bool wasHeld = key < capture.held.size() && capture.held.test(key);
        if (key < capture.held.size()) capture.held.set(key, press);
        if (capture.keyboard.isModifierKey(key)) {
            out.type = RawInputEvent::Type::flagsChanged;
            break;
        }
        out.type = press ? RawInputEvent::Type::keyDown : RawInputEvent::Type::keyUp;
        out.isAutorepeat = press && wasHeld;
        out.text = limitUtf16Units(press ? capture.keyboard.pressText(key) : capture.keyboard.plainText(key), 4);
        break;
    }
    default:
        return;
    }
    capture.handler(out);
}

}  // namespace tarnwick
