#include "platform/linux/WaylandSession.hpp"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string_view>

#include "platform/linux/DesktopEntryApplications.hpp"
#include "platform/linux/GDBusCalls.hpp"
#include "platform/linux/ProcessName.hpp"

namespace tarnwick {

std::optional<std::string> waylandSessionReason(const char* sessionType, const char* waylandDisplay) {
    // The session type says it when the login manager set it; without it, a
    // Wayland display to talk to gives the session away.
    const bool wayland = sessionType && *sessionType ? std::string_view(sessionType) == "wayland"
                                                     : waylandDisplay && *waylandDisplay;
    if (!wayland) return std::nullopt;
    return std::string(
        "Capture is unavailable in a Wayland session: keystrokes typed into Wayland programs cannot be seen. "
        "Log in to an X11 session to record typing.");
}

std::optional<std::string> waylandSessionReason() {
    return waylandSessionReason(std::getenv("XDG_SESSION_TYPE"), std::getenv("WAYLAND_DISPLAY"));
}

bool isWaylandSession() { return waylandSessionReason().has_value(); }

std::string restartAfterGrantNote(bool wayland, const char* currentDesktop, const std::vector<std::string>& programs) {
    if (!wayland) return {};
    // XDG_CURRENT_DESKTOP is a colon-separated list ("KDE", "ubuntu:GNOME").
    if (currentDesktop && std::string_view(currentDesktop).find("KDE") != std::string_view::npos)
        return "Qt programs already open, KDE's own among them, are recorded once restarted: on KDE Plasma, log "
               "out and back in. GTK 3 programs are recorded at once.";
    if (programs.empty()) return {};
    constexpr std::size_t kNamed = 3;
    std::string list;
    const std::size_t named = std::min(programs.size(), kNamed);
    for (std::size_t i = 0; i < named; ++i) {
        if (i > 0) list += i + 1 == named && programs.size() <= kNamed ? " and " : ", ";
        list += programs[i];
    }
    if (programs.size() > kNamed) list += " and " + std::to_string(programs.size() - kNamed) + " more";
    return "Restart " + list + " to record typing in " + (programs.size() == 1 ? "it." : "them.");
}

std::string unrecordedProgramsNote(bool wayland) {
    if (!wayland) return {};
    return "GTK 4 programs, most of GNOME's own among them, are not recorded: they do not report their keys to the "
           "accessibility bus.";
}

std::string unrecordedProgramsNote() { return unrecordedProgramsNote(isWaylandSession()); }

std::string restartAfterGrantNote() {
    if (!isWaylandSession()) return {};
    return restartAfterGrantNote(true, std::getenv("XDG_CURRENT_DESKTOP"), qtProgramsOffTheAccessibilityBus());
}

namespace {

constexpr int kBusTimeoutMs = 1000;

// This user's processes (other than this one) that have Qt's GUI library
// loaded, by process id, with the names their user knows them by.
std::map<std::int32_t, std::string> qtProcesses() {
    std::map<std::int32_t, std::string> found;
    DIR* proc = opendir("/proc");
    if (!proc) return found;
    const uid_t self = getuid();
    DesktopEntryApplications entries;
    const auto entryName = [&entries](const std::string& id) -> std::optional<std::string> {
        const auto application = entries.find({id});
        return application ? application->displayName : std::nullopt;
    };
    while (const dirent* entry = readdir(proc)) {
        if (entry->d_name[0] < '1' || entry->d_name[0] > '9') continue;
        const std::int32_t pid = std::atoi(entry->d_name);
        if (pid == getpid()) continue;
        const std::string folder = std::string("/proc/") + entry->d_name;
        struct stat info {};
        if (stat(folder.c_str(), &info) != 0 || info.st_uid != self) continue;
        std::ifstream maps(folder + "/maps");
        std::string line;
        bool qt = false;
        while (!qt && std::getline(maps, line))
            qt = line.find("libQt5Gui.so") != std::string::npos || line.find("libQt6Gui.so") != std::string::npos;
        if (!qt) continue;
        const ProcessFacts facts = processFacts(pid);
        if (std::string name = knownProgramName(facts, entryName); !name.empty()) found[pid] = name;
    }
    closedir(proc);
    return found;
}

// The processes with a connection to the accessibility bus; none when it
// cannot be reached.
std::set<std::int32_t> accessibilityBusProcesses() {
    std::set<std::int32_t> pids;
    std::string reason;
    const std::string sessionAddress = gdbus::busAddress(G_BUS_TYPE_SESSION, reason);
    GDBusConnection* session = sessionAddress.empty() ? nullptr : gdbus::openBus(sessionAddress, reason);
    if (!session) return pids;
    gdbus::Variant address = gdbus::call(session, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", nullptr,
                                         "(s)", kBusTimeoutMs);
    g_dbus_connection_close_sync(session, nullptr, nullptr);
    g_object_unref(session);
    if (!address) return pids;
    const gchar* text = nullptr;
    g_variant_get(address.get(), "(&s)", &text);
    GDBusConnection* a11y = gdbus::openBus(text ? text : "", reason);
    if (!a11y) return pids;
    gdbus::Variant names = gdbus::call(a11y, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                       "ListNames", nullptr, "(as)", kBusTimeoutMs);
    if (names) {
        GVariantIter* iter = nullptr;
        const gchar* name = nullptr;
        g_variant_get(names.get(), "(as)", &iter);
        while (g_variant_iter_next(iter, "&s", &name)) {
            if (name[0] != ':') continue;
            gdbus::Variant pid = gdbus::call(a11y, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                             "org.freedesktop.DBus", "GetConnectionUnixProcessID",
                                             g_variant_new("(s)", name), "(u)", kBusTimeoutMs);
            guint32 value = 0;
            if (pid) g_variant_get(pid.get(), "(u)", &value);
            if (value > 0) pids.insert(static_cast<std::int32_t>(value));
        }
        g_variant_iter_free(iter);
    }
    g_dbus_connection_close_sync(a11y, nullptr, nullptr);
    g_object_unref(a11y);
    return pids;
}

}  // namespace

std::vector<std::string> qtProgramsOffTheAccessibilityBus() {
    const auto qt = qtProcesses();
    if (qt.empty()) return {};
    const auto onBus = accessibilityBusProcesses();
    std::set<std::string> names;
    for (const auto& [pid, name] : qt)
        if (!onBus.contains(pid)) names.insert(name);
    return {names.begin(), names.end()};
}

}  // namespace tarnwick
