#include "ui/menu_bar/TaskbarPresence.hpp"

#include <QEvent>
#include <QGuiApplication>
#include <QTimer>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace tarnwick {

namespace {

xcb_atom_t internAtom(xcb_connection_t* connection, const char* name) {
    auto* reply = xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    free(reply);
    return atom;
}

}  // namespace

TaskbarPresence::TaskbarPresence(QWidget& window) : QObject(&window), window_(&window) {
    window.installEventFilter(this);
}

void TaskbarPresence::setSkipsTaskbar(bool skip) {
    if (skip == skip_) return;
    skip_ = skip;
    apply();
}

bool TaskbarPresence::eventFilter(QObject* watched, QEvent* event) {
    // The window manager takes the request only once it has mapped the
    // window, which a busy desktop does some time after Show: asked again
    // later (adding the state twice changes nothing).
    if (watched == window_ && event->type() == QEvent::Show && skip_) {
        for (const int delayMs : {0, 250, 1000, 3000}) QTimer::singleShot(delayMs, this, [this] { apply(); });
    }
    return false;
}

void TaskbarPresence::apply() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection() || !window_ || !window_->isVisible()) return;
    xcb_connection_t* connection = x11->connection();
    const xcb_atom_t state = internAtom(connection, "_NET_WM_STATE");
    const xcb_atom_t skipTaskbar = internAtom(connection, "_NET_WM_STATE_SKIP_TASKBAR");
    const xcb_atom_t skipPager = internAtom(connection, "_NET_WM_STATE_SKIP_PAGER");
    if (state == XCB_ATOM_NONE || skipTaskbar == XCB_ATOM_NONE) return;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    if (!screen) return;
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = static_cast<xcb_window_t>(window_->winId());
    message.type = state;
    message.data.data32[0] = skip_ ? 1 : 0;  // add or remove
    message.data.data32[1] = skipTaskbar;
    message.data.data32[2] = skipPager;
    message.data.data32[3] = 1;  // from a normal application
    xcb_send_event(connection, 0, screen->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(connection);
}

}  // namespace tarnwick
