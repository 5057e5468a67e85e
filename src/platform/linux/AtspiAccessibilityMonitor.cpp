#include "platform/linux/AtspiAccessibilityMonitor.hpp"

#include <atspi/atspi-constants.h>
#include <gio/gio.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <deque>
#include <map>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/linux/GDBusCalls.hpp"
#include "shared/MonotonicClock.hpp"
#include "shared/SerialQueue.hpp"

namespace tarnwick {
namespace {

constexpr const char* kBusName = "org.a11y.Bus";
constexpr const char* kBusPath = "/org/a11y/bus";
constexpr const char* kStatusInterface = "org.a11y.Status";
constexpr const char* kAccessible = "org.a11y.atspi.Accessible";
constexpr const char* kNullPath = "/org/a11y/atspi/null";
constexpr const char* kRegistryName = AtspiAccessibilityMonitor::registryName;
constexpr const char* kRegistryRoot = "/org/a11y/atspi/accessible/root";
// The search for a focus that was set before we listened: at most this many
// objects and this long, on the monitor's thread.
constexpr int kSeedMaxNodes = 600;
constexpr double kSeedBudgetSeconds = 1.5;
// A search that ran out of time or found no focus (a busy desktop, a window
// not yet active) is tried again, sooner first, until a focus is known.
constexpr guint kSeedFirstRetryMs = 500;
constexpr guint kSeedLongestRetryMs = 8000;
// Each later search gives a slow program's calls longer, up to this, within
// the same budget; a search gives way to focus events and confirmations as
// soon as one waits.
constexpr int kSeedLongestCallTimeoutMs = 1000;
// A focused object whose reading failed (its program did not answer in time)
// is read again, sooner first, while it keeps the focus: capture stays paused
// until then, and no new focus event may come for a long while.
constexpr guint kResolveFirstRetryMs = 250;
constexpr guint kResolveLongestRetryMs = 4000;
// Likewise a confirmation that got no answer in time (the program busy) is
// asked again while the focus reading it confirms is the newest and nothing
// newer was asked; a resolved late answer brings capture's next refresh.
constexpr guint kConfirmFirstRetryMs = 250;
constexpr guint kConfirmLongestRetryMs = 4000;
// The check of the focused object's role after typing reached it answers
// within this, or the object is read again in full.
constexpr int kRoleCheckTimeoutMs = 100;
// The focus and page events the desktop's programs must send us, in both
// spellings in use: toolkits read the registry's list differently. Besides
// focus moves, the focused object's own changes: a field that turns into a
// password field keeps the focus (GTK says so with a role change; Qt says
// nothing, so the text it reports typed there brings a check of its role),
// and a window's name can take on a private-window marker.
constexpr const char* kEvents[] = {"object:state-changed:focused",
                                   "Object:StateChanged:Focused",
                                   "object:state-changed",
                                   "Object:StateChanged",
                                   "object:property-change:accessible-role",
                                   "Object:PropertyChange:AccessibleRole",
                                   "object:property-change:accessible-name",
                                   "Object:PropertyChange:AccessibleName",
                                   "object:text-changed",
                                   "Object:TextChanged",
                                   "document:load-complete",
                                   "Document:LoadComplete"};
// Where the bus is the only witness of the focused window: a program's window
// that goes inactive takes the focus with it, whether or not its toolkit also
// says that its focused object lost the focus (Qt does not).
constexpr const char* kWindowEvents[] = {"window:activate", "Window:Activate", "window:deactivate", "Window:Deactivate"};

using gdbus::Error;
using gdbus::Variant;

std::string roleName(guint32 role) {
    switch (role) {
    case ATSPI_ROLE_PASSWORD_TEXT: return "password text";
    case ATSPI_ROLE_TERMINAL: return "terminal";
    case ATSPI_ROLE_TEXT: return "text";
    case ATSPI_ROLE_ENTRY: return "entry";
    case ATSPI_ROLE_DOCUMENT_WEB: return "document web";
    case ATSPI_ROLE_DOCUMENT_FRAME: return "document frame";
    case ATSPI_ROLE_FRAME: return "frame";
    case ATSPI_ROLE_WINDOW: return "window";
    case ATSPI_ROLE_DIALOG: return "dialog";
    case ATSPI_ROLE_PUSH_BUTTON: return "push button";
    default: return "role " + std::to_string(role);
    }
}

bool hasState(const std::vector<guint32>& words, guint32 state) {
    const std::size_t word = state / 32;
    return word < words.size() && (words[word] & (1u << (state % 32))) != 0;
}

}  // namespace

struct AtspiAccessibilityMonitor::Bus {
    AtspiAccessibilityMonitor& owner;
    GMainContext* context = g_main_context_new();
    GMainLoop* loop = g_main_loop_new(context, FALSE);
    // Cancelled when the monitor goes, so that a question still waiting fails
    // at once: at quit the focus is often our own window, whose answers wait
    // on the main thread, which waits here.
    GCancellable* cancellable = g_cancellable_new();
    GDBusConnection* session = nullptr;
    GDBusConnection* a11y = nullptr;
    guint statusSubscription = 0;
    guint focusSubscription = 0;
    guint loadSubscription = 0;
    std::string focusSender, focusPath;  // the object that has the focus
    // What its last reading found: its role and its window (empty until read).
    std::optional<guint32> focusRole;
    std::string focusWindowPath;
    // The field that has been a password field since it took the focus. It
    // stays secret whatever its role says later ("show password" makes it
    // plain text in place), until the focus goes to another field or window.
    // A browser that replaces the revealed field's object focuses the new
    // one, in the old one's place, while the old one is gone: the secret
    // follows it.
    struct SecretField {
        std::string sender, path, windowPath;
        std::optional<std::array<gint32, 4>> extents;  // its place in its window
    };
    std::optional<SecretField> secretField;
    // The object events of the focused program, followed while it has the focus.
    guint programSubscription = 0;
    std::string programSender;
    guint roleCheckSource = 0;
    std::uint64_t serial = 0;
    guint seedRetrySource = 0;
    guint seedRetryMs = kSeedFirstRetryMs;
    int seedCallTimeoutMs = AtspiAccessibilityMonitor::callTimeoutMs;
    guint resolveRetrySource = 0;
    guint resolveRetryMs = kResolveFirstRetryMs;
    guint confirmRetrySource = 0;
    guint confirmRetryMs = kConfirmFirstRetryMs;
    guint focusLossSource = 0;
    guint windowSubscription = 0;
    struct ProgramDescription {
        std::string name, toolkit, version;
    };
    std::map<std::string, ProgramDescription> programs;  // by bus name

    explicit Bus(AtspiAccessibilityMonitor& monitor) : owner(monitor) {}
    ~Bus() {
        disconnectA11y();
        if (session) {
            if (statusSubscription) g_dbus_connection_signal_unsubscribe(session, statusSubscription);
            g_dbus_connection_close_sync(session, nullptr, nullptr);
            g_object_unref(session);
        }
        g_main_loop_unref(loop);
        g_main_context_unref(context);
        g_object_unref(cancellable);
    }

    Variant call(GDBusConnection* connection, const char* destination, const char* path, const char* interface,
                 const char* method, GVariant* parameters, const char* replyType, int timeoutMs) {
        return gdbus::call(connection, destination, path, interface, method, parameters, replyType, timeoutMs,
                           nullptr, cancellable);
    }

    Variant getProperty(GDBusConnection* connection, const char* destination, const char* path,
                        const char* interface, const char* name, int timeoutMs) {
        return gdbus::property(connection, destination, path, interface, name, timeoutMs, nullptr, cancellable);
    }

    bool stopping() const { return g_cancellable_is_cancelled(cancellable); }

    void start() {
        std::string reason;
        const std::string address = gdbus::busAddress(G_BUS_TYPE_SESSION, reason);
        if (!address.empty()) session = gdbus::openBus(address, reason);
        if (!session) {
            std::lock_guard lock(owner.mutex_);
            owner.reason_ = "The session bus cannot be reached: " + reason;
            return;
        }
        statusSubscription = g_dbus_connection_signal_subscribe(
            session, kBusName, "org.freedesktop.DBus.Properties", "PropertiesChanged", kBusPath, kStatusInterface,
            G_DBUS_SIGNAL_FLAGS_NONE, &Bus::onStatusChanged, this, nullptr);
        Variant enabled = getProperty(session, kBusName, kBusPath, kStatusInterface, "IsEnabled", 2000);
        applyEnabled(enabled && g_variant_is_of_type(enabled.get(), G_VARIANT_TYPE_BOOLEAN) &&
                     g_variant_get_boolean(enabled.get()));
    }

    static void onStatusChanged(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                                GVariant* parameters, gpointer self) {
        const gchar* interface = nullptr;
        GVariant* changed = nullptr;
        GVariant* invalidated = nullptr;
        g_variant_get(parameters, "(&s@a{sv}@as)", &interface, &changed, &invalidated);
        gboolean value = FALSE;
        if (g_variant_lookup(changed, "IsEnabled", "b", &value)) static_cast<Bus*>(self)->applyEnabled(value);
        g_variant_unref(changed);
        g_variant_unref(invalidated);
    }

    void applyEnabled(bool enabled) {
        if (enabled && !a11y) connectA11y();
        if (!enabled) {
            disconnectA11y();
            owner.seenOff_ = true;
        }
        owner.setEnabled(enabled && a11y != nullptr);
    }

    void connectA11y() {
        Variant reply = call(session, kBusName, kBusPath, "org.a11y.Bus", "GetAddress", nullptr, "(s)", 2000);
        if (!reply) return;
        const gchar* address = nullptr;
        g_variant_get(reply.get(), "(&s)", &address);
        std::string reason;
        a11y = gdbus::openBus(address, reason);
        if (!a11y) return;
        focusSubscription = g_dbus_connection_signal_subscribe(a11y, nullptr, "org.a11y.atspi.Event.Object",
                                                               "StateChanged", nullptr, "focused",
                                                               G_DBUS_SIGNAL_FLAGS_NONE, &Bus::onFocus, this, nullptr);
        loadSubscription = g_dbus_connection_signal_subscribe(a11y, nullptr, "org.a11y.atspi.Event.Document",
                                                              "LoadComplete", nullptr, nullptr,
                                                              G_DBUS_SIGNAL_FLAGS_NONE, &Bus::onLoad, this, nullptr);
        for (const char* event : kEvents) {
            call(a11y, "org.a11y.atspi.Registry", "/org/a11y/atspi/registry", "org.a11y.atspi.Registry",
                 "RegisterEvent", g_variant_new("(s@ass)", event, g_variant_new_strv(nullptr, 0), ""), nullptr, 2000);
        }
        if (owner.describePrograms_) {
            windowSubscription = g_dbus_connection_signal_subscribe(a11y, nullptr, "org.a11y.atspi.Event.Window",
                                                                    nullptr, nullptr, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
                                                                    &Bus::onWindow, this, nullptr);
            for (const char* event : kWindowEvents) {
                call(a11y, "org.a11y.atspi.Registry", "/org/a11y/atspi/registry", "org.a11y.atspi.Registry",
                     "RegisterEvent", g_variant_new("(s@ass)", event, g_variant_new_strv(nullptr, 0), ""), nullptr,
                     2000);
            }
        }
        seedRetryMs = kSeedFirstRetryMs;
        seedCallTimeoutMs = callTimeoutMs;
        seedFocus();
    }

    // The focused object gave the focus up. A focus that merely moves (Tab,
    // a click) is taken by another object at once; one that stays away went
    // to a program that does not tell the bus (or to none).
    void scheduleFocusLoss() {
        cancelFocusLoss();
        GSource* source = g_timeout_source_new(AtspiAccessibilityMonitor::focusLossGraceMs);
        g_source_set_callback(source, [](gpointer self) -> gboolean {
            auto* bus = static_cast<Bus*>(self);
            bus->focusLossSource = 0;
            bus->cancelResolveRetry();
            bus->cancelConfirmRetry();
            bus->forgetFocus();
            FocusedElement none;
            none.serial = ++bus->serial;
            bus->owner.publish(none);
            return G_SOURCE_REMOVE;
        }, this, nullptr);
        focusLossSource = g_source_attach(source, context);
        g_source_unref(source);
    }

    // Removes the pending source of `id` from the loop, if any, and clears `id`.
    void cancelSource(guint& id) {
        if (!id) return;
        if (GSource* source = g_main_context_find_source_by_id(context, id)) g_source_destroy(source);
        id = 0;
    }

    void cancelFocusLoss() { cancelSource(focusLossSource); }

    // The application object of the program `sender`, read once per program.
    const ProgramDescription& describeProgram(const std::string& sender) {
        if (auto it = programs.find(sender); it != programs.end()) return it->second;
        ProgramDescription description;
        description.name = stringProperty(sender, kRegistryRoot, "Name");
        auto applicationString = [&](const char* name) -> std::string {
            Variant value = getProperty(a11y, sender.c_str(), kRegistryRoot, "org.a11y.atspi.Application", name,
                                        callTimeoutMs);
            if (!value || !g_variant_is_of_type(value.get(), G_VARIANT_TYPE_STRING)) return {};
            return g_variant_get_string(value.get(), nullptr);
        };
        description.toolkit = applicationString("ToolkitName");
        description.version = applicationString("Version");
        if (programs.size() > 256) programs.clear();
        return programs.emplace(sender, std::move(description)).first->second;
    }

    void disconnectA11y() {
        cancelFocusLoss();
        programs.clear();
        cancelSeedRetry();
        cancelResolveRetry();
        cancelConfirmRetry();
        resolveRetryMs = kResolveFirstRetryMs;
        if (!a11y) return;
        g_dbus_connection_signal_unsubscribe(a11y, focusSubscription);
        g_dbus_connection_signal_unsubscribe(a11y, loadSubscription);
        if (windowSubscription) g_dbus_connection_signal_unsubscribe(a11y, windowSubscription);
        windowSubscription = 0;
        forgetFocus();
        g_dbus_connection_close_sync(a11y, nullptr, nullptr);
        g_object_unref(a11y);
        a11y = nullptr;
        FocusedElement none;
        none.serial = ++serial;
        owner.publish(none);
    }

    static void onFocus(GDBusConnection*, const gchar* sender, const gchar* path, const gchar*, const gchar*,
                        GVariant* parameters, gpointer self) {
        const gchar* detail = nullptr;
        gint gained = 0, detail2 = 0;
        g_variant_get_child(parameters, 0, "&s", &detail);
        g_variant_get_child(parameters, 1, "i", &gained);
        g_variant_get_child(parameters, 2, "i", &detail2);
        if (!detail || std::string_view(detail) != "focused" || !sender || !path) return;
        auto* bus = static_cast<Bus*>(self);
        if (gained != 1) {
            if (bus->owner.describePrograms_ && bus->focusSender == sender && bus->focusPath == path) bus->scheduleFocusLoss();
            return;
        }
        bus->cancelFocusLoss();
        // Where the monitor describes programs, a toolkit that says again that
        // the object it focused has the focus (GTK does, when a keyboard
        // comes) moves nothing.
        if (bus->owner.describePrograms_ && bus->focusSender == sender && bus->focusPath == path &&
            bus->owner.focusedElement().state == FocusedElement::State::resolved)
            return;
        bus->focusSender = sender;
        bus->focusPath = path;
        bus->resolveRetryMs = kResolveFirstRetryMs;
        bus->confirmRetryMs = kConfirmFirstRetryMs;
        bus->resolveFocus();
    }

    // The focused program's window went inactive, or another program's window
    // became active: unless a focus event follows, no program on the bus has
    // the focus.
    static void onWindow(GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar* member,
                         GVariant*, gpointer self) {
        auto* bus = static_cast<Bus*>(self);
        if (!sender || !member || bus->focusSender.empty()) return;
        const std::string_view event(member);
        const bool focused = bus->focusSender == sender;
        if ((event == "Deactivate" && focused) || (event == "Activate" && !focused)) bus->scheduleFocusLoss();
    }

    void forgetFocus() {
        cancelRoleCheck();
        focusSender.clear();
        focusPath.clear();
        focusRole.reset();
        focusWindowPath.clear();
        followProgram({});
    }

    // Subscribes to the object events of `sender` alone (none for an empty name).
    void followProgram(const std::string& sender) {
        if (sender == programSender && (programSubscription || sender.empty())) return;
        if (programSubscription) g_dbus_connection_signal_unsubscribe(a11y, programSubscription);
        programSubscription = 0;
        programSender = sender;
        if (sender.empty() || !a11y) return;
        programSubscription =
            g_dbus_connection_signal_subscribe(a11y, sender.c_str(), "org.a11y.atspi.Event.Object", nullptr, nullptr,
                                               nullptr, G_DBUS_SIGNAL_FLAGS_NONE, &Bus::onObjectEvent, this, nullptr);
    }

    // An event of the focused program. Only its kind, its object and its state
    // are looked at: what a program reports typed is never read.
    static void onObjectEvent(GDBusConnection*, const gchar* sender, const gchar* path, const gchar*,
                              const gchar* member, GVariant* parameters, gpointer self) {
        auto* bus = static_cast<Bus*>(self);
        if (!sender || !path || !member || bus->focusSender != sender) return;
        if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE_TUPLE) || g_variant_n_children(parameters) < 2) return;
        const gchar* detail = nullptr;
        gint value = 0;
        Variant first(g_variant_get_child_value(parameters, 0));
        Variant second(g_variant_get_child_value(parameters, 1));
        if (g_variant_is_of_type(first.get(), G_VARIANT_TYPE_STRING)) detail = g_variant_get_string(first.get(), nullptr);
        if (g_variant_is_of_type(second.get(), G_VARIANT_TYPE_INT32)) value = g_variant_get_int32(second.get());
        bus->objectChanged(path, member, detail ? detail : "", value);
    }

    void objectChanged(std::string_view path, std::string_view member, std::string_view detail, gint value) {
        const bool focused = path == focusPath;
        if (member == "StateChanged") {
            if (!focused || detail == "focused") return;  // a focus event: onFocus reads it
            if (detail == "defunct") {
                if (value == 1) focusedObjectGone();
                return;
            }
            resolveFocus(true);
        } else if (member == "PropertyChange") {
            if (detail == "accessible-role" && (focused || isInsideFocus(std::string(path)))) resolveFocus(true);
            else if (detail == "accessible-name" && (focused || (!focusWindowPath.empty() && path == focusWindowPath)))
                resolveFocus(true);
        } else if (member == "TextChanged" && focused) {
            scheduleRoleCheck();
        }
    }

    // Whether `path` lies below the focused object, within the walk's reach.
    bool isInsideFocus(std::string path) {
        for (int depth = 0; depth < maxChainNodes; ++depth) {
            const auto parent = parentOf(focusSender, path);
            if (!parent) return false;
            if (*parent == focusPath) return true;
            if (!focusWindowPath.empty() && *parent == focusWindowPath) return false;
            path = *parent;
        }
        return false;
    }

    // Typing reached the focused object: its role is read again once the
    // events queued meanwhile are handled, and a new one (Qt's field switched
    // to password mode in place) brings a new reading. The keys typed during
    // this check are not held, so a program slow to answer gets the full
    // reading, which holds them. One whose last reading failed is busy no
    // more: it is read again now rather than at the next retry.
    void scheduleRoleCheck() {
        if (roleCheckSource) return;
        GSource* source = g_idle_source_new();
        g_source_set_callback(source, [](gpointer self) -> gboolean {
            auto* bus = static_cast<Bus*>(self);
            bus->roleCheckSource = 0;
            if (!bus->a11y || bus->focusSender.empty()) return G_SOURCE_REMOVE;
            if (!bus->focusRole) {
                bus->resolveFocus(true);
                return G_SOURCE_REMOVE;
            }
            const auto role = bus->roleOf(bus->focusSender, bus->focusPath, kRoleCheckTimeoutMs);
            if (!role || *role != *bus->focusRole) bus->resolveFocus(true);
            return G_SOURCE_REMOVE;
        }, this, nullptr);
        roleCheckSource = g_source_attach(source, context);
        g_source_unref(source);
    }

    void cancelRoleCheck() { cancelSource(roleCheckSource); }

    // The focused object went away without a focus event: whatever took its
    // place is looked for; until it is found and read, nothing is known.
    void focusedObjectGone() {
        const std::int32_t pid = owner.focusedElement().processId;
        cancelResolveRetry();
        cancelConfirmRetry();
        forgetFocus();
        FocusedElement gone;
        gone.serial = ++serial;
        gone.state = FocusedElement::State::resolving;
        gone.processId = pid;
        gone.inPlace = true;
        owner.publish(gone);
        seedRetryMs = kSeedFirstRetryMs;
        seedCallTimeoutMs = callTimeoutMs;
        searchFocus();
        if (!a11y || !focusSender.empty()) return;
        gone.state = FocusedElement::State::failed;
        owner.publish(gone);
        scheduleSeedRetry();
    }

    static void onLoad(GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar*, GVariant*,
                       gpointer self) {
        auto* bus = static_cast<Bus*>(self);
        if (sender && bus->focusSender == sender) bus->resolveFocus();  // the page under the focus changed
    }

    std::int32_t processOf(const std::string& sender) {
        Variant reply = call(a11y, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                             "GetConnectionUnixProcessID", g_variant_new("(s)", sender.c_str()), "(u)", 1000);
        if (!reply) return 0;
        guint32 pid = 0;
        g_variant_get(reply.get(), "(u)", &pid);
        return static_cast<std::int32_t>(pid);
    }

    std::optional<guint32> roleOf(const std::string& sender, const std::string& path, int timeoutMs = callTimeoutMs) {
        Variant reply = call(a11y, sender.c_str(), path.c_str(), kAccessible, "GetRole", nullptr, "(u)", timeoutMs);
        if (!reply) return std::nullopt;
        guint32 role = 0;
        g_variant_get(reply.get(), "(u)", &role);
        return role;
    }

    std::string stringProperty(const std::string& sender, const std::string& path, const char* name) {
        Variant value = getProperty(a11y, sender.c_str(), path.c_str(), kAccessible, name, callTimeoutMs);
        if (!value || !g_variant_is_of_type(value.get(), G_VARIANT_TYPE_STRING)) return {};
        return g_variant_get_string(value.get(), nullptr);
    }

    std::string documentUrl(const std::string& sender, const std::string& path) {
        Variant reply = call(a11y, sender.c_str(), path.c_str(), "org.a11y.atspi.Document", "GetAttributeValue",
                             g_variant_new("(s)", "DocURL"), "(s)", callTimeoutMs);
        if (!reply) return {};
        const gchar* url = nullptr;
        g_variant_get(reply.get(), "(&s)", &url);
        return url ? url : "";
    }

    std::optional<std::string> parentOf(const std::string& sender, const std::string& path) {
        Variant value = getProperty(a11y, sender.c_str(), path.c_str(), kAccessible, "Parent", callTimeoutMs);
        if (!value || !g_variant_is_of_type(value.get(), G_VARIANT_TYPE("(so)"))) return std::nullopt;
        const gchar* parentPath = nullptr;
        g_variant_get(value.get(), "(&s&o)", nullptr, &parentPath);
        if (!parentPath || std::string_view(parentPath) == kNullPath) return std::nullopt;
        return std::string(parentPath);
    }

    // Announces the change at once, then reads the object and its ancestors.
    // `inPlace`: the object read last changed where it is (see FocusedElement).
    void resolveFocus(bool inPlace = false) {
        cancelResolveRetry();
        cancelRoleCheck();
        const std::string sender = focusSender, path = focusPath;
        followProgram(sender);
        focusRole.reset();
        focusWindowPath.clear();
        FocusedElement focus;
        focus.serial = ++serial;
        focus.state = FocusedElement::State::resolving;
        focus.processId = processOf(sender);
        focus.inPlace = inPlace;
        owner.publish(focus);

        const auto role = roleOf(sender, path);
        if (!role) {
            focus.state = FocusedElement::State::failed;
            owner.publish(focus);
            scheduleResolveRetry();
            return;
        }
        focus.role = roleName(*role);
        walkAncestors(sender, path, *role, focus);
        focus.isPasswordField = keepsSecret(sender, path, *role, focus.windowPath);
        if (owner.describePrograms_) {
            const ProgramDescription& program = describeProgram(sender);
            focus.sender = sender;
            focus.applicationName = program.name;
            focus.toolkitName = program.toolkit;
            focus.toolkitVersion = program.version;
        }
        focus.state = FocusedElement::State::resolved;
        resolveRetryMs = kResolveFirstRetryMs;
        if (sender == focusSender && path == focusPath) {
            focusRole = *role;
            focusWindowPath = focus.windowPath;
        }
        owner.publish(focus);
    }

    // Whether the object `path` of `sender`, in the window `windowPath` and
    // with the role read now, is to be kept secret; arms and releases
    // `secretField` (see there).
    bool keepsSecret(const std::string& sender, const std::string& path, guint32 role, const std::string& windowPath) {
        const bool same = secretField && secretField->sender == sender && secretField->path == path;
        if (role == ATSPI_ROLE_PASSWORD_TEXT) {
            if (!same) secretField = SecretField{sender, path, windowPath, extentsOf(sender, path)};
            else if (!secretField->extents) secretField->extents = extentsOf(sender, path);
            return true;
        }
        if (!secretField) return false;
        if (same) {
            // A field just made may have no place yet: it has one by the time
            // the focus leaves it.
            if (!secretField->extents) secretField->extents = extentsOf(sender, path);
            return true;
        }
        SecretField& secret = *secretField;
        if (secret.sender == sender && secret.windowPath == windowPath) {
            // A button of the same form (the eye that reveals the field) does
            // not end it; another field does, unless it replaces the secret one.
            const auto states = statesOf(sender, path);
            if (!states || !hasState(*states, ATSPI_STATE_EDITABLE)) return false;
            if (inPlaceOf(secret.extents, extentsOf(sender, path)) && isGone(sender, secret.path)) {
                secret.path = path;
                secret.extents = extentsOf(sender, path);
                return true;
            }
        }
        secretField.reset();
        return false;
    }

    // The object's rectangle in its window (x, y, width, height), if it says.
    std::optional<std::array<gint32, 4>> extentsOf(const std::string& sender, const std::string& path) {
        Variant reply = call(a11y, sender.c_str(), path.c_str(), "org.a11y.atspi.Component", "GetExtents",
                             g_variant_new("(u)", guint32{ATSPI_COORD_TYPE_WINDOW}), "((iiii))", callTimeoutMs);
        if (!reply) return std::nullopt;
        std::array<gint32, 4> box{};
        g_variant_get(reply.get(), "((iiii))", &box[0], &box[1], &box[2], &box[3]);
        if (box[2] <= 0 || box[3] <= 0) return std::nullopt;
        return box;
    }

    // Whether a field at `now` may stand where the one at `before` stood: they
    // overlap over half of either, or one of them has no place yet (a page
    // still laying out its new field).
    static bool inPlaceOf(const std::optional<std::array<gint32, 4>>& before,
                          const std::optional<std::array<gint32, 4>>& now) {
        if (!before || !now) return true;
        const auto& a = *before;
        const auto& b = *now;
        const std::int64_t w = std::min(a[0] + a[2], b[0] + b[2]) - std::max(a[0], b[0]);
        const std::int64_t h = std::min(a[1] + a[3], b[1] + b[3]) - std::max(a[1], b[1]);
        if (w <= 0 || h <= 0) return false;
        const std::int64_t shared = w * h;
        return 2 * shared > std::int64_t{a[2]} * a[3] || 2 * shared > std::int64_t{b[2]} * b[3];
    }

    // Whether the object no longer answers, or says it is gone. A program too
    // busy to answer counts as gone, which keeps a secret rather than lose it.
    bool isGone(const std::string& sender, const std::string& path) {
        const auto states = statesOf(sender, path);
        return !states || hasState(*states, ATSPI_STATE_DEFUNCT);
    }

    void scheduleResolveRetry() {
        GSource* source = g_timeout_source_new(resolveRetryMs);
        struct Retry {
            Bus* bus;
            std::string sender, path;
        };
        g_source_set_callback(
            source,
            [](gpointer data) -> gboolean {
                auto* retry = static_cast<Retry*>(data);
                Bus* bus = retry->bus;
                bus->resolveRetrySource = 0;
                // Only while the object read last still has the focus.
                if (bus->a11y && bus->focusSender == retry->sender && bus->focusPath == retry->path) bus->resolveFocus();
                return G_SOURCE_REMOVE;
            },
            new Retry{this, focusSender, focusPath}, [](gpointer data) { delete static_cast<Retry*>(data); });
        resolveRetrySource = g_source_attach(source, context);
        g_source_unref(source);
        resolveRetryMs = std::min(resolveRetryMs * 2, kResolveLongestRetryMs);
    }

    void cancelResolveRetry() { cancelSource(resolveRetrySource); }

    // Up from the focused object, at most `maxChainNodes` nodes: a terminal
    // around it, the web document it sits in and the name of its window (the
    // node just below the application, whatever role the toolkit gives it).
    void walkAncestors(const std::string& sender, std::string path, guint32 role, FocusedElement& focus) {
        std::string topLevel;
        for (int depth = 0; depth < maxChainNodes; ++depth) {
            if (depth > 0) {
                const auto next = roleOf(sender, path);
                if (!next) return;
                role = *next;
            }
            if (role == ATSPI_ROLE_APPLICATION) break;
            topLevel = path;
            if (role == ATSPI_ROLE_TERMINAL) focus.isTerminal = true;
            if (role == ATSPI_ROLE_DOCUMENT_WEB || role == ATSPI_ROLE_DOCUMENT_FRAME) {
                if (focus.documentUrl.empty()) {
                    focus.documentUrl = documentUrl(sender, path);
                    focus.documentIsTopLevel = !focus.documentUrl.empty();
                } else {
                    focus.documentIsTopLevel = false;  // the page found is inside another document
                }
            }
            const auto parent = parentOf(sender, path);
            if (!parent) break;
            if (depth + 1 == maxChainNodes) return;  // the window lies beyond the walk
            path = *parent;
        }
        if (!topLevel.empty()) focus.windowName = stringProperty(sender, topLevel, "Name");
        focus.windowPath = topLevel;
    }

    std::optional<std::vector<guint32>> statesOf(const std::string& sender, const std::string& path,
                                                 int timeoutMs = callTimeoutMs) {
        Variant reply = call(a11y, sender.c_str(), path.c_str(), kAccessible, "GetState", nullptr, "(au)", timeoutMs);
        if (!reply) return std::nullopt;
        std::vector<guint32> words;
        GVariantIter* iter = nullptr;
        g_variant_get(reply.get(), "(au)", &iter);
        guint32 word = 0;
        while (g_variant_iter_next(iter, "u", &word)) words.push_back(word);
        g_variant_iter_free(iter);
        return words;
    }

    std::vector<std::pair<std::string, std::string>> childrenOf(const std::string& sender, const std::string& path,
                                                                int timeoutMs = callTimeoutMs) {
        std::vector<std::pair<std::string, std::string>> children;
        Variant reply =
            call(a11y, sender.c_str(), path.c_str(), kAccessible, "GetChildren", nullptr, "(a(so))", timeoutMs);
        if (!reply) return children;
        GVariantIter* iter = nullptr;
        g_variant_get(reply.get(), "(a(so))", &iter);
        const gchar* name = nullptr;
        const gchar* child = nullptr;
        while (g_variant_iter_next(iter, "(&s&o)", &name, &child)) {
            if (child && std::string_view(child) != kNullPath) children.emplace_back(name && *name ? name : sender, child);
        }
        g_variant_iter_free(iter);
        return children;
    }

    // Whether the registry answered a question sent now. It answers in turn,
    // so it has answered every key question sent to it before this one. A
    // registry that is gone holds no key; one that does not answer may.
    bool registryAnswered() {
        gdbus::Outcome outcome = gdbus::Outcome::failed;
        gdbus::call(a11y, owner.keyRegistry_.c_str(), "/org/a11y/atspi/registry", "org.a11y.atspi.Registry",
                    "GetRegisteredEvents", nullptr, nullptr, callTimeoutMs, &outcome, cancellable);
        return outcome != gdbus::Outcome::timedOut;
    }

    // The live confirmation: the object of reading `forSerial` still has the
    // focused state, and its role now.
    void confirm(std::uint64_t forSerial, double sentAt) {
        FocusedElement answer;
        answer.state = FocusedElement::State::failed;
        // The program answers D-Bus and X events in an order of its own: first
        // make sure it has read the keys sent before this question.
        const auto settled = [this] {
            return !stopping() && (!owner.inputBarrier_ || owner.inputBarrier_(callTimeoutMs));
        };
        if (settled() && a11y && forSerial == serial && !focusSender.empty()) {
            const auto states = statesOf(focusSender, focusPath);
            const auto role = states ? roleOf(focusSender, focusPath) : std::nullopt;
            // A program can answer the barrier and these questions before its
            // widgets have the keys it read: a toolkit that reads its input in
            // batches, and an accessibility bridge that holds each key until
            // the registry has said no listener takes it (Qt's then queues the
            // key behind what already waits). Having answered, the program has
            // asked the registry about those keys; the registry answering next
            // means the program has its answers; one more question to the
            // program then puts the keys ahead of the last one. Only a focus
            // that holds across all of that counts.
            const bool focused = states && role && hasState(*states, ATSPI_STATE_FOCUSED);
            const auto roleAgain =
                focused && settled() && registryAnswered() ? roleOf(focusSender, focusPath) : std::nullopt;
            const auto statesAgain = roleAgain ? statesOf(focusSender, focusPath) : std::nullopt;
            if (statesAgain && hasState(*statesAgain, ATSPI_STATE_FOCUSED) && forSerial == serial) {
                answer = owner.focusedElement();
                answer.role = roleName(*roleAgain);
                answer.isPasswordField = keepsSecret(focusSender, focusPath, *roleAgain, answer.windowPath);
                answer.confirmedAt = sentAt;
            }
        }
        if (answer.state == FocusedElement::State::resolved) {
            confirmRetryMs = kConfirmFirstRetryMs;
        } else if (a11y && forSerial == serial) {
            scheduleConfirmRetry(forSerial, sentAt);
        }
        owner.answerConfirmation(forSerial, sentAt, answer);
    }

    void scheduleConfirmRetry(std::uint64_t forSerial, double sentAt) {
        cancelConfirmRetry();
        struct Retry {
            Bus* bus;
            std::uint64_t serial;
            double sentAt;
        };
        GSource* source = g_timeout_source_new(confirmRetryMs);
        g_source_set_callback(
            source,
            [](gpointer data) -> gboolean {
                auto* retry = static_cast<Retry*>(data);
                Bus* bus = retry->bus;
                bus->confirmRetrySource = 0;
                if (bus->serial != retry->serial) return G_SOURCE_REMOVE;  // the focus moved: its event decides
                const double askedAt = bus->owner.reaskConfirmation(retry->serial, retry->sentAt);
                if (askedAt >= 0) bus->confirm(retry->serial, askedAt);
                return G_SOURCE_REMOVE;
            },
            new Retry{this, forSerial, sentAt}, [](gpointer data) { delete static_cast<Retry*>(data); });
        confirmRetrySource = g_source_attach(source, context);
        g_source_unref(source);
        confirmRetryMs = std::min(confirmRetryMs * 2, kConfirmLongestRetryMs);
    }

    void cancelConfirmRetry() { cancelSource(confirmRetrySource); }

    // A focus that was set before we listened (the editor the user had open
    // when the program started) sends no event: look for the focused object
    // inside the active windows of the programs on the bus, bounded in objects
    // and time.
    void seedFocus() {
        if (!a11y || !focusSender.empty()) return;
        searchFocus();
        if (a11y && focusSender.empty()) scheduleSeedRetry();
    }

    void scheduleSeedRetry() {
        if (seedRetrySource) return;
        GSource* source = g_timeout_source_new(seedRetryMs);
        g_source_set_callback(source, [](gpointer self) -> gboolean {
            auto* bus = static_cast<Bus*>(self);
            bus->seedRetrySource = 0;
            bus->seedFocus();
            return G_SOURCE_REMOVE;
        }, this, nullptr);
        seedRetrySource = g_source_attach(source, context);
        g_source_unref(source);
        seedRetryMs = std::min(seedRetryMs * 2, kSeedLongestRetryMs);
        seedCallTimeoutMs = std::min(seedCallTimeoutMs * 2, kSeedLongestCallTimeoutMs);
    }

    void cancelSeedRetry() { cancelSource(seedRetrySource); }

    void searchFocus() {
        const int timeoutMs = seedCallTimeoutMs;
        const double deadline = MonotonicClock::nowSeconds() + kSeedBudgetSeconds;
        int visited = 0;
        auto inTime = [&] {
            return visited < kSeedMaxNodes && MonotonicClock::nowSeconds() < deadline &&
                   !g_main_context_pending(context);
        };
        for (const auto& [application, root] : childrenOf(kRegistryName, kRegistryRoot, timeoutMs)) {
            if (!inTime()) return;
            std::deque<std::pair<std::string, std::string>> queue;
            for (const auto& window : childrenOf(application, root, timeoutMs)) {
                ++visited;
                const auto states = statesOf(window.first, window.second, timeoutMs);
                if (states && hasState(*states, ATSPI_STATE_ACTIVE)) queue.push_back(window);
            }
            while (!queue.empty() && inTime()) {
                auto [sender, path] = std::move(queue.front());
                queue.pop_front();
                ++visited;
                const auto states = statesOf(sender, path, timeoutMs);
                if (!states) continue;
                if (hasState(*states, ATSPI_STATE_FOCUSED)) {
                    if (!focusSender.empty()) return;  // a focus event came first
                    focusSender = sender;
                    focusPath = path;
                    resolveFocus();
                    return;
                }
                for (auto& child : childrenOf(sender, path, timeoutMs)) queue.push_back(std::move(child));
            }
        }
    }

    void enable() {
        call(session, kBusName, kBusPath, "org.freedesktop.DBus.Properties", "Set",
             g_variant_new("(ssv)", kStatusInterface, "IsEnabled", g_variant_new_boolean(TRUE)), nullptr, 2000);
    }
};

AtspiAccessibilityMonitor::AtspiAccessibilityMonitor(std::function<bool(int)> inputBarrier, std::string keyRegistry,
                                                     bool describePrograms)
    : inputBarrier_(std::move(inputBarrier)),
      keyRegistry_(std::move(keyRegistry)),
      describePrograms_(describePrograms),
      bus_(std::make_unique<Bus>(*this)) {
    thread_ = std::thread([this] { run(); });
}

AtspiAccessibilityMonitor::~AtspiAccessibilityMonitor() {
    g_cancellable_cancel(bus_->cancellable);
    g_main_context_invoke(bus_->context, [](gpointer loop) -> gboolean {
        g_main_loop_quit(static_cast<GMainLoop*>(loop));
        return G_SOURCE_REMOVE;
    }, bus_->loop);
    thread_.join();
}

void AtspiAccessibilityMonitor::run() {
    setCurrentThreadName("Tarnwick.A11y");
    g_main_context_push_thread_default(bus_->context);
    bus_->start();
    g_main_loop_run(bus_->loop);
    bus_->disconnectA11y();
    g_main_context_pop_thread_default(bus_->context);
}

void AtspiAccessibilityMonitor::requestEnable() {
    g_main_context_invoke(bus_->context, [](gpointer self) -> gboolean {
        auto* bus = static_cast<Bus*>(self);
        if (bus->session) bus->enable();
        return G_SOURCE_REMOVE;
    }, bus_.get());
}

FocusedElement AtspiAccessibilityMonitor::focusedElement() const {
    std::lock_guard lock(mutex_);
    return focus_;
}

FocusedElement AtspiAccessibilityMonitor::confirmFocus(std::int32_t processId, double notBefore, double budgetMs) {
    std::unique_lock lock(mutex_);
    if (processId <= 0 || focus_.state != FocusedElement::State::resolved || focus_.processId != processId) return {};
    const std::uint64_t serial = focus_.serial;
    auto current = [&] { return confirmation_.serial == serial && confirmation_.sentAt >= notBefore; };
    if (current() && confirmation_.answered) return confirmation_.reading;
    if (!current()) {
        confirmation_ = Confirmation{serial, std::max(MonotonicClock::nowSeconds(), notBefore), false, false, {}};
        struct Query {
            Bus* bus;
            std::uint64_t serial;
            double sentAt;
        };
        g_main_context_invoke_full(
            bus_->context, G_PRIORITY_HIGH,
            [](gpointer data) -> gboolean {
                auto* query = static_cast<Query*>(data);
                query->bus->confirm(query->serial, query->sentAt);
                return G_SOURCE_REMOVE;
            },
            new Query{bus_.get(), serial, confirmation_.sentAt}, [](gpointer data) { delete static_cast<Query*>(data); });
    }
    confirmation_.waiting = true;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::microseconds(static_cast<std::int64_t>(budgetMs * 1000.0));
    confirmed_.wait_until(lock, deadline, [&] { return !current() || confirmation_.answered; });
    if (!current()) return {};
    confirmation_.waiting = false;
    if (confirmation_.answered) return confirmation_.reading;
    FocusedElement awaited;
    awaited.state = FocusedElement::State::resolving;
    awaited.serial = serial;
    awaited.processId = processId;
    return awaited;
}

double AtspiAccessibilityMonitor::reaskConfirmation(std::uint64_t serial, double sentAt) {
    std::lock_guard lock(mutex_);
    // Only when the unanswered question is still the newest one asked.
    if (confirmation_.serial != serial || confirmation_.sentAt != sentAt || !confirmation_.answered ||
        confirmation_.reading.state == FocusedElement::State::resolved)
        return -1;
    confirmation_ = Confirmation{serial, std::max(MonotonicClock::nowSeconds(), sentAt), false, false, {}};
    return confirmation_.sentAt;
}

void AtspiAccessibilityMonitor::answerConfirmation(std::uint64_t serial, double sentAt, const FocusedElement& answer) {
    bool late;
    {
        std::lock_guard lock(mutex_);
        if (confirmation_.serial != serial || confirmation_.sentAt != sentAt) return;
        confirmation_.answered = true;
        confirmation_.reading = answer;
        late = !confirmation_.waiting;
    }
    confirmed_.notify_all();
    if (late && answer.state == FocusedElement::State::resolved) focusConfirmed.emit(answer);
}

std::string AtspiAccessibilityMonitor::unavailableReason() const {
    std::lock_guard lock(mutex_);
    return reason_;
}

void AtspiAccessibilityMonitor::setEnabled(bool enabled) {
    if (enabled_.exchange(enabled) != enabled) enabledChanged.emit(enabled);
}

void AtspiAccessibilityMonitor::publish(const FocusedElement& reading) {
    FocusedElement focus = reading;
    {
        std::lock_guard lock(mutex_);
        const bool unsafe = focus.state == FocusedElement::State::failed ||
                            (focus.state == FocusedElement::State::resolved && focus.isPasswordField);
        if (unsafe) lastUnsafeSerial_ = focus.serial;
        focus.lastUnsafeSerial = lastUnsafeSerial_;
        focus_ = focus;
    }
    focusChanged.emit(focus);
}

}  // namespace tarnwick
