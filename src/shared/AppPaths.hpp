#pragma once

#include <cstddef>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace tarnwick {

// A folder the application needs could not be found or made.
class AppPathsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Where Tarnwick keeps its files: the XDG data, config and state folders, each
// with a "tarnwick" folder inside. `TARNWICK_HOME` moves all three under one
// folder ("data", "config", "state"); tests use it.
class AppPaths {
public:
    // Folders from the environment of this process.
    static AppPaths fromEnvironment();
    // All three folders under `home`.
    static AppPaths under(const std::filesystem::path& home);

    const std::filesystem::path& dataDir() const { return data_; }
    const std::filesystem::path& configDir() const { return config_; }
    const std::filesystem::path& stateDir() const { return state_; }

    // The folders, made when missing and kept private to the user (0700).
    // Throws `AppPathsError` naming the folder and the reason when one cannot
    // be made or written.
    std::filesystem::path ensureDataDir() const { return ensure(data_); }
    std::filesystem::path ensureConfigDir() const { return ensure(config_); }
    std::filesystem::path ensureStateDir() const { return ensure(state_); }

    // Makes everything already inside the three folders private to the user:
    // folders 0700, files 0600. Symbolic links are left alone. Returns how many
    // entries were changed; an entry that cannot be changed is skipped.
    std::size_t tightenPermissions() const;

    static constexpr std::filesystem::perms kFolderPermissions = std::filesystem::perms::owner_all;
    static constexpr std::filesystem::perms kFilePermissions =
        std::filesystem::perms::owner_read | std::filesystem::perms::owner_write;

private:
    AppPaths(std::filesystem::path data, std::filesystem::path config, std::filesystem::path state)
        : data_(std::move(data)), config_(std::move(config)), state_(std::move(state)) {}
    static std::filesystem::path ensure(const std::filesystem::path& dir);

    std::filesystem::path data_;
    std::filesystem::path config_;
    std::filesystem::path state_;
};

}  // namespace tarnwick
