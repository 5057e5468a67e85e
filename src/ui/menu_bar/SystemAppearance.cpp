#include "ui/menu_bar/SystemAppearance.hpp"

#include <gio/gio.h>

namespace tarnwick {

namespace {

constexpr const char* kPortal = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kSettings = "org.freedesktop.portal.Settings";
constexpr const char* kNamespace = "org.freedesktop.appearance";
constexpr const char* kKey = "color-scheme";
constexpr int kReadTimeoutMs = 2000;

// The portal's value: 1 prefers dark, 0 (no preference) and 2 prefer light.
// Older portals wrap the value in one more variant.
bool prefersDark(GVariant* value) {
    GVariant* inner = g_variant_ref(value);
    while (g_variant_is_of_type(inner, G_VARIANT_TYPE_VARIANT)) {
        GVariant* next = g_variant_get_variant(inner);
        g_variant_unref(inner);
        inner = next;
    }
    const bool dark = g_variant_is_of_type(inner, G_VARIANT_TYPE_UINT32) && g_variant_get_uint32(inner) == 1;
    g_variant_unref(inner);
    return dark;
}

}  // namespace

SystemAppearance::SystemAppearance(bool watch, QObject* parent) : QObject(parent) {
    if (!watch) return;
    cancellable_ = g_cancellable_new();
    g_bus_get(G_BUS_TYPE_SESSION, cancellable_, &SystemAppearance::busReady, this);
}

SystemAppearance::~SystemAppearance() {
    if (cancellable_) {
        // Pending callbacks see the cancellation and never touch this object.
        g_cancellable_cancel(cancellable_);
        g_object_unref(cancellable_);
    }
    if (bus_) {
        if (subscription_) g_dbus_connection_signal_unsubscribe(bus_, subscription_);
        g_object_unref(bus_);
    }
}

void SystemAppearance::setDark(bool dark) {
    if (dark == dark_) return;
    dark_ = dark;
    Q_EMIT changed();
}

void SystemAppearance::busReady(GObject*, GAsyncResult* result, void* self) {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_finish(result, &error);
    if (!bus) {
        g_error_free(error);  // cancelled, or no session bus: light
        return;
    }
    auto* appearance = static_cast<SystemAppearance*>(self);
    appearance->bus_ = bus;
    appearance->subscription_ = g_dbus_connection_signal_subscribe(
        bus, kPortal, kSettings, "SettingChanged", kPortalPath, kNamespace, G_DBUS_SIGNAL_FLAGS_NONE,
        &SystemAppearance::settingChanged, self, nullptr);
    g_dbus_connection_call(bus, kPortal, kPortalPath, kSettings, "Read", g_variant_new("(ss)", kNamespace, kKey),
                           G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, kReadTimeoutMs, appearance->cancellable_,
                           &SystemAppearance::settingRead, self);
}

void SystemAppearance::settingRead(GObject* source, GAsyncResult* result, void* self) {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    if (!reply) {
        g_error_free(error);  // cancelled, or no portal: light
        return;
    }
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    static_cast<SystemAppearance*>(self)->setDark(prefersDark(value));
    g_variant_unref(value);
    g_variant_unref(reply);
}

void SystemAppearance::settingChanged(GDBusConnection*, const char*, const char*, const char*, const char*,
                                      GVariant* parameters, void* self) {
    const char* ns = nullptr;
    const char* key = nullptr;
    GVariant* value = nullptr;
    g_variant_get(parameters, "(&s&sv)", &ns, &key, &value);
    if (g_strcmp0(ns, kNamespace) == 0 && g_strcmp0(key, kKey) == 0) {
        static_cast<SystemAppearance*>(self)->setDark(prefersDark(value));
    }
    g_variant_unref(value);
}

}  // namespace tarnwick
