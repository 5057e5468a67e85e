#include "update/UpdaterCacheHardener.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "shared/UUID.hpp"
#include "update/UpdateError.hpp"

namespace tarnwick {

namespace fs = std::filesystem;

namespace {

constexpr mode_t kCacheFolderMode = 0700;
constexpr std::string_view kWriteProbePrefix = ".tarnwick-write-probe-";

std::string trimmedIdentifier(const std::string& text) {
    constexpr std::string_view blanks = " \t\n\r\v\f";
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

std::string preparationDescription(UpdaterCachePreparationError::Kind kind, const std::string& path,
                                   const std::string& reason) {
    const std::string product(kUpdaterProductName);
    using Kind = UpdaterCachePreparationError::Kind;
    switch (kind) {
    case Kind::pathPreparationFailed:
        return "Failed to prepare " + product + " cache path " + path + ": " + reason;
    case Kind::pathNotWritable:
        return product + " cache path is not writable " + path + ": " + reason;
    case Kind::invalidBundleIdentifier:
        return "Missing bundle identifier while preparing " + product + " cache directories.";
    case Kind::cachesDirectoryUnavailable:
        return "Unable to resolve user caches directory.";
    }
    return {};
}

std::error_code cacheSystemError() { return {errno, std::generic_category()}; }

}  // namespace

bool UpdaterFileManager::exists(const fs::path& path) {
    std::error_code ignored;
    return fs::exists(path, ignored);
}

UpdaterFileManager::ItemType UpdaterFileManager::itemType(const fs::path& path, std::error_code& error) {
    const auto status = fs::symlink_status(path, error);
    if (error) return ItemType::unknown;
    if (status.type() == fs::file_type::directory) return ItemType::directory;
    if (status.type() == fs::file_type::unknown || status.type() == fs::file_type::none) return ItemType::unknown;
    return ItemType::other;
}

void UpdaterFileManager::removeItem(const fs::path& path, std::error_code& error) {
    // unlink(2) removes a symbolic link itself, never what it points at.
    error.clear();
    if (::unlink(path.c_str()) != 0) error = cacheSystemError();
}

void UpdaterFileManager::createDirectories(const fs::path& path, std::error_code& error) {
    error.clear();
    fs::path built;
    for (const auto& part : path) {
        built /= part;
        if (::mkdir(built.c_str(), kCacheFolderMode) == 0) continue;
        if (errno != EEXIST) {
            error = cacheSystemError();
            return;
        }
    }
    if (!fs::is_directory(path, error) && !error) error = std::make_error_code(std::errc::not_a_directory);
}

void UpdaterFileManager::writeEmptyFileAtomically(const fs::path& path, std::error_code& error) {
    error.clear();
    fs::path temporary = path;
    temporary += ".tmp";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        error = cacheSystemError();
        return;
    }
    // A probe is removed at once, so it is renamed into place but never flushed.
    ::close(fd);
    if (::rename(temporary.c_str(), path.c_str()) == 0) return;
    error = cacheSystemError();
    ::unlink(temporary.c_str());
}

std::shared_ptr<UpdaterFileManager> UpdaterFileManager::standard() {
    static const auto manager = std::make_shared<UpdaterFileManager>();
    return manager;
}

UpdaterCachePreparationError::UpdaterCachePreparationError(Kind kind, std::string path, std::string reason)
    : std::runtime_error(preparationDescription(kind, path, reason)),
      kind_(kind),
      path_(std::move(path)),
      reason_(std::move(reason)) {}

UpdaterCacheHardener::UpdaterCacheHardener(std::string bundleIdentifier, std::shared_ptr<UpdaterFileManager> fileManager,
                                           std::optional<fs::path> cachesDirectory)
    : fileManager_(fileManager ? std::move(fileManager) : UpdaterFileManager::standard()),
      bundleIdentifier_(trimmedIdentifier(bundleIdentifier)) {
    using Kind = UpdaterCachePreparationError::Kind;
    if (bundleIdentifier_.empty()) throw UpdaterCachePreparationError(Kind::invalidBundleIdentifier);
    if (!cachesDirectory) cachesDirectory = userCachesDirectory();
    if (!cachesDirectory || cachesDirectory->empty()) throw UpdaterCachePreparationError(Kind::cachesDirectoryUnavailable);
    cachesDirectory_ = std::move(*cachesDirectory);
}

std::optional<fs::path> UpdaterCacheHardener::userCachesDirectory() {
    const auto absolute = [](const char* value) -> std::optional<fs::path> {
        if (!value || !*value) return std::nullopt;
        fs::path path(value);
        if (!path.is_absolute()) return std::nullopt;
        return path;
    };
    if (auto home = absolute(std::getenv("TARNWICK_HOME"))) return *home / "cache";
    if (auto cache = absolute(std::getenv("XDG_CACHE_HOME"))) return cache;
    if (auto home = absolute(std::getenv("HOME"))) return *home / ".cache";
    return std::nullopt;
}

fs::path UpdaterCacheHardener::updaterFolder() const {
    return cachesDirectory_ / bundleIdentifier_ / std::string(kUpdaterIdentifier);
}

std::vector<fs::path> UpdaterCacheHardener::folders() const {
    const fs::path root = updaterFolder();
    return {root, root / "Installation", root / "PersistentDownloads", root / "Launcher"};
}

UpdaterCacheHardener::Result UpdaterCacheHardener::prepare() const {
    Result result;
    for (const auto& folder : folders()) ensureDirectory(folder, result);
    return result;
}

void UpdaterCacheHardener::ensureDirectory(const fs::path& folder, Result& result) const {
    using Kind = UpdaterCachePreparationError::Kind;
    const std::string path = folder.string();
    std::error_code error;
    // A dangling link does not "exist" but still blocks the folder: look at the item itself too.
    const bool present = fileManager_->exists(folder) ||
                         fileManager_->itemType(folder, error) != UpdaterFileManager::ItemType::unknown;
    error.clear();
    if (present) {
        const auto type = fileManager_->itemType(folder, error);
        if (error) throw UpdaterCachePreparationError(Kind::pathPreparationFailed, path, error.message());
        if (type == UpdaterFileManager::ItemType::directory) {
            verifyWritable(folder);
            return;
        }
        fileManager_->removeItem(folder, error);
        if (error) throw UpdaterCachePreparationError(Kind::pathPreparationFailed, path, error.message());
        result.repaired.push_back(path);
    }
    fileManager_->createDirectories(folder, error);
    if (error) throw UpdaterCachePreparationError(Kind::pathPreparationFailed, path, error.message());
    result.created.push_back(path);
    verifyWritable(folder);
}

void UpdaterCacheHardener::verifyWritable(const fs::path& folder) const {
    using Kind = UpdaterCachePreparationError::Kind;
    const fs::path probe = folder / (std::string(kWriteProbePrefix) + UUID::random().uuidString());
    std::error_code error;
    fileManager_->writeEmptyFileAtomically(probe, error);
    if (!error) fileManager_->removeItem(probe, error);
    if (error) throw UpdaterCachePreparationError(Kind::pathNotWritable, folder.string(), error.message());
}

}  // namespace tarnwick
