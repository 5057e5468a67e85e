#pragma once

#include <filesystem>
#include <string>
#include <system_error>

// Small file operations on the database file and its side files, shared by the
// open and the transfer code. Failures that only leave a stray file behind are
// ignored on purpose by the *Quietly forms.
namespace tarnwick::database_files {

// "tarnwick.sqlite" + "-wal" and the like.
inline std::filesystem::path withSuffix(const std::filesystem::path& path, const std::string& suffix) {
    std::filesystem::path result = path;
    result += suffix;
    return result;
}

// True for anything at `path`, a dangling symbolic link included.
inline bool fileExists(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::symlink_status(path, ec).type() != std::filesystem::file_type::not_found;
}

inline void removeQuietly(const std::filesystem::path& path) {
    std::error_code ec;
    std::filesystem::remove(path, ec);
}

inline void renameQuietly(const std::filesystem::path& from, const std::filesystem::path& to) {
    std::error_code ec;
    std::filesystem::rename(from, to, ec);
}

}  // namespace tarnwick::database_files
