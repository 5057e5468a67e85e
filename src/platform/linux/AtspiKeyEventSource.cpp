#include "platform/linux/AtspiKeyEventSource.hpp"

#include <gio/gio.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <bitset>
#include <deque>
#include <future>
#include <map>
#include <optional>
#include <string_view>
#include <thread>
#include <utility>

#include "platform/VirtualKeyCode.hpp"
#include "platform/linux/GDBusCalls.hpp"
#include "platform/linux/X11KeyCodeTable.hpp"
#include "platform/linux/XkbKeyboard.hpp"
#include "shared/ConcurrentQueue.hpp"
#include "shared/MonotonicClock.hpp"

namespace tarnwick {
namespace {

constexpr const char* kControllerPath = "/org/a11y/atspi/registry/deviceeventcontroller";
constexpr const char* kControllerInterface = "org.a11y.atspi.DeviceEventController";
constexpr const char* kListenerXml =
    "<node><interface name='org.a11y.atspi.DeviceEventListener'>"
    "<method name='NotifyEvent'><arg type='(uiuuisb)' direction='in'/><arg type='b' direction='out'/></method>"
    "</interface></node>";
// Both key events (bit 0: press, bit 1: release).
constexpr std::uint32_t kKeyEventTypes = 0x3;
constexpr int kCallTimeoutMs = 2000;
// How far before the last key passed on a stamp may place a key before it is
// taken for another time base.
constexpr std::int64_t kRestampToleranceNs = 1'000'000'000;
// The one key of the registered listener, which no keyboard types: an X key
// code beyond 16 bits, a keysym beyond Unicode's and a text of control
// characters. The registry then never hands it a key, and so never waits
// for its answer.
constexpr std::int32_t kNoKeyCode = 0x7ffe0000;
constexpr std::int32_t kNoKeysym = 0x1ffffffe;
constexpr const char* kNoKeyText = "\x01\x02\x03\x04";

// X11 modifier bits as the toolkits report them.
constexpr std::uint32_t kShiftMask = 1u << 0, kLockMask = 1u << 1, kControlMask = 1u << 2, kMod1Mask = 1u << 3,
                        kMod4Mask = 1u << 6, kMod5Mask = 1u << 7;

// Keys that type nothing but act (move the focus, end or erase a word): their
// keysym says which key acts, whatever key code the keyboard gave it.
struct ActingKey {
    std::uint32_t keysym;
    std::uint16_t keyCode;
};
constexpr ActingKey kActingKeys[] = {
    {XKB_KEY_Tab, VirtualKeyCode::tab},          {XKB_KEY_ISO_Left_Tab, VirtualKeyCode::tab},
    {XKB_KEY_Return, VirtualKeyCode::returnKey}, {XKB_KEY_KP_Enter, VirtualKeyCode::keypadEnter},
    {XKB_KEY_BackSpace, VirtualKeyCode::backspace}, {XKB_KEY_Delete, VirtualKeyCode::forwardDelete},
    {XKB_KEY_Escape, VirtualKeyCode::escape},    {XKB_KEY_space, VirtualKeyCode::space},
    {XKB_KEY_Left, VirtualKeyCode::leftArrow},   {XKB_KEY_Right, VirtualKeyCode::rightArrow},
    {XKB_KEY_Up, VirtualKeyCode::upArrow},       {XKB_KEY_Down, VirtualKeyCode::downArrow},
    {XKB_KEY_Home, VirtualKeyCode::home},        {XKB_KEY_End, VirtualKeyCode::end},
    {XKB_KEY_Page_Up, VirtualKeyCode::pageUp},   {XKB_KEY_Page_Down, VirtualKeyCode::pageDown},
};

std::optional<std::uint16_t> actingKeyCode(std::uint32_t sym) {
    for (const auto& key : kActingKeys)
        if (key.keysym == sym) return key.keyCode;
    return std::nullopt;
}

bool isActingKeyCode(std::uint16_t code) {
    for (const auto& key : kActingKeys)
        if (key.keyCode == code) return true;
    return false;
}

bool isModifierKeysym(std::uint32_t sym) {
    return (sym >= XKB_KEY_Shift_L && sym <= XKB_KEY_Hyper_R) ||
           (sym >= XKB_KEY_ISO_Lock && sym <= XKB_KEY_ISO_Level5_Lock) || sym == XKB_KEY_Mode_switch ||
           sym == XKB_KEY_Num_Lock;
}

}  // namespace

RawInputEvent AtspiKeyEventSource::translate(const ToolkitKey& key, bool wasHeld) {
    RawInputEvent out;
    const bool press = key.type == 0;
    const auto sym = static_cast<std::uint32_t>(key.keysym);
    out.nativeKeyCode = key.keyCode;
    out.keyCode = X11KeyCodeTable::keyCodeForXKeyCode(key.keyCode);
    // A keyboard of the compositor's own making (an on-screen or a virtual
    // keyboard) numbers its keys as it likes: a Tab or an erase is known by
    // its keysym, and a letter on what would be such a key's place has no
    // place of its own.
    if (const auto acting = actingKeyCode(sym)) out.keyCode = *acting;
    else if (isActingKeyCode(out.keyCode)) out.keyCode = VirtualKeyCode::unmapped;
    if (key.modifiers & kShiftMask) out.flags |= EventFlags::shift;
    if (key.modifiers & kLockMask) out.flags |= EventFlags::capsLock;
    if (key.modifiers & kControlMask) out.flags |= EventFlags::control;
    if (key.modifiers & (kMod1Mask | kMod4Mask)) out.flags |= EventFlags::command;
    if (key.modifiers & kMod5Mask) out.flags |= EventFlags::option;
    if (X11KeyCodeTable::isNumericPadKey(out.keyCode)) out.flags |= EventFlags::numericPad;
    if (isModifierKeysym(sym)) {
        out.type = RawInputEvent::Type::flagsChanged;
        return out;
    }
    out.type = press ? RawInputEvent::Type::keyDown : RawInputEvent::Type::keyUp;
    out.isAutorepeat = press && wasHeld;
    // The keysym is the one the layout gave under the modifiers of the event
    // (a dead key types nothing by itself).
    char buffer[16];
    const int length = xkb_keysym_to_utf8(sym, buffer, sizeof buffer);
    if (length > 1) out.text = limitUtf16Units(std::string(buffer, static_cast<std::size_t>(length - 1)), 4);
    return out;
}

struct AtspiKeyEventSource::Listener {
    GMainContext* context = g_main_context_new();
    GMainLoop* loop = g_main_loop_new(context, FALSE);
    GDBusConnection* a11y = nullptr;
    GDBusConnection* monitor = nullptr;  // a bus monitor: it can only listen
    guint object = 0;
    guint filter = 0;
    gulong closedHandler = 0;
    gulong monitorClosedHandler = 0;
    // What the monitor saw, in the order the bus passed it on, for the
    // listener's thread.
    std::mutex seenMutex;
    std::deque<GDBusMessage*> seen;
    bool drainPending = false;
    std::string registry;
    Handler handler;
    std::thread thread;

    // The object that took the keyboard focus last, while it has it.
    std::string focusSender, focusPath;
    std::map<std::string, std::int32_t> processes;  // bus name → process
    std::bitset<256> held;
    // The toolkit's milliseconds mapped onto the monotonic clock.
    bool anchored = false;
    std::int64_t offsetNs = 0;
    std::uint64_t lastTicks = 0;

    ~Listener() {
        if (monitor) {
            if (monitorClosedHandler) g_signal_handler_disconnect(monitor, monitorClosedHandler);
            // Closed first: once it is, its worker passes the filter nothing more.
            g_dbus_connection_close_sync(monitor, nullptr, nullptr);
            if (filter) g_dbus_connection_remove_filter(monitor, filter);
            g_object_unref(monitor);
        }
        if (a11y) {
            if (closedHandler) g_signal_handler_disconnect(a11y, closedHandler);
            if (object) g_dbus_connection_unregister_object(a11y, object);
            g_dbus_connection_close_sync(a11y, nullptr, nullptr);
            g_object_unref(a11y);
        }
        std::lock_guard lock(seenMutex);
        for (GDBusMessage* message : seen) g_object_unref(message);
        g_main_loop_unref(loop);
        g_main_context_unref(context);
    }

    // On the listener's thread, before its loop runs.
    StartResult setUp() {
        std::string reason;
        const std::string sessionAddress = gdbus::busAddress(G_BUS_TYPE_SESSION, reason);
        GDBusConnection* session = sessionAddress.empty() ? nullptr : gdbus::openBus(sessionAddress, reason);
        if (!session) return {false, "The session bus cannot be reached: " + reason};
        gdbus::Variant address = gdbus::call(session, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress",
                                             nullptr, "(s)", kCallTimeoutMs);
        g_dbus_connection_close_sync(session, nullptr, nullptr);
        g_object_unref(session);
        if (!address) return {false, "The accessibility bus does not answer"};
        const gchar* text = nullptr;
        g_variant_get(address.get(), "(&s)", &text);
        const std::string busAddress = text ? text : "";
        a11y = gdbus::openBus(busAddress, reason);
        if (!a11y) return {false, "The accessibility bus cannot be reached: " + reason};
        closedHandler = g_signal_connect(a11y, "closed", G_CALLBACK(&Listener::onClosed), this);

        GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kListenerXml, nullptr);
        static const GDBusInterfaceVTable vtable{&Listener::onCall, nullptr, nullptr, {}};
        object = g_dbus_connection_register_object(a11y, listenerPath, info->interfaces[0], &vtable, this, nullptr,
                                                   nullptr);
        g_dbus_node_info_unref(info);
        if (!object) return {false, "The keystroke listener cannot be registered"};

        // The keys, the focus notices and the programs leaving travel to us
        // on one monitor connection, in the order the bus passes them on,
        // focus notices first: none falls between them and the first key.
        if (auto failed = startMonitor(busAddress)) return {false, *failed};

        // The programs send only the events someone registered for.
        for (const char* event : {"object:state-changed:focused", "Object:StateChanged:Focused", "window:activate",
                                  "Window:Activate", "window:deactivate", "Window:Deactivate"}) {
            gdbus::call(a11y, registry.c_str(), "/org/a11y/atspi/registry", "org.a11y.atspi.Registry", "RegisterEvent",
                        g_variant_new("(s@ass)", event, g_variant_new_strv(nullptr, 0), ""), nullptr, kCallTimeoutMs);
        }

        // A keystroke listener makes the toolkits' bridges report every key to
        // the registry, which is where the monitor sees it. Its one key is
        // none a keyboard types, so the registry never hands it a key to
        // answer: a stalled or stopped Tarnwick never holds up another
        // program's typing. Neither synchronous, preemptive nor global.
        GVariantBuilder keys;
        g_variant_builder_init(&keys, G_VARIANT_TYPE("a(iisi)"));
        g_variant_builder_add(&keys, "(iisi)", kNoKeyCode, kNoKeysym, kNoKeyText, 0);
        gdbus::Outcome outcome = gdbus::Outcome::failed;
        gdbus::call(a11y, registry.c_str(), kControllerPath, kControllerInterface, "RegisterKeystrokeListener",
                    g_variant_new("(oa(iisi)uu(bbb))", listenerPath, &keys, 0u, kKeyEventTypes, FALSE, FALSE, FALSE),
                    "(b)", kCallTimeoutMs, &outcome);
        if (outcome != gdbus::Outcome::replied)
            return {false, "The accessibility registry does not take keystroke listeners"};
        return {true, {}};
    }

    // Becomes a monitor of the accessibility bus for what capture follows;
    // the reason on failure.
    std::optional<std::string> startMonitor(const std::string& address) {
        std::string reason;
        monitor = gdbus::openBus(address, reason);
        if (!monitor) return "The accessibility bus cannot be reached: " + reason;
        monitorClosedHandler = g_signal_connect(monitor, "closed", G_CALLBACK(&Listener::onClosed), this);
        filter = g_dbus_connection_add_filter(monitor, &Listener::onMonitored, this, nullptr);
        // By interface and object: a rule's destination would be the
        // registry's unique name, not the name the programs call it by.
        const std::string keys = "type='method_call',interface='" + std::string(kControllerInterface) +
                                 "',path='" + kControllerPath + "'";
        const std::string rules[] = {
            keys + ",member='NotifyListenersSync'",
            keys + ",member='NotifyListenersAsync'",
            "type='signal',interface='org.a11y.atspi.Event.Object',member='StateChanged',arg0='focused'",
            "type='signal',interface='org.a11y.atspi.Event.Window'",
            "type='signal',sender='org.freedesktop.DBus',interface='org.freedesktop.DBus',member='NameOwnerChanged'",
        };
        GVariantBuilder builder;
        g_variant_builder_init(&builder, G_VARIANT_TYPE("as"));
        for (const auto& rule : rules) g_variant_builder_add(&builder, "s", rule.c_str());
        gdbus::Outcome outcome = gdbus::Outcome::failed;
        gdbus::call(monitor, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus.Monitoring",
                    "BecomeMonitor", g_variant_new("(asu)", &builder, 0u), nullptr, kCallTimeoutMs, &outcome);
        if (outcome != gdbus::Outcome::replied) return std::string("The accessibility bus does not let its keys be followed");
        return std::nullopt;
    }

    // On the monitor's worker thread, for every message it receives. A
    // monitor must never answer (the bus would drop it), so nothing it is
    // sent goes on to GDBus, which would: the answers to its own calls
    // excepted.
    static GDBusMessage* onMonitored(GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer self) {
        if (!incoming) return message;
        const auto type = g_dbus_message_get_message_type(message);
        if (type == G_DBUS_MESSAGE_TYPE_METHOD_RETURN || type == G_DBUS_MESSAGE_TYPE_ERROR) return message;
        auto* listener = static_cast<Listener*>(self);
        bool schedule = false;
        {
            std::lock_guard lock(listener->seenMutex);
            listener->seen.push_back(message);  // ours now
            schedule = !std::exchange(listener->drainPending, true);
        }
        if (schedule) {
            // Always through the listener's loop, never run here: once the
            // loop is gone (stopping), nothing more is handed on.
            GSource* idle = g_idle_source_new();
            g_source_set_callback(idle, &Listener::drainSeen, listener, nullptr);
            g_source_attach(idle, listener->context);
            g_source_unref(idle);
        }
        return nullptr;
    }

    static gboolean drainSeen(gpointer self) {
        auto* listener = static_cast<Listener*>(self);
        std::deque<GDBusMessage*> batch;
        {
            std::lock_guard lock(listener->seenMutex);
            batch.swap(listener->seen);
            listener->drainPending = false;
        }
        for (GDBusMessage* message : batch) {
            listener->follow(message);
            g_object_unref(message);
        }
        return G_SOURCE_REMOVE;
    }

    void follow(GDBusMessage* message) {
        const gchar* interface = g_dbus_message_get_interface(message);
        const gchar* member = g_dbus_message_get_member(message);
        const gchar* sender = g_dbus_message_get_sender(message);
        const gchar* path = g_dbus_message_get_path(message);
        GVariant* body = g_dbus_message_get_body(message);
        if (!interface || !member || !body) return;
        const std::string_view iface(interface);
        if (g_dbus_message_get_message_type(message) == G_DBUS_MESSAGE_TYPE_METHOD_CALL) {
            const gchar* destination = g_dbus_message_get_destination(message);
            if (iface == kControllerInterface && destination && registry == destination) onKey(body);
        } else if (iface == "org.a11y.atspi.Event.Object") {
            onFocus(nullptr, sender, path, interface, member, body, this);
        } else if (iface == "org.a11y.atspi.Event.Window") {
            onWindow(nullptr, sender, path, interface, member, body, this);
        } else if (iface == "org.freedesktop.DBus" && std::string_view(member) == "NameOwnerChanged" &&
                   g_variant_is_of_type(body, G_VARIANT_TYPE("(sss)"))) {
            onOwnerChanged(nullptr, sender, path, interface, member, body, this);
        }
    }

    // A key a program reported to the registry, (type, keysym, key code,
    // modifiers, time stamp, text, is text): each bridge picks its own integer
    // types (GTK's 16-bit key code and modifiers, Qt's signed ones), as the
    // registry allows.
    void onKey(GVariant* body) {
        if (!g_variant_is_of_type(body, G_VARIANT_TYPE("(r)"))) return;
        gdbus::Variant event(g_variant_get_child_value(body, 0));
        if (g_variant_n_children(event.get()) != 7) return;
        std::int64_t fields[5] = {};
        for (std::size_t i = 0; i < 5; ++i) {
            gdbus::Variant field(g_variant_get_child_value(event.get(), i));
            const auto number = integerOf(field.get());
            if (!number) return;
            fields[i] = *number;
        }
        ToolkitKey key;
        key.type = static_cast<std::uint32_t>(fields[0]);
        key.keysym = static_cast<std::int32_t>(fields[1]);
        key.keyCode = static_cast<std::uint32_t>(fields[2]) & 0xffffu;
        key.modifiers = static_cast<std::uint32_t>(fields[3]) & 0xffffu;
        deliver(key, static_cast<std::uint32_t>(fields[4]));
    }

    static std::optional<std::int64_t> integerOf(GVariant* value) {
        switch (g_variant_classify(value)) {
        case G_VARIANT_CLASS_UINT32: return g_variant_get_uint32(value);
        case G_VARIANT_CLASS_INT32: return g_variant_get_int32(value);
        case G_VARIANT_CLASS_UINT16: return g_variant_get_uint16(value);
        case G_VARIANT_CLASS_INT16: return g_variant_get_int16(value);
        default: return std::nullopt;
        }
    }

    static void onCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                       GVariant* parameters, GDBusMethodInvocation* invocation, gpointer) {
        if (std::string_view(method) != "NotifyEvent" ||
            !g_variant_is_of_type(parameters, G_VARIANT_TYPE("((uiuuisb))"))) {
            g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.InvalidArgs",
                                                       "expected one device event");
            return;
        }
        // The registry hands the listener no key (its one key is none a
        // keyboard types); should it, the key is answered and left: the
        // monitor has seen it already.
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", FALSE));
    }

    void deliver(const ToolkitKey& key, std::uint32_t stampMs) {
        if (key.type > 1) return;
        const bool press = key.type == 0;
        const bool wasHeld = key.keyCode < held.size() && held.test(key.keyCode);
        if (key.keyCode < held.size()) held.set(key.keyCode, press);
        RawInputEvent out = translate(key, wasHeld);
        out.timestamp = ticksFor(stampMs);
        out.targetProcessId = focusSender.empty() ? 0 : processOf(focusSender);
        handler(out);
    }

    // The toolkit's time stamps space the keys as the user typed them. They
    // are moved onto the monotonic clock by the smallest delay seen so far
    // (the key that came through quickest), so a key is never placed after
    // the moment we got it. A key read late (a busy program, or Tarnwick
    // itself held up) keeps the time its stamp gives, so a backlog keeps its
    // spacing. Only a stamp that would place a key well before one already
    // passed on (a program with another time base, a wrap) starts the
    // estimate again.
    std::uint64_t ticksFor(std::uint32_t stampMs) {
        const auto now = static_cast<std::int64_t>(MonotonicClock::nowTicks());
        std::int64_t ticks = now;
        if (stampMs != 0) {
            const std::int64_t stampNs = static_cast<std::int64_t>(stampMs) * 1'000'000;
            const auto last = static_cast<std::int64_t>(lastTicks);
            if (!anchored || stampNs + offsetNs < last - kRestampToleranceNs) {
                offsetNs = now - stampNs;
                anchored = true;
            }
            offsetNs = std::min(offsetNs, now - stampNs);
            ticks = stampNs + offsetNs;
        }
        lastTicks = std::max(lastTicks, static_cast<std::uint64_t>(ticks));
        return lastTicks;
    }

    std::int32_t processOf(const std::string& sender) {
        if (auto it = processes.find(sender); it != processes.end()) return it->second;
        gdbus::Variant reply = gdbus::call(a11y, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                           "GetConnectionUnixProcessID", g_variant_new("(s)", sender.c_str()), "(u)",
                                           kCallTimeoutMs);
        guint32 pid = 0;
        if (reply) g_variant_get(reply.get(), "(u)", &pid);
        if (pid > 0) processes[sender] = static_cast<std::int32_t>(pid);
        return static_cast<std::int32_t>(pid);
    }

    void focusMoved() {
        RawInputEvent moved;
        moved.type = RawInputEvent::Type::focusMoved;
        // Not after the keys that follow it, whose time is the toolkit's.
        moved.timestamp = lastTicks ? lastTicks : MonotonicClock::nowTicks();
        moved.targetProcessId = focusSender.empty() ? 0 : processOf(focusSender);
        handler(moved);
    }

    static void onFocus(GDBusConnection*, const gchar* sender, const gchar* path, const gchar*, const gchar*,
                        GVariant* parameters, gpointer self) {
        auto* listener = static_cast<Listener*>(self);
        // (siiva{sv}) from most toolkits, (siiv(so)) from Qt: the first three are the same.
        if (!sender || !path || !g_variant_is_container(parameters) || g_variant_n_children(parameters) < 3) return;
        GVariant* first = g_variant_get_child_value(parameters, 0);
        GVariant* second = g_variant_get_child_value(parameters, 1);
        const bool typed = g_variant_is_of_type(first, G_VARIANT_TYPE_STRING) &&
                           g_variant_is_of_type(second, G_VARIANT_TYPE_INT32);
        g_variant_unref(first);
        g_variant_unref(second);
        if (!typed) return;
        const gchar* detail = nullptr;
        gint gained = 0, unused = 0;
        g_variant_get_child(parameters, 0, "&s", &detail);
        g_variant_get_child(parameters, 1, "i", &gained);
        g_variant_get_child(parameters, 2, "i", &unused);
        if (!detail || std::string_view(detail) != "focused") return;
        const bool current = listener->focusSender == sender && listener->focusPath == path;
        if (gained == 1) {
            if (current) return;
            listener->focusSender = sender;
            listener->focusPath = path;
        } else {
            if (!current) return;  // an object that had lost it already
            listener->focusSender.clear();
            listener->focusPath.clear();
        }
        listener->focusMoved();
    }

    // The bus went away (the desktop switched accessibility off): nothing more comes.
    static void onClosed(GDBusConnection*, gboolean, GError*, gpointer self) {
        RawInputEvent disabled;
        disabled.type = RawInputEvent::Type::sourceDisabled;
        static_cast<Listener*>(self)->handler(disabled);
    }

    // The focused program's window went inactive, or another program's became
    // active: the focus is no longer where it was last seen.
    static void onWindow(GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar* member,
                         GVariant*, gpointer self) {
        auto* listener = static_cast<Listener*>(self);
        if (!sender || !member || listener->focusSender.empty()) return;
        const std::string_view event(member);
        const bool focused = listener->focusSender == sender;
        if (!((event == "Deactivate" && focused) || (event == "Activate" && !focused))) return;
        listener->focusSender.clear();
        listener->focusPath.clear();
        listener->focusMoved();
    }

    // A program that leaves the bus takes its focus with it.
    static void onOwnerChanged(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                               GVariant* parameters, gpointer self) {
        auto* listener = static_cast<Listener*>(self);
        const gchar* name = nullptr;
        const gchar* oldOwner = nullptr;
        const gchar* newOwner = nullptr;
        g_variant_get(parameters, "(&s&s&s)", &name, &oldOwner, &newOwner);
        if (!name || !newOwner || *newOwner) return;
        listener->processes.erase(name);
        if (listener->focusSender != name) return;
        listener->focusSender.clear();
        listener->focusPath.clear();
        listener->focusMoved();
    }
};

AtspiKeyEventSource::AtspiKeyEventSource(std::string registry) : registry_(std::move(registry)) {}

AtspiKeyEventSource::~AtspiKeyEventSource() { stop(); }

KeyEventSource::StartResult AtspiKeyEventSource::start(Handler handler) {
    std::lock_guard lock(mutex_);
    if (listener_) return {false, "Capture is already running"};
    auto listener = std::make_unique<Listener>();
    listener->registry = registry_;
    listener->handler = std::move(handler);
    std::promise<StartResult> started;
    auto result = started.get_future();
    Listener* raw = listener.get();
    listener->thread = std::thread([raw, &started] {
        setCurrentThreadName("Tarnwick.Capture");
        g_main_context_push_thread_default(raw->context);
        const StartResult outcome = raw->setUp();
        started.set_value(outcome);
        if (outcome.started) g_main_loop_run(raw->loop);
        g_main_context_pop_thread_default(raw->context);
    });
    const StartResult outcome = result.get();
    if (!outcome.started) {
        listener->thread.join();
        return outcome;
    }
    listener_ = std::move(listener);
    return outcome;
}

void AtspiKeyEventSource::stop() {
    std::unique_ptr<Listener> listener;
    {
        std::lock_guard lock(mutex_);
        listener = std::move(listener_);
    }
    if (!listener) return;
    g_main_context_invoke(listener->context, [](gpointer loop) -> gboolean {
        g_main_loop_quit(static_cast<GMainLoop*>(loop));
        return G_SOURCE_REMOVE;
    }, listener->loop);
    listener->thread.join();
}

bool AtspiKeyEventSource::isRunning() const {
    std::lock_guard lock(mutex_);
    return static_cast<bool>(listener_);
}

}  // namespace tarnwick
