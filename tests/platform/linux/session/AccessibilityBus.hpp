#pragma once

// The test desktop's accessibility bus, as the tests here play programs and
// a registry on it.
#include <gio/gio.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace tarnwick::testbus {

// A connection of our own to the test desktop's accessibility bus; null when
// it cannot be reached.
inline GDBusConnection* connectToAccessibilityBus() {
    const auto flags = static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                         G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
    gchar* session = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    GDBusConnection* bus = session ? g_dbus_connection_new_for_address_sync(session, flags, nullptr, nullptr, nullptr)
                                   : nullptr;
    g_free(session);
    GVariant* address = bus ? g_dbus_connection_call_sync(bus, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus",
                                                          "GetAddress", nullptr, G_VARIANT_TYPE("(s)"),
                                                          G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr)
                            : nullptr;
    GDBusConnection* connection = nullptr;
    if (address) {
        const gchar* text = nullptr;
        g_variant_get(address, "(&s)", &text);
        connection = g_dbus_connection_new_for_address_sync(text, flags, nullptr, nullptr, nullptr);
        g_variant_unref(address);
    }
    if (bus) g_object_unref(bus);
    return connection;
}

// The same, owning the bus name `name` (a registry the test plays).
inline GDBusConnection* connectToAccessibilityBusAs(const char* name) {
    GDBusConnection* connection = connectToAccessibilityBus();
    if (!connection) return nullptr;
    GVariant* owned = g_dbus_connection_call_sync(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "RequestName", g_variant_new("(su)", name, 4u),
                                                  G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    if (owned) g_variant_unref(owned);
    return connection;
}

// Ends a fake's connection, on the fake's own thread.
inline void closeConnection(GDBusConnection*& connection) {
    if (!connection) return;
    g_dbus_connection_close_sync(connection, nullptr, nullptr);
    g_object_unref(connection);
    connection = nullptr;
}

inline void emitFocus(GDBusConnection* connection, const char* path, bool gained = true) {
    GVariant* props = g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0);
    g_dbus_connection_emit_signal(connection, nullptr, path, "org.a11y.atspi.Event.Object", "StateChanged",
                                  g_variant_new("(siiv@a{sv})", "focused", gained ? 1 : 0, 0, g_variant_new_int32(0), props),
                                  nullptr);
    g_dbus_connection_flush_sync(connection, nullptr, nullptr);
}

// Runs a GLib main loop on a thread of its own; `setUp` runs there first.
class BusThread {
public:
    explicit BusThread(std::function<void()> setUp) {
        thread_ = std::thread([this, setUp = std::move(setUp)] {
            g_main_context_push_thread_default(context_);
            setUp();
            {
                std::lock_guard lock(mutex_);
                started_ = true;
            }
            ready_.notify_all();
            g_main_loop_run(loop_);
            g_main_context_pop_thread_default(context_);
        });
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [this] { return started_; });
    }
    ~BusThread() {
        g_main_context_invoke(context_, [](gpointer loop) -> gboolean {
            g_main_loop_quit(static_cast<GMainLoop*>(loop));
            return G_SOURCE_REMOVE;
        }, loop_);
        thread_.join();
        g_main_loop_unref(loop_);
        g_main_context_unref(context_);
    }
    GMainContext* context() const { return context_; }

private:
    GMainContext* context_ = g_main_context_new();
    GMainLoop* loop_ = g_main_loop_new(context_, FALSE);
    std::mutex mutex_;
    std::condition_variable ready_;
    bool started_ = false;
    std::thread thread_;
};

}  // namespace tarnwick::testbus
