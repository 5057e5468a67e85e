#include "shared/AppPaths.hpp"

#include <sys/stat.h>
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
    if (dir.has_parent_path()) fs::create_directories(dir.parent_path(), ec);
    if (!ec && ::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) ec.assign(errno, std::generic_category());
    if (ec) throw AppPathsError("Cannot create the folder " + dir.string() + ": " + ec.message() + ".");
    if (!fs::is_directory(dir, ec)) {
        throw AppPathsError("Cannot create the folder " + dir.string() + ": it is not a folder.");
    }
    // mkdir applies the umask, and an older folder may be open to others.
    fs::permissions(dir, kFolderPermissions, fs::perm_options::replace, ec);
    if (::access(dir.c_str(), W_OK | X_OK) != 0) {
        throw AppPathsError("The folder " + dir.string() + " is not writable: " + std::strerror(errno) + ".");
    }
    return dir;
}

std::size_t AppPaths::tightenPermissions() const {
    std::size_t changed = 0;
    auto tighten = [&changed](const fs::path& path, fs::file_status status) {
        const fs::perms wanted = fs::is_directory(status) ? kFolderPermissions : kFilePermissions;
        if (status.permissions() == wanted) return;
        std::error_code ec;
        fs::permissions(path, wanted, fs::perm_options::replace | fs::perm_options::nofollow, ec);
        if (!ec) ++changed;
    };
    for (const auto& root : {data_, config_, state_}) {
        std::error_code ec;
        const auto rootStatus = fs::symlink_status(root, ec);
        if (ec || !fs::is_directory(rootStatus)) continue;
        tighten(root, rootStatus);
        for (fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end;
             !ec && it != end; it.increment(ec)) {
            const auto status = it->symlink_status(ec);
            if (ec) {
                ec.clear();
                continue;
            }
            if (fs::is_directory(status) || fs::is_regular_file(status)) tighten(it->path(), status);
        }
    }
    return changed;
}

}  // namespace tarnwick
