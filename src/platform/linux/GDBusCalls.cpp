#include "platform/linux/GDBusCalls.hpp"

namespace tarnwick::gdbus {

GDBusConnection* openBus(const std::string& address, std::string& reason) {
    GError* raw = nullptr;
    GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &raw);
    Error error(raw);
    if (!connection) reason = error ? error->message : "cannot connect";
    return connection;
}

std::string busAddress(GBusType type, std::string& reason) {
    GError* raw = nullptr;
    gchar* address = g_dbus_address_get_for_bus_sync(type, nullptr, &raw);
    Error error(raw);
    if (!address) {
        reason = error ? error->message : "no bus";
        return {};
    }
    std::string result(address);
    g_free(address);
    return result;
}

Variant call(GDBusConnection* connection, const char* destination, const char* path, const char* interface,
             const char* method, GVariant* parameters, const char* replyType, int timeoutMs, Outcome* outcome,
             GCancellable* cancellable) {
    GError* raw = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(connection, destination, path, interface, method, parameters,
                                                  replyType ? G_VARIANT_TYPE(replyType) : nullptr,
                                                  G_DBUS_CALL_FLAGS_NONE, timeoutMs, cancellable, &raw);
    Error error(raw);
    if (outcome) {
        if (reply) *outcome = Outcome::replied;
        else if (error && (g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_TIMED_OUT) ||
                           g_error_matches(error.get(), G_DBUS_ERROR, G_DBUS_ERROR_NO_REPLY) ||
                           g_error_matches(error.get(), G_DBUS_ERROR, G_DBUS_ERROR_TIMEOUT) ||
                           g_error_matches(error.get(), G_DBUS_ERROR, G_DBUS_ERROR_TIMED_OUT)))
            *outcome = Outcome::timedOut;
        else *outcome = Outcome::failed;
    }
    return Variant(reply);
}

Variant property(GDBusConnection* connection, const char* destination, const char* path, const char* interface,
                 const char* name, int timeoutMs, Outcome* outcome, GCancellable* cancellable) {
    Variant reply = call(connection, destination, path, "org.freedesktop.DBus.Properties", "Get",
                         g_variant_new("(ss)", interface, name), "(v)", timeoutMs, outcome, cancellable);
    if (!reply) return nullptr;
    GVariant* inner = nullptr;
    g_variant_get(reply.get(), "(v)", &inner);
    return Variant(inner);
}

bool hasOwner(GDBusConnection* connection, const char* name, int timeoutMs) {
    Variant reply = call(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                         "NameHasOwner", g_variant_new("(s)", name), "(b)", timeoutMs);
    gboolean owned = FALSE;
    if (reply) g_variant_get(reply.get(), "(b)", &owned);
    return owned;
}

}  // namespace tarnwick::gdbus
