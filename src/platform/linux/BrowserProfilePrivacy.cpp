#include "platform/linux/BrowserProfilePrivacy.hpp"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <regex>
#include <system_error>

#include "platform/linux/BrowserProcesses.hpp"
#include "platform/linux/ProcessName.hpp"
#include "shared/RegularFile.hpp"
#include "vocabulary/BrowserTable.hpp"

namespace tarnwick {
namespace profile_files {
namespace {

enum class FileRead { ok, absent, unreadable };

// A regular file, up to kMaxFileBytes, read without blocking: a named pipe
// put in a file's place is refused at once.
FileRead readProfileFile(const std::filesystem::path& path, std::string& text) {
    text.clear();
    try {
        text = readRegularFile(path, BrowserProfilePrivacy::kMaxFileBytes);
        return FileRead::ok;
    } catch (const RegularFileError&) {
        return FileRead::unreadable;
    } catch (const std::system_error& e) {
        return e.code() == std::errc::no_such_file_or_directory ? FileRead::absent : FileRead::unreadable;
    }
}

std::string asciiLower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
    return text;
}

// An ini file's sections, in order, each with its keys.
using IniSections = std::vector<std::pair<std::string, std::map<std::string, std::string>>>;

IniSections parseIni(std::string_view text) {
    IniSections sections;
    while (!text.empty()) {
        const auto end = text.find('\n');
        const std::string_view line = trim(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            sections.emplace_back(std::string(line.substr(1, line.size() - 2)), std::map<std::string, std::string>{});
        } else if (const auto equals = line.find('='); equals != std::string_view::npos && !sections.empty()) {
            sections.back().second[std::string(trim(line.substr(0, equals)))] = std::string(trim(line.substr(equals + 1)));
        }
    }
    return sections;
}

std::string valueOf(const std::map<std::string, std::string>& keys, const std::string& key) {
    const auto it = keys.find(key);
    return it == keys.end() ? std::string() : it->second;
}

// Where the process's own installation keeps its profiles, by its home and
// configuration folders; empty where the process does not say.
std::filesystem::path profileRoot(std::string_view root, const BrowserProfilePrivacy::ProcessFacts& process) {
    const std::filesystem::path home = valueOf(process.environment, "HOME");
    if (!home.is_absolute()) return {};
    constexpr std::string_view xdg = "$XDG_CONFIG_HOME/";
    if (!root.starts_with(xdg)) return home / root;
    std::filesystem::path config = valueOf(process.environment, "XDG_CONFIG_HOME");
    if (!config.is_absolute()) config = home / ".config";
    return config / root.substr(xdg.size());
}

std::filesystem::path profilePath(const std::filesystem::path& root, const std::string& path, bool relative) {
    return relative || !std::filesystem::path(path).is_absolute() ? root / path : std::filesystem::path(path);
}

// The profiles profiles.ini (and installs.ini) below `root` name: the one
// called `name`, else the installation's defaults, else every profile.
// None when the file cannot be read; empty when there is none.
std::optional<std::vector<std::filesystem::path>> profilesBelow(const std::filesystem::path& root,
                                                                const std::optional<std::string>& name) {
    std::string text;
    const FileRead profilesRead = readProfileFile(root / "profiles.ini", text);
    if (profilesRead == FileRead::absent) return std::vector<std::filesystem::path>{};
    if (profilesRead == FileRead::unreadable) return std::nullopt;
    IniSections sections = parseIni(text);
    std::string installs;
    const FileRead installsRead = readProfileFile(root / "installs.ini", installs);
    if (installsRead == FileRead::unreadable) return std::nullopt;
    for (auto& section : parseIni(installs)) sections.emplace_back("Install" + section.first, std::move(section.second));

    std::vector<std::filesystem::path> named, defaults, every;
    for (const auto& [section, keys] : sections) {
        const std::string path = valueOf(keys, section.starts_with("Install") ? "Default" : "Path");
        if (path.empty()) continue;
        const auto folder = profilePath(root, path, valueOf(keys, "IsRelative") == "1");
        if (section.starts_with("Install")) {
            defaults.push_back(folder);
        } else if (section.starts_with("Profile")) {
            every.push_back(folder);
            if (name && valueOf(keys, "Name") == *name) named.push_back(folder);
            if (valueOf(keys, "Default") == "1") defaults.push_back(folder);
        }
    }
    if (name) return named;
    return defaults.empty() ? every : defaults;
}

BrowserSettingsPrivacy strictest(BrowserSettingsPrivacy a, BrowserSettingsPrivacy b) {
    if (a == BrowserSettingsPrivacy::allPrivate || b == BrowserSettingsPrivacy::allPrivate)
        return BrowserSettingsPrivacy::allPrivate;
    if (a == BrowserSettingsPrivacy::unreadable || b == BrowserSettingsPrivacy::unreadable)
        return BrowserSettingsPrivacy::unreadable;
    return BrowserSettingsPrivacy::ordinary;
}

std::string startTimeOf(std::int32_t pid) {
    const auto read = readProcessFile(pid, "stat");
    if (!read) return {};
    const std::string& stat = *read;
    // The name in parentheses may hold anything: fields are counted after its last ')'.
    const auto close = stat.rfind(')');
    if (close == std::string::npos) return {};
    std::size_t at = close + 2;
    for (int field = 3; field < 22 && at < stat.size(); ++field) {
        at = stat.find(' ', at);
        if (at == std::string::npos) return {};
        ++at;
    }
    return stat.substr(at, stat.find(' ', at) - at);
}

}  // namespace
}  // namespace profile_files

using namespace profile_files;

BrowserProfilePrivacy::BrowserProfilePrivacy(std::vector<std::filesystem::path> extraPolicyFolders)
    : extraPolicyFolders_(std::move(extraPolicyFolders)) {}

std::vector<std::filesystem::path> BrowserProfilePrivacy::extraPolicyFoldersFromEnvironment() {
    std::vector<std::filesystem::path> folders;
    const char* value = std::getenv(kExtraPolicyFoldersVariable);
    std::string_view rest = value ? value : "";
    while (!rest.empty()) {
        const auto colon = rest.find(':');
        const std::filesystem::path folder(rest.substr(0, colon));
        if (folder.is_absolute()) folders.push_back(folder);
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    }
    return folders;
}

BrowserProfilePrivacy::ProcessFacts BrowserProfilePrivacy::readProcess(std::int32_t pid) {
    ProcessFacts facts;
    if (pid <= 0) return facts;
    const std::filesystem::path proc = "/proc/" + std::to_string(pid);
    const auto commandLine = readProcessFile(pid, "cmdline");
    if (!commandLine || commandLine->empty()) return facts;
    facts.arguments = nulSeparated(*commandLine);
    if (const auto environment = readProcessFile(pid, "environ")) {
        for (const auto& entry : nulSeparated(*environment)) {
            const auto equals = entry.find('=');
            const std::string key = entry.substr(0, equals);
            if (equals != std::string::npos && (key == "HOME" || key == "XDG_CONFIG_HOME" || key == "XRE_PROFILE_PATH"))
                facts.environment[key] = entry.substr(equals + 1);
        }
    }
    std::error_code error;
    facts.executable = std::filesystem::read_symlink(proc / "exe", error).string();
    facts.workingFolder = std::filesystem::read_symlink(proc / "cwd", error);
    if (error) facts.workingFolder.clear();
    if (DIR* fds = ::opendir((proc / "fd").c_str())) {
        constexpr std::size_t kMaxOpenFiles = 8192;
        while (const dirent* entry = ::readdir(fds)) {
            if (entry->d_name[0] == '.' || facts.openFiles.size() >= kMaxOpenFiles) continue;
            const auto target = std::filesystem::read_symlink(proc / "fd" / entry->d_name, error);
            if (!error) facts.openFiles.push_back(target.string());
        }
        ::closedir(fds);
    }
    facts.readable = true;
    return facts;
}

std::optional<std::vector<std::filesystem::path>> BrowserProfilePrivacy::firefoxProfiles(
    const ProcessFacts& process, std::span<const std::string_view> profileRoots) {
    using Paths = std::vector<std::filesystem::path>;
    // The profile's lock stays open as long as the browser runs it.
    for (const auto& file : process.openFiles) {
        const std::filesystem::path path(file);
        if (path.is_absolute() && path.filename() == ".parentlock") return Paths{path.parent_path()};
    }
    const auto absolute = [&](const std::string& path) {
        const std::filesystem::path folder(path);
        return folder.is_absolute() || process.workingFolder.empty() ? folder : process.workingFolder / folder;
    };
    std::optional<std::string> name;
    const auto& args = process.arguments;
    // Firefox reads its options without letter case, with one dash or two.
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string arg = asciiLower(args[i]);
        const std::string_view option = std::string_view(arg).substr(arg.starts_with("--") ? 2 : arg.starts_with("-") ? 1 : 0);
        if (option.size() == arg.size()) continue;
        if (option == "profile" && i + 1 < args.size()) return Paths{absolute(args[i + 1])};
        if (option.starts_with("profile=")) return Paths{absolute(args[i].substr(args[i].find('=') + 1))};
        if (option == "p" && i + 1 < args.size() && !args[i + 1].starts_with("-")) name = args[i + 1];
    }
    if (const auto path = valueOf(process.environment, "XRE_PROFILE_PATH"); !path.empty()) return Paths{absolute(path)};
    bool found = false;
    Paths profiles;
    for (const auto root : profileRoots) {
        const auto folder = profileRoot(root, process);
        if (folder.empty()) continue;
        const auto below = profilesBelow(folder, name);
        if (!below) return std::nullopt;
        found = found || !below->empty();
        profiles.insert(profiles.end(), below->begin(), below->end());
    }
    if (!found) return std::nullopt;
    return profiles;
}

BrowserProfilePrivacy::AutostartReading BrowserProfilePrivacy::readAutostart(std::string_view preferences) {
    static const std::regex line(R"re(^\s*user_pref\(\s*"browser\.privatebrowsing\.autostart"\s*,\s*(true|false)\s*\)\s*;\s*$)re");
    AutostartReading reading;
    while (!preferences.empty()) {
        const auto end = preferences.find('\n');
        const std::string text(trim(preferences.substr(0, end)));
        preferences = end == std::string_view::npos ? std::string_view() : preferences.substr(end + 1);
        if (text.find("browser.privatebrowsing.autostart") == std::string::npos || text.starts_with("//")) continue;
        std::smatch match;
        if (std::regex_match(text, match, line)) reading.autostart = match[1] == "true";
        else reading.malformed = true;
    }
    return reading;
}

BrowserSettingsPrivacy BrowserProfilePrivacy::firefoxProfilePrivacy(const std::filesystem::path& profile) {
    struct stat info {};
    if (::stat(profile.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || ::access(profile.c_str(), R_OK | X_OK) != 0)
        return BrowserSettingsPrivacy::unreadable;
    // user.js is read after prefs.js, and wins.
    std::optional<bool> autostart;
    for (const char* file : {"prefs.js", "user.js"}) {
        std::string text;
        const FileRead read = readProfileFile(profile / file, text);
        if (read == FileRead::absent) continue;
        const AutostartReading reading = readAutostart(text);
        if (read == FileRead::unreadable || reading.malformed) return BrowserSettingsPrivacy::unreadable;
        if (reading.autostart) autostart = reading.autostart;
    }
    return autostart.value_or(false) ? BrowserSettingsPrivacy::allPrivate : BrowserSettingsPrivacy::ordinary;
}

BrowserSettingsPrivacy BrowserProfilePrivacy::policyPrivacy(std::span<const std::filesystem::path> folders) {
    BrowserSettingsPrivacy privacy = BrowserSettingsPrivacy::ordinary;
    for (const auto& folder : folders) {
        struct stat info {};
        if (::stat(folder.c_str(), &info) != 0) {
            if (errno != ENOENT) privacy = BrowserSettingsPrivacy::unreadable;
            continue;
        }
        DIR* files = S_ISDIR(info.st_mode) ? ::opendir(folder.c_str()) : nullptr;
        if (!files) {
            privacy = BrowserSettingsPrivacy::unreadable;
            continue;
        }
        std::vector<std::string> names;
        while (const dirent* entry = ::readdir(files)) {
            const std::string name = entry->d_name;
            if (name.size() > 5 && name.ends_with(".json")) names.push_back(name);
        }
        ::closedir(files);
        for (const auto& name : names) {
            std::string text;
            if (readProfileFile(folder / name, text) != FileRead::ok) {
                privacy = BrowserSettingsPrivacy::unreadable;
                continue;
            }
            const auto policies = nlohmann::json::parse(text, nullptr, false);
            if (policies.is_discarded()) {
                privacy = BrowserSettingsPrivacy::unreadable;
                continue;
            }
            if (!policies.is_object()) continue;
            const auto it = policies.find("IncognitoModeAvailability");
            if (it != policies.end() && it->is_number_integer() && it->get<std::int64_t>() == 2)
                return BrowserSettingsPrivacy::allPrivate;
        }
    }
    return privacy;
}

BrowserSettingsPrivacy BrowserProfilePrivacy::decide(const ProcessFacts& process, const BrowserRow& browser) const {
    if (browser.alwaysPrivate) return BrowserSettingsPrivacy::allPrivate;
    const BrowserProcessRow* row = BrowserProcesses::find(browser.applicationId);
    if (browser.engine == BrowserEngine::chromium) {
        std::vector<std::filesystem::path> folders(extraPolicyFolders_);
        if (row) folders.insert(folders.end(), row->policyFolders.begin(), row->policyFolders.end());
        return policyPrivacy(folders);
    }
    if (browser.engine != BrowserEngine::firefox) return BrowserSettingsPrivacy::ordinary;
    const auto profiles = firefoxProfiles(process, row ? row->profileRoots : std::span<const std::string_view>{});
    if (!profiles) {
        // A window that only calls itself the browser's, of a process that
        // runs no browser at all, has no profile to read.
        const bool runsBrowser = process.readable && BrowserProcesses::browserOfExecutable(process.executable);
        return runsBrowser || !process.readable ? BrowserSettingsPrivacy::unreadable : BrowserSettingsPrivacy::ordinary;
    }
    BrowserSettingsPrivacy privacy =
        profiles->empty() ? BrowserSettingsPrivacy::unreadable : BrowserSettingsPrivacy::ordinary;
    for (const auto& profile : *profiles) privacy = strictest(privacy, firefoxProfilePrivacy(profile));
    return privacy;
}

BrowserSettingsPrivacy BrowserProfilePrivacy::privacyOf(std::int32_t pid, std::string_view applicationId) const {
    const BrowserRow* browser = BrowserTable::find(applicationId);
    if (!browser) return BrowserSettingsPrivacy::ordinary;
    const std::string startTime = startTimeOf(pid);
    const auto now = std::chrono::steady_clock::now();
    {
        std::lock_guard lock(mutex_);
        const auto it = cache_.find(pid);
        if (it != cache_.end() && !startTime.empty() && it->second.startTime == startTime &&
            now - it->second.readAt < kRereadAfter)
            return it->second.privacy;
    }
    const BrowserSettingsPrivacy privacy = decide(readProcess(pid), *browser);
    std::lock_guard lock(mutex_);
    constexpr std::size_t kMaxProcesses = 64;
    if (cache_.size() >= kMaxProcesses) cache_.clear();
    if (!startTime.empty()) cache_[pid] = Entry{startTime, privacy, now};
    return privacy;
}

}  // namespace tarnwick
