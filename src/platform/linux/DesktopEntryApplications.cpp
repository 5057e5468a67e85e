#include "platform/linux/DesktopEntryApplications.hpp"

#include "platform/linux/ApplicationIdTable.hpp"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <system_error>

#include "diagnostics/CaughtError.hpp"
#include "shared/RegularFile.hpp"

namespace tarnwick {

namespace fs = std::filesystem;

namespace {

constexpr std::uintmax_t kMaxDesktopEntryBytes = 1024 * 1024;  // the largest carry many translations

std::string lowercasedAscii(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

struct DesktopEntry {
    fs::path path;
    std::string id;  // "org.example.App" for org.example.App.desktop; sub-folders joined with "-"
    std::map<std::string, std::string> keys;  // of the [Desktop Entry] group
};

std::map<std::string, std::string> readDesktopEntryGroup(const fs::path& path) {
    std::map<std::string, std::string> keys;
    std::istringstream in;
    try {
        in.str(readRegularFile(path, kMaxDesktopEntryBytes));
    } catch (const std::system_error& error) {
        // A link to an uninstalled program's entry reads as none.
        if (error.code() != std::errc::no_such_file_or_directory) logCaughtError("desktop_entry_applications.read", error);
        return keys;
    }
    std::string line;
    bool inGroup = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        if (line[0] == '[') {
            inGroup = line == "[Desktop Entry]";
            continue;
        }
        if (!inGroup) continue;
        const auto equals = line.find('=');
        if (equals == std::string::npos) continue;
        auto trim = [](std::string text) {
            const auto first = text.find_first_not_of(" \t");
            const auto last = text.find_last_not_of(" \t");
            return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
        };
        keys.emplace(trim(line.substr(0, equals)), trim(line.substr(equals + 1)));  // first one wins
    }
    return keys;
}

// Every entry of the folders; for one id, the most specific folder wins.
std::vector<DesktopEntry> collectEntries(const std::vector<fs::path>& folders) {
    std::vector<DesktopEntry> entries;
    std::set<std::string> seen;
    for (const auto& folder : folders) {
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(folder, fs::directory_options::skip_permission_denied, ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            const fs::path& path = it->path();
            if (path.extension() != ".desktop" || !it->is_regular_file(ec)) continue;
            std::string id = fs::relative(path, folder, ec).replace_extension().string();
            std::replace(id.begin(), id.end(), '/', '-');
            if (!seen.insert(id).second) continue;
            entries.push_back({path, id, readDesktopEntryGroup(path)});
        }
    }
    return entries;
}

bool matches(const DesktopEntry& entry, const std::string& wanted) {
    if (lowercasedAscii(entry.id) == wanted) return true;
    const auto wmClass = entry.keys.find("StartupWMClass");
    return wmClass != entry.keys.end() && lowercasedAscii(wmClass->second) == wanted;
}

}  // namespace

std::vector<fs::path> DesktopEntryApplications::defaultApplicationFolders() {
    std::vector<fs::path> folders;
    const std::string home = environment("HOME");
    std::string dataHome = environment("XDG_DATA_HOME");
    if (dataHome.empty() && !home.empty()) dataHome = home + "/.local/share";
    if (!dataHome.empty()) {
        folders.push_back(fs::path(dataHome) / "applications");
        folders.push_back(fs::path(dataHome) / "flatpak/exports/share/applications");
    }
    std::string dataDirs = environment("XDG_DATA_DIRS");
    if (dataDirs.empty()) dataDirs = "/usr/local/share:/usr/share";
    std::stringstream stream(dataDirs);
    std::string dir;
    while (std::getline(stream, dir, ':')) {
        if (!dir.empty()) folders.push_back(fs::path(dir) / "applications");
    }
    folders.push_back("/var/lib/flatpak/exports/share/applications");
    folders.push_back("/var/lib/snapd/desktop/applications");
    std::vector<fs::path> unique;
    for (auto& folder : folders) {
        if (std::find(unique.begin(), unique.end(), folder) == unique.end()) unique.push_back(std::move(folder));
    }
    return unique;
}

std::optional<InstalledApplication> DesktopEntryApplications::find(const std::vector<std::string>& applicationIDs) {
    const auto entries = collectEntries(folders_);
    for (const auto& id : applicationIDs) {
        const std::string wanted = lowercasedAscii(id);
        for (const auto& entry : entries) {
            if (!matches(entry, wanted)) continue;
            const auto hidden = entry.keys.find("Hidden");
            if (hidden != entry.keys.end() && hidden->second == "true") continue;
            InstalledApplication application{entry.path, std::nullopt, std::nullopt};
            const auto name = entry.keys.find("Name");
            if (name != entry.keys.end() && !name->second.empty()) application.displayName = name->second;
            const auto icon = entry.keys.find("Icon");
            if (icon != entry.keys.end() && !icon->second.empty()) application.iconName = icon->second;
            return application;
        }
    }
    return std::nullopt;
}

std::vector<DesktopEntryApplications::Listed> DesktopEntryApplications::listApplications() {
    std::vector<Listed> listed;
    std::set<std::string> seen;
    for (const auto& entry : collectEntries(folders_)) {
        const auto flag = [&entry](const char* key) {
            const auto it = entry.keys.find(key);
            return it != entry.keys.end() && it->second == "true";
        };
        const auto type = entry.keys.find("Type");
        if (flag("Hidden") || flag("NoDisplay") || (type != entry.keys.end() && type->second != "Application")) continue;
        // Capture names a window by its class first, as the entry declares it.
        std::vector<std::string> candidates;
        const auto wmClass = entry.keys.find("StartupWMClass");
        if (wmClass != entry.keys.end() && !wmClass->second.empty()) candidates.push_back(wmClass->second);
        candidates.push_back(entry.id);
        std::string id = ApplicationIdTable::resolve(candidates);
        if (id.empty() || !seen.insert(id).second) continue;
        const auto name = entry.keys.find("Name");
        listed.push_back({id, name != entry.keys.end() && !name->second.empty() ? name->second : entry.id});
    }
    return listed;
}

}  // namespace tarnwick
