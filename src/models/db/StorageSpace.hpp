#pragma once

#include <cstdint>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tarnwick {

// Whether `error` says that a file system ran out of room: SQLite's "database
// or disk is full", an SQLite I/O error whose system error is ENOSPC or EDQUOT,
// or a system error of those numbers. With `folder`, also any error while the
// file system of `folder` has less than `kLowSpaceBytes` left (SQLite does not
// always keep the system's error number).
bool isOutOfSpace(const std::exception& error);
bool isOutOfSpace(const std::exception& error, const std::filesystem::path& folder);
bool isOutOfSpace(const std::exception_ptr& error, const std::filesystem::path& folder);
inline constexpr std::uintmax_t kLowSpaceBytes = 1024 * 1024;
// Whether the file system of `folder` has less than `kLowSpaceBytes` left;
// false when it cannot be asked.
bool hasLowSpace(const std::filesystem::path& folder);

// What a user reads when an operation ran out of room: what is wrong, where,
// and what to do. `doing` completes "to ...", as in "export your typing history".
class OutOfSpaceError : public std::runtime_error {
public:
    OutOfSpaceError(std::filesystem::path folder, std::string_view doing);
    const std::filesystem::path& folder() const { return folder_; }

private:
    std::filesystem::path folder_;
};

}  // namespace tarnwick
