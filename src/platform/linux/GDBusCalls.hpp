#pragma once

#include <gio/gio.h>

#include <memory>
#include <string>

namespace tarnwick::gdbus {

struct ErrorDeleter {
    void operator()(GError* e) const { g_error_free(e); }
};
using Error = std::unique_ptr<GError, ErrorDeleter>;
struct VariantDeleter {
    void operator()(GVariant* v) const { g_variant_unref(v); }
};
using Variant = std::unique_ptr<GVariant, VariantDeleter>;

// A private connection to the bus at `address` (never GLib's shared one, so
// our time-outs and threads are our own). Null, with `reason`, on failure.
GDBusConnection* openBus(const std::string& address, std::string& reason);
// The address of the session or system bus; empty, with `reason`, when none.
std::string busAddress(GBusType type, std::string& reason);

enum class Outcome { replied, timedOut, failed };

// One synchronous call that waits at most `timeoutMs`, and no longer once
// `cancellable` is cancelled (from any thread). `parameters` is consumed.
// Null unless `outcome` is `replied`.
Variant call(GDBusConnection* connection, const char* destination, const char* path, const char* interface,
             const char* method, GVariant* parameters, const char* replyType, int timeoutMs,
             Outcome* outcome = nullptr, GCancellable* cancellable = nullptr);
// A property through org.freedesktop.DBus.Properties.Get, unwrapped.
Variant property(GDBusConnection* connection, const char* destination, const char* path, const char* interface,
                 const char* name, int timeoutMs, Outcome* outcome = nullptr, GCancellable* cancellable = nullptr);
// Whether some connection owns `name` on the bus.
bool hasOwner(GDBusConnection* connection, const char* name, int timeoutMs);

}  // namespace tarnwick::gdbus
