// The Wayland key source against a registry this test plays on the test
// desktop's accessibility bus, and a program that reports its focus and its
// keys the way a toolkit's accessibility bridge does: the focus straight to
// the bus, each key through the registry.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/platform/linux/session/AccessibilityBus.hpp"
#include "platform/VirtualKeyCode.hpp"
#include "platform/linux/AtspiKeyEventSource.hpp"

namespace tarnwick {
namespace {

using namespace std::chrono_literals;
using namespace testbus;

// The registry's side: takes keystroke listeners and hands each key a program
// reports to the listeners whose modifier mask is the key's and whose keys
// hold it (by keysym, key code or text; no keys: every key), waiting for
// each one's answer, as the real one does.
class FakeKeystrokeRegistry {
public:
    static constexpr const char* kName = "org.tarnwick.test.KeystrokeRegistry";

    struct Key {
        gint32 keyCode = 0, keysym = 0;
        std::string text;
    };
    struct Registration {
        std::string listener, path;
        guint32 mask = 0, types = 0;
        std::vector<Key> keys;
        bool synchronous = false, preemptive = false, global = false;
    };

    FakeKeystrokeRegistry()
        : thread_([this] {
              connection_ = connectToAccessibilityBusAs(kName);
              if (!connection_) return;
              static const char* xml =
                  "<node><interface name='org.a11y.atspi.DeviceEventController'>"
                  "<method name='RegisterKeystrokeListener'><arg type='o' direction='in'/>"
                  "<arg type='a(iisi)' direction='in'/><arg type='u' direction='in'/><arg type='u' direction='in'/>"
                  "<arg type='(bbb)' direction='in'/><arg type='b' direction='out'/></method>"
                  "<method name='NotifyListenersSync'><arg type='(uiuuisb)' direction='in'/>"
                  "<arg type='b' direction='out'/></method></interface></node>";
              GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(xml, nullptr);
              static const GDBusInterfaceVTable vtable{&FakeKeystrokeRegistry::onCall, nullptr, nullptr, {}};
              g_dbus_connection_register_object(connection_, "/org/a11y/atspi/registry/deviceeventcontroller",
                                                info->interfaces[0], &vtable, this, nullptr, nullptr);
              g_dbus_node_info_unref(info);
          }) {}
    ~FakeKeystrokeRegistry() {
        g_main_context_invoke(thread_.context(), [](gpointer self) -> gboolean {
            closeConnection(static_cast<FakeKeystrokeRegistry*>(self)->connection_);
            return G_SOURCE_REMOVE;
        }, this);
    }
    bool connected() const { return connection_ != nullptr; }
    std::vector<Registration> registrations() {
        std::lock_guard lock(mutex_);
        return registrations_;
    }
    // How many keys it handed to a listener.
    int keysHandedOn() {
        std::lock_guard lock(mutex_);
        return handedOn_;
    }

private:
    static void onCall(GDBusConnection* connection, const gchar* sender, const gchar*, const gchar*,
                       const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self) {
        auto* registry = static_cast<FakeKeystrokeRegistry*>(self);
        if (std::string_view(method) == "RegisterKeystrokeListener") {
            Registration r;
            const gchar* path = nullptr;
            GVariant* keys = nullptr;
            gboolean synchronous = FALSE, preemptive = FALSE, global = FALSE;
            g_variant_get(parameters, "(&o@a(iisi)uu(bbb))", &path, &keys, &r.mask, &r.types, &synchronous, &preemptive,
                          &global);
            r.listener = sender;
            r.path = path;
            GVariantIter iter;
            g_variant_iter_init(&iter, keys);
            gint32 keyCode = 0, keysym = 0, unused = 0;
            const gchar* text = nullptr;
            while (g_variant_iter_next(&iter, "(ii&si)", &keyCode, &keysym, &text, &unused))
                r.keys.push_back({keyCode, keysym, text});
            r.synchronous = synchronous;
            r.preemptive = preemptive;
            r.global = global;
            g_variant_unref(keys);
            {
                std::lock_guard lock(registry->mutex_);
                registry->registrations_.push_back(r);
            }
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", FALSE));
            return;
        }
        // NotifyListenersSync: the listeners of the key's mask hear of it
        // before the program gets its answer.
        GVariant* event = g_variant_get_child_value(parameters, 0);
        guint32 type = 0, code = 0, modifiers = 0;
        gint32 keysym = 0, stamp = 0;
        const gchar* text = nullptr;
        gboolean isText = FALSE;
        g_variant_get(event, "(uiuui&sb)", &type, &keysym, &code, &modifiers, &stamp, &text, &isText);
        auto holds = [&](const Registration& r) {
            if (r.keys.empty()) return true;
            return std::any_of(r.keys.begin(), r.keys.end(), [&](const Key& k) {
                return k.keysym == keysym || static_cast<guint32>(k.keyCode) == code || (*text && k.text == text);
            });
        };
        std::vector<Registration> targets;
        {
            std::lock_guard lock(registry->mutex_);
            for (const auto& r : registry->registrations_)
                if ((r.mask & 0xFF) == (modifiers & 0xFF) && holds(r)) targets.push_back(r);
            registry->handedOn_ += static_cast<int>(targets.size());
        }
        for (const auto& r : targets) {
            GVariant* reply = g_dbus_connection_call_sync(connection, r.listener.c_str(), r.path.c_str(),
                                                          "org.a11y.atspi.DeviceEventListener", "NotifyEvent",
                                                          g_variant_new("(@(uiuuisb))", event), G_VARIANT_TYPE("(b)"),
                                                          G_DBUS_CALL_FLAGS_NONE, 3000, nullptr, nullptr);
            if (reply) g_variant_unref(reply);
        }
        g_variant_unref(event);
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", FALSE));
    }

    GDBusConnection* connection_ = nullptr;
    std::mutex mutex_;
    std::vector<Registration> registrations_;
    int handedOn_ = 0;
    BusThread thread_;  // last: started once the members above exist
};

// A program with a bridge: tells the bus where its focus is and reports keys
// to the registry, one after the other on its one connection.
class BridgedToolkit {
public:
    BridgedToolkit() : thread_([this] { connection_ = connectToAccessibilityBus(); }) {}
    ~BridgedToolkit() {
        g_main_context_invoke(thread_.context(), [](gpointer self) -> gboolean {
            closeConnection(static_cast<BridgedToolkit*>(self)->connection_);
            return G_SOURCE_REMOVE;
        }, this);
    }
    bool connected() const { return connection_ != nullptr; }

    void focus(const char* path, bool gained = true) { emitFocus(connection_, path, gained); }
    // Qt's spelling of the same notice: the application in place of the properties.
    void qtFocus(const char* path) {
        g_dbus_connection_emit_signal(connection_, nullptr, path, "org.a11y.atspi.Event.Object", "StateChanged",
                                      g_variant_new("(siiv(so))", "focused", 1, 0, g_variant_new_int32(0), ":1.0",
                                                    "/org/a11y/atspi/accessible/root"),
                                      nullptr);
        g_dbus_connection_flush_sync(connection_, nullptr, nullptr);
    }
    // Its window went inactive ("Deactivate") or active ("Activate").
    void window(const char* event) {
        g_dbus_connection_emit_signal(connection_, nullptr, "/app/window", "org.a11y.atspi.Event.Window", event,
                                      g_variant_new("(siiv(so))", "", 0, 0, g_variant_new_string("Window"), ":1.0",
                                                    "/org/a11y/atspi/accessible/root"),
                                      nullptr);
        g_dbus_connection_flush_sync(connection_, nullptr, nullptr);
    }
    // A bridge hands the key to its widgets (which may move the focus) only
    // once the registry has answered.
    void key(guint32 type, gint32 keysym, guint32 code, guint32 modifiers, gint32 stamp) {
        notify(g_variant_new("((uiuuisb))", type, keysym, code, modifiers, stamp, "", FALSE));
    }
    // GTK's bridge sends the key code and the modifiers as 16-bit numbers,
    // Qt's as signed ones.
    void gtkKey(guint32 type, gint32 keysym, gint16 code, gint16 modifiers, gint32 stamp) {
        notify(g_variant_new("((uinnisb))", type, keysym, code, modifiers, stamp, "", FALSE));
    }
    void qtKey(guint32 type, gint32 keysym, gint32 code, gint32 modifiers, gint32 stamp) {
        notify(g_variant_new("((uiiiisb))", type, keysym, code, modifiers, stamp, "", FALSE));
    }

private:
    void notify(GVariant* event) {
        GVariant* reply = g_dbus_connection_call_sync(
            connection_, FakeKeystrokeRegistry::kName, "/org/a11y/atspi/registry/deviceeventcontroller",
            "org.a11y.atspi.DeviceEventController", "NotifyListenersSync", event, G_VARIANT_TYPE("(b)"),
            G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
        if (reply) g_variant_unref(reply);
    }

    GDBusConnection* connection_ = nullptr;
    BusThread thread_;
};

class KeyEventSourceTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("TARNWICK_TEST_ACCESSIBILITY_BUS")) GTEST_SKIP() << "needs the test desktop's accessibility bus";
    }

    void record(const RawInputEvent& event) {
        {
            std::lock_guard lock(mutex_);
            events_.push_back(event);
        }
        arrived_.notify_all();
    }
    std::vector<RawInputEvent> awaitEvents(std::size_t count) {
        std::unique_lock lock(mutex_);
        arrived_.wait_for(lock, 10s, [&] { return events_.size() >= count; });
        return events_;
    }

    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<RawInputEvent> events_;
};

// One listener, listen-only, for a key no keyboard types: the bridges report
// their keys to the registry, which hands none to the source and so never
// waits on it.
TEST_F(KeyEventSourceTest, ListensForNoKeyTheRegistryCouldHandItAndStillHearsEveryKey) {
    FakeKeystrokeRegistry registry;
    BridgedToolkit program;
    ASSERT_TRUE(registry.connected());
    ASSERT_TRUE(program.connected());
    AtspiKeyEventSource source(FakeKeystrokeRegistry::kName);
    const auto started = source.start([this](const RawInputEvent& e) { record(e); });
    ASSERT_TRUE(started.started) << started.reason;
    EXPECT_TRUE(source.isRunning());

    const auto registrations = registry.registrations();
    ASSERT_EQ(registrations.size(), 1u);
    const auto& r = registrations.front();
    EXPECT_EQ(r.path, AtspiKeyEventSource::listenerPath);
    EXPECT_EQ(r.keys.size(), 1u);
    EXPECT_EQ(r.types, 0x3u);    // pressed and released
    EXPECT_FALSE(r.preemptive);  // never consumes a key
    EXPECT_FALSE(r.synchronous);
    EXPECT_FALSE(r.global);  // the toolkits' keys are not global ones

    // Keys of every kind, with and without modifiers, and texts.
    program.focus("/app/field");
    program.key(0, 'a', 38, 0, 100);
    program.key(1, 'a', 38, 0, 110);
    program.key(0, 'A', 38, 1, 120);
    program.key(0, 0xff08, 22, 4, 130);  // Ctrl+Backspace
    program.key(0, 0xff1b, 9, 0, 140);   // Escape
    program.key(0, 0x20ac, 26, 0x80, 150);  // AltGr+e: €
    program.gtkKey(0, 'z', 52, 0, 160);
    program.qtKey(0, 'Y', 29, 1, 170);
    const auto events = awaitEvents(9);
    ASSERT_EQ(events.size(), 9u);
    EXPECT_EQ(events[7].text, "z");
    EXPECT_EQ(events[7].keyCode, VirtualKeyCode::z);
    EXPECT_EQ(events[8].text, "Y");
    EXPECT_EQ(events[8].keyCode, VirtualKeyCode::y);
    EXPECT_EQ(events[1].text, "a");
    EXPECT_EQ(events[3].text, "A");
    EXPECT_EQ(registry.keysHandedOn(), 0);

    source.stop();
    EXPECT_FALSE(source.isRunning());
    // Running twice is refused; a stopped source starts again.
    ASSERT_TRUE(source.start([](const RawInputEvent&) {}).started);
    EXPECT_FALSE(source.start([](const RawInputEvent&) {}).started);
}

TEST_F(KeyEventSourceTest, WithoutARegistryItDoesNotStartAndSaysWhy) {
    AtspiKeyEventSource source("org.tarnwick.test.NoRegistryHere");
    const auto started = source.start([](const RawInputEvent&) {});
    EXPECT_FALSE(started.started);
    EXPECT_NE(started.reason.find("registry"), std::string::npos) << started.reason;
    EXPECT_FALSE(source.isRunning());
}

// The focus a program reports reaches the key stream before the keys it
// reports after it, the keys carry its process while it has the focus, and
// none once it gave the focus up.
TEST_F(KeyEventSourceTest, FocusMovesArriveInOrderWithTheKeysAndNameTheProgram) {
    FakeKeystrokeRegistry registry;
    BridgedToolkit program;
    ASSERT_TRUE(registry.connected());
    ASSERT_TRUE(program.connected());
    AtspiKeyEventSource source(FakeKeystrokeRegistry::kName);
    ASSERT_TRUE(source.start([this](const RawInputEvent& e) { record(e); }).started);

    program.key(0, 'q', 24, 0, 1000);  // before any focus: nobody to name
    program.focus("/app/field");
    program.key(0, 'a', 38, 0, 1100);
    std::this_thread::sleep_for(100ms);  // at least the toolkit's 30 ms
    program.key(0, 'a', 38, 0, 1130);    // held: the toolkit's repeat
    program.key(1, 'a', 38, 0, 1160);
    program.qtFocus("/app/secret");    // Tab, then typing at once
    program.key(0, 'p', 33, 0, 1200);
    program.focus("/app/secret", false);  // to a program the bus does not know
    program.key(0, 'b', 56, 0, 1300);

    using T = RawInputEvent::Type;
    const auto events = awaitEvents(9);
    ASSERT_EQ(events.size(), 9u);
    const std::vector<T> types{T::keyDown, T::focusMoved, T::keyDown, T::keyDown, T::keyUp,
                               T::focusMoved, T::keyDown, T::focusMoved, T::keyDown};
    const std::vector<std::int32_t> pids{0, getpid(), getpid(), getpid(), getpid(), getpid(), getpid(), 0, 0};
    for (std::size_t i = 0; i < events.size(); ++i) {
        EXPECT_EQ(events[i].type, types[i]) << i;
        EXPECT_EQ(events[i].targetProcessId, pids[i]) << i;
    }
    EXPECT_EQ(events[2].text, "a");
    EXPECT_EQ(events[2].keyCode, VirtualKeyCode::a);
    EXPECT_FALSE(events[2].isAutorepeat);
    EXPECT_TRUE(events[3].isAutorepeat);
    EXPECT_EQ(events[6].text, "p");
    // The toolkit's 30 ms between the two presses, on the monotonic clock.
    EXPECT_EQ(events[3].timestamp - events[2].timestamp, 30'000'000u);
    for (std::size_t i = 1; i < events.size(); ++i) EXPECT_GE(events[i].timestamp, events[i - 1].timestamp) << i;
}

// A toolkit that does not say its focused object lost the focus (Qt) still
// says its window went inactive; another program's window becoming active
// takes the focus too. Keys after either carry no program until a focus
// notice names one.
TEST_F(KeyEventSourceTest, AWindowThatGoesInactiveOrAnotherThatBecomesActiveTakesTheFocusAway) {
    FakeKeystrokeRegistry registry;
    BridgedToolkit program, other;
    ASSERT_TRUE(registry.connected());
    ASSERT_TRUE(program.connected());
    ASSERT_TRUE(other.connected());
    AtspiKeyEventSource source(FakeKeystrokeRegistry::kName);
    ASSERT_TRUE(source.start([this](const RawInputEvent& e) { record(e); }).started);

    program.focus("/app/field");
    program.window("Activate");  // its own window: the focus stays
    program.key(0, 'a', 38, 0, 100);
    program.window("Deactivate");
    program.key(0, 'b', 56, 0, 200);  // a key its bridge still reports: nobody to name
    program.focus("/app/field");
    program.key(0, 'c', 54, 0, 300);
    other.window("Activate");
    program.key(0, 'd', 40, 0, 400);

    using T = RawInputEvent::Type;
    const auto events = awaitEvents(8);
    ASSERT_EQ(events.size(), 8u);
    const std::vector<T> types{T::focusMoved, T::keyDown, T::focusMoved, T::keyDown,
                               T::focusMoved, T::keyDown, T::focusMoved, T::keyDown};
    const std::vector<std::int32_t> pids{getpid(), getpid(), 0, 0, getpid(), getpid(), 0, 0};
    for (std::size_t i = 0; i < events.size(); ++i) {
        EXPECT_EQ(events[i].type, types[i]) << i;
        EXPECT_EQ(events[i].targetProcessId, pids[i]) << i;
    }
}

// A program that was busy reports the keys typed meanwhile all at once, each
// with its own stamp: they keep the stamps' spacing, not the moment they were
// read. A program on another time base starts the clock's estimate again.
TEST_F(KeyEventSourceTest, KeysReadLateKeepTheSpacingOfTheirStamps) {
    FakeKeystrokeRegistry registry;
    BridgedToolkit program, other;
    ASSERT_TRUE(registry.connected());
    ASSERT_TRUE(program.connected());
    ASSERT_TRUE(other.connected());
    AtspiKeyEventSource source(FakeKeystrokeRegistry::kName);
    ASSERT_TRUE(source.start([this](const RawInputEvent& e) { record(e); }).started);

    const auto begun = std::chrono::steady_clock::now();
    const auto stampNow = [&] {
        const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begun);
        return static_cast<gint32>(5'000'000 + elapsed.count());
    };
    program.focus("/app/field");
    program.key(0, 'a', 38, 0, stampNow());  // read at once
    std::this_thread::sleep_for(1600ms);
    const gint32 late = stampNow();
    for (gint32 back : {1200, 900, 600, 300}) program.key(0, 'b', 56, 0, late - back);
    other.key(0, 'c', 54, 0, 40);  // another time base, far behind
    std::this_thread::sleep_for(50ms);
    other.key(0, 'c', 54, 0, 90);

    const auto events = awaitEvents(8);  // the focus, then the keys
    ASSERT_EQ(events.size(), 8u);
    const auto msBetween = [&](std::size_t i) { return (events[i].timestamp - events[i - 1].timestamp) / 1'000'000; };
    EXPECT_GE(msBetween(2), 300u);  // 'b' was typed some 400 ms after 'a'
    EXPECT_LE(msBetween(2), 1000u);
    for (std::size_t i = 3; i <= 5; ++i) EXPECT_EQ(msBetween(i), 300u) << i;
    EXPECT_EQ(msBetween(7), 50u);
    for (std::size_t i = 1; i < events.size(); ++i) EXPECT_GE(events[i].timestamp, events[i - 1].timestamp) << i;
}

}  // namespace
}  // namespace tarnwick
