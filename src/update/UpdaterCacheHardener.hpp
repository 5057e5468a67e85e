#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace tarnwick {

// The file operations the cache hardener makes; tests replace single ones to
// inject failures that permissions cannot produce for root.
class UpdaterFileManager {
public:
    virtual ~UpdaterFileManager() = default;
    enum class ItemType { directory, other, unknown };

    // Whether something exists at `path`, following symbolic links.
    virtual bool exists(const std::filesystem::path& path);
    // The type of the item itself, not following a final symbolic link.
    virtual ItemType itemType(const std::filesystem::path& path, std::error_code& error);
    // Removes the item itself (a link, never its target).
    virtual void removeItem(const std::filesystem::path& path, std::error_code& error);
    // Makes `path` and missing folders above it, each with mode 0700.
    virtual void createDirectories(const std::filesystem::path& path, std::error_code& error);
    // Writes an empty file atomically (temporary file, then rename).
    virtual void writeEmptyFileAtomically(const std::filesystem::path& path, std::error_code& error);

    static std::shared_ptr<UpdaterFileManager> standard();
};

// Why cache preparation failed; `what()` is the user-facing description.
class UpdaterCachePreparationError : public std::runtime_error {
public:
    enum class Kind { pathPreparationFailed, pathNotWritable, invalidBundleIdentifier, cachesDirectoryUnavailable };
    UpdaterCachePreparationError(Kind kind, std::string path = {}, std::string reason = {});

    Kind kind() const { return kind_; }
    const std::string& path() const { return path_; }      // empty for the last two kinds
    const std::string& reason() const { return reason_; }  // the file system's description

private:
    Kind kind_;
    std::string path_;
    std::string reason_;
};

// Makes sure the updater's cache folders exist as writable folders before a
// check: <caches>/<bundle id>/<updater id>/ and its "Installation",
// "PersistentDownloads" and "Launcher". Something else at one of those paths
// (a file, a link) is removed without following links and a folder is made
// in its place; folders are made with mode 0700. A folder that exists but
// cannot be written is reported, never re-permissioned.
class UpdaterCacheHardener {
public:
    // Trims blanks and line breaks off `bundleIdentifier`; throws
    // `invalidBundleIdentifier` when nothing is left, and
    // `cachesDirectoryUnavailable` when no caches folder is given and none can
    // be resolved from the environment.
    UpdaterCacheHardener(std::string bundleIdentifier,
                         std::shared_ptr<UpdaterFileManager> fileManager = UpdaterFileManager::standard(),
                         std::optional<std::filesystem::path> cachesDirectory = std::nullopt);

    struct Result {
        std::vector<std::string> created;
        std::vector<std::string> repaired;
    };
    // Prepares the four folders in order; throws the first
    // `UpdaterCachePreparationError` at once, leaving the later folders alone.
    Result prepare() const;

    // The user's cache folder: $TARNWICK_HOME/cache when set, else
    // $XDG_CACHE_HOME, else ~/.cache; none when nothing resolves.
    static std::optional<std::filesystem::path> userCachesDirectory();

    const std::filesystem::path& cachesDirectory() const { return cachesDirectory_; }
    const std::string& bundleIdentifier() const { return bundleIdentifier_; }
    // <caches>/<bundle id>/<updater id>
    std::filesystem::path updaterFolder() const;
    // The four prepared folders, in preparation order.
    std::vector<std::filesystem::path> folders() const;

private:
    void ensureDirectory(const std::filesystem::path& folder, Result& result) const;
    void verifyWritable(const std::filesystem::path& folder) const;

    std::shared_ptr<UpdaterFileManager> fileManager_;
    std::filesystem::path cachesDirectory_;
    std::string bundleIdentifier_;
};

}  // namespace tarnwick
