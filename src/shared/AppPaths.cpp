#include "shared/AppPaths.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace tarnwick {

namespace fs = std::filesystem;

namespace {

constexpr const char* kAppFolderName = "tarnwick";

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

fs::path homeFolder() {
    std::string home = environment("HOME");
    if (home.empty()) throw AppPathsError("HOME is not set, so Tarnwick cannot find its folders.");
    return fs::path(home);
}

// An XDG variable holds an absolute path; anything else is ignored.
fs::path xdgFolder(const char* variable, const char* fallbackUnderHome) {
    fs::path value = environment(variable);
    if (!value.empty() && value.is_absolute()) return value / kAppFolderName;
    return homeFolder() / fallbackUnderHome / kAppFolderName;
}

}  // namespace

AppPaths AppPaths::fromEnvironment() {
    std::string home = environment("TARNWICK_HOME");
    if (!home.empty()) return under(fs::absolute(home));
    return AppPaths(xdgFolder("XDG_DATA_HOME", ".local/share"),
                    xdgFolder("XDG_CONFIG_HOME", ".config"),
                    xdgFolder("XDG_STATE_HOME", ".local/state"));
}

AppPaths AppPaths::under(const fs::path& home) {
    return AppPaths(home / "data", home / "config", home / "state");
}

fs::path AppPaths::ensure(const fs::path& dir) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) throw AppPathsError("Cannot create the folder " + dir.string() + ": " + ec.message() + ".");
    if (::access(dir.c_str(), W_OK | X_OK) != 0) {
        throw AppPathsError("The folder " + dir.string() + " is not writable: " + std::strerror(errno) + ".");
    }
    return dir;
}

}  // namespace tarnwick
