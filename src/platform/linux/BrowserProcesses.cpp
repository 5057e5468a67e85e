#include "platform/linux/BrowserProcesses.hpp"

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>

namespace tarnwick {
namespace {
namespace browser_processes {

constexpr std::string_view kFirefoxExecutables[] = {"firefox", "firefox-esr", "firefox-bin"};
constexpr std::string_view kFirefoxRoots[] = {".mozilla/firefox", "$XDG_CONFIG_HOME/mozilla/firefox"};
constexpr std::string_view kLibreWolfExecutables[] = {"librewolf"};
constexpr std::string_view kLibreWolfRoots[] = {".librewolf"};
constexpr std::string_view kWaterfoxExecutables[] = {"waterfox"};
constexpr std::string_view kWaterfoxRoots[] = {".waterfox"};
constexpr std::string_view kFloorpExecutables[] = {"floorp"};
constexpr std::string_view kFloorpRoots[] = {".floorp"};
constexpr std::string_view kMidoriExecutables[] = {"midori"};
// Chrome and Chromium share one row; each reads its own folder.
constexpr std::string_view kChromeExecutables[] = {"chrome", "chromium", "chromium-browser"};
constexpr std::string_view kChromePolicies[] = {"/etc/opt/chrome/policies/managed", "/etc/chromium/policies/managed",
                                                "/etc/chromium-browser/policies/managed"};
constexpr std::string_view kBraveExecutables[] = {"brave"};
constexpr std::string_view kBravePolicies[] = {"/etc/brave/policies/managed"};
constexpr std::string_view kEdgeExecutables[] = {"msedge"};
constexpr std::string_view kEdgePolicies[] = {"/etc/opt/edge/policies/managed"};
constexpr std::string_view kThoriumExecutables[] = {"thorium"};
constexpr std::string_view kOperaExecutables[] = {"opera"};
constexpr std::string_view kVivaldiExecutables[] = {"vivaldi-bin"};
constexpr std::string_view kEpiphanyExecutables[] = {"epiphany", "epiphany-browser"};
constexpr std::string_view kFalkonExecutables[] = {"falkon"};
constexpr std::string_view kKonquerorExecutables[] = {"konqueror"};

constexpr std::span<const std::string_view> kNone{};

constexpr BrowserProcessRow kProcessRows[] = {
    {"org.mozilla.firefox", kFirefoxExecutables, kFirefoxRoots, kNone},
    {"org.mozilla.firefoxdeveloperedition", kNone, kFirefoxRoots, kNone},
    {"org.mozilla.nightly", kNone, kFirefoxRoots, kNone},
    {"io.gitlab.librewolf-community", kLibreWolfExecutables, kLibreWolfRoots, kNone},
    {"net.waterfox.waterfox", kWaterfoxExecutables, kWaterfoxRoots, kNone},
    {"one.ablaze.floorp", kFloorpExecutables, kFloorpRoots, kNone},
    {"org.midori-browser.midori", kMidoriExecutables, kNone, kNone},
    {"com.google.Chrome", kChromeExecutables, kNone, kChromePolicies},
    {"com.google.Chrome.beta", kNone, kNone, kChromePolicies},
    {"com.google.Chrome.dev", kNone, kNone, kChromePolicies},
    {"com.google.Chrome.canary", kNone, kNone, kChromePolicies},
    {"rocks.thorium.Thorium", kThoriumExecutables, kNone, kNone},
    {"com.brave.Browser", kBraveExecutables, kNone, kBravePolicies},
    {"com.brave.Browser.beta", kNone, kNone, kBravePolicies},
    {"com.brave.Browser.dev", kNone, kNone, kBravePolicies},
    {"com.brave.Browser.nightly", kNone, kNone, kBravePolicies},
    {"com.microsoft.edgemac", kEdgeExecutables, kNone, kEdgePolicies},
    {"com.microsoft.edgemac.Beta", kNone, kNone, kEdgePolicies},
    {"com.microsoft.edgemac.Dev", kNone, kNone, kEdgePolicies},
    {"com.microsoft.edgemac.Canary", kNone, kNone, kEdgePolicies},
    {"com.operasoftware.Opera", kOperaExecutables, kNone, kNone},
    {"com.vivaldi.Vivaldi", kVivaldiExecutables, kNone, kNone},
    {"org.gnome.Epiphany", kEpiphanyExecutables, kNone, kNone},
    {"org.kde.falkon", kFalkonExecutables, kNone, kNone},
    {"org.kde.konqueror", kKonquerorExecutables, kNone, kNone},
};

}  // namespace browser_processes

using browser_processes::kProcessRows;

}  // namespace

std::span<const BrowserProcessRow> BrowserProcesses::rows() { return kProcessRows; }

const BrowserProcessRow* BrowserProcesses::find(std::string_view applicationId) {
    const auto* row = std::find_if(std::begin(kProcessRows), std::end(kProcessRows),
                                   [&](const BrowserProcessRow& r) { return r.applicationId == applicationId; });
    return row == std::end(kProcessRows) ? nullptr : row;
}

const BrowserRow* BrowserProcesses::browserOfExecutable(std::string_view path) {
    constexpr std::string_view deleted = " (deleted)";
    if (path.ends_with(deleted)) path.remove_suffix(deleted.size());
    const auto slash = path.rfind('/');
    const std::string_view file = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (file.empty()) return nullptr;
    for (const auto& row : kProcessRows) {
        if (std::find(row.executables.begin(), row.executables.end(), file) != row.executables.end())
            return BrowserTable::find(row.applicationId);
    }
    return nullptr;
}

const BrowserRow* BrowserProcesses::browserOfProcess(std::int32_t pid) {
    if (pid <= 0) return nullptr;
    std::error_code error;
    const auto exe = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", error);
    return error ? nullptr : browserOfExecutable(exe.string());
}

}  // namespace tarnwick
