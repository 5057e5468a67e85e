#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/InstalledApplications.hpp"

namespace tarnwick {

// Turns the application identifiers that statistics are recorded under into
// what the user recognises. Every identifier is looked up among the installed
// applications once; the answer, or its absence, is kept for the life of the
// object, so lists of applications redraw without touching the disk.
//
// Thread-safe: names are asked for from any thread. Two threads missing the
// cache at once both look up and store the same answer.
class AppDisplayNames {
public:
    // The desktop ids (desktop-entry ids or window classes) under which this
    // desktop may know an identifier, most specific first.
    using DesktopIdsFor = std::function<std::vector<std::string>(const std::string& bundleId)>;

    // `applications` may be null: then every identifier takes the fallback name.
    AppDisplayNames(std::shared_ptr<InstalledApplications> applications, DesktopIdsFor desktopIds);

    AppDisplayNames(const AppDisplayNames&) = delete;
    AppDisplayNames& operator=(const AppDisplayNames&) = delete;

    // The installed application's name without a trailing ".app"; its entry's
    // file name when it gives no name; `fallbackName` when it is not installed.
    std::string appDisplayName(const std::string& bundleId);

    // The installed application behind `bundleId`, if any (cached like the name).
    std::optional<InstalledApplication> installedApplication(const std::string& bundleId);

    // The last non-empty dot-separated piece ("com.example.Notes" gives
    // "Notes"); the identifier itself when it has none (empty, or dots only).
    static std::string fallbackName(std::string_view bundleId);

private:
    struct Entry {
        std::optional<InstalledApplication> application;
        std::string name;
    };
    Entry entry(const std::string& bundleId);

    std::shared_ptr<InstalledApplications> applications_;
    DesktopIdsFor desktopIds_;
    std::mutex mutex_;
    std::unordered_map<std::string, Entry> cache_;  // by bundle id, never evicted
};

}  // namespace tarnwick
