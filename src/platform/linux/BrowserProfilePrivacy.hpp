#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/BrowserSettingsPrivacy.hpp"

namespace tarnwick {

struct BrowserRow;

// Reads whether a browser's own settings make every window of it private:
// a Firefox-family profile set never to remember history
// (browser.privatebrowsing.autostart), or a Chromium-family browser with
// incognito forced by its managed policies (IncognitoModeAvailability 2).
// What cannot be read counts as private (`unreadable`). Files are read
// without blocking on what is not a regular file, each up to a size; answers
// are kept per process (its id and start time) for a few seconds, so a
// setting changed later is seen on a later window or focus change.
class BrowserProfilePrivacy {
public:
    // What another process's command line, environment and open files say, read
    // from /proc: untrusted, since that process chose them.
    struct ProcessFacts {
        bool readable = false;  // false: the process is gone or not ours to read
        std::string executable;  // what /proc/<pid>/exe names
        std::vector<std::string> arguments;
        std::map<std::string, std::string> environment;  // HOME, XDG_CONFIG_HOME and XRE_PROFILE_PATH only
        std::vector<std::string> openFiles;              // where its file descriptors point
        std::filesystem::path workingFolder;
    };

    static constexpr std::uintmax_t kMaxFileBytes = 16u << 20;
    static constexpr std::chrono::seconds kRereadAfter{3};
    // The environment variable that names further policy folders (':' between
    // them). It can only add folders, so it can only make more windows private.
    static constexpr const char* kExtraPolicyFoldersVariable = "TARNWICK_EXTRA_BROWSER_POLICY_FOLDERS";

    // `extraPolicyFolders` are read for every Chromium-family browser besides its own.
    explicit BrowserProfilePrivacy(std::vector<std::filesystem::path> extraPolicyFolders);
    BrowserProfilePrivacy(const BrowserProfilePrivacy&) = delete;
    BrowserProfilePrivacy& operator=(const BrowserProfilePrivacy&) = delete;

    // The absolute folders of kExtraPolicyFoldersVariable.
    static std::vector<std::filesystem::path> extraPolicyFoldersFromEnvironment();

    // For the browser `applicationId` running as process `pid`; thread-safe.
    BrowserSettingsPrivacy privacyOf(std::int32_t pid, std::string_view applicationId) const;
    // The same without the cache, from facts already read.
    BrowserSettingsPrivacy decide(const ProcessFacts& process, const BrowserRow& browser) const;

    static ProcessFacts readProcess(std::int32_t pid);
    // The profile folders the Firefox-family process may run: the one whose
    // lock it holds, else the one its command line or environment names, else
    // its installation's default ones below `profileRoots` (all of them where
    // several qualify). None when nothing says which.
    static std::optional<std::vector<std::filesystem::path>> firefoxProfiles(
        const ProcessFacts& process, std::span<const std::string_view> profileRoots);
    static BrowserSettingsPrivacy firefoxProfilePrivacy(const std::filesystem::path& profile);
    // The last browser.privatebrowsing.autostart of prefs.js or user.js text;
    // `malformed` when a line names the preference in another form.
    struct AutostartReading {
        std::optional<bool> autostart;
        bool malformed = false;
    };
    static AutostartReading readAutostart(std::string_view preferences);
    static BrowserSettingsPrivacy policyPrivacy(std::span<const std::filesystem::path> folders);

private:
    struct Entry {
        std::string startTime;
        BrowserSettingsPrivacy privacy;
        std::chrono::steady_clock::time_point readAt;
    };
    std::vector<std::filesystem::path> extraPolicyFolders_;
    mutable std::mutex mutex_;
    mutable std::map<std::int32_t, Entry> cache_;  // by process id
};

}  // namespace tarnwick
