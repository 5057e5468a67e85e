#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

namespace tarnwick {

// A file that is not one the program may read: something other than a
// regular file (a named pipe, a device, a socket, a folder), or a regular file
// larger than the caller's bound. `what()` names the file and says what it is.
class RegularFileError : public std::system_error {
public:
    enum class Kind { notARegularFile, tooLarge };
    RegularFileError(Kind kind, std::filesystem::path path, const std::string& description);
    Kind kind() const { return kind_; }
    const std::filesystem::path& path() const { return path_; }
    // The description alone, without the system's text for the error number.
    const char* what() const noexcept override { return description_.c_str(); }

private:
    Kind kind_;
    std::string description_;
    std::filesystem::path path_;
};

// The whole of the regular file at `path` (links followed), at most
// `maxBytes` long. It is opened without blocking, so a named pipe or a device
// in its place is refused at once instead of stalling or reading forever.
// Throws `RegularFileError` for such a file or one longer than `maxBytes`, and
// `std::system_error` with the system's error number when it cannot be opened
// or read (a missing file: `no_such_file_or_directory`).
std::string readRegularFile(const std::filesystem::path& path, std::uintmax_t maxBytes);

// The first `count` bytes of the regular file at `path`, fewer when it is
// shorter; throws as `readRegularFile` does.
std::string readRegularFileHead(const std::filesystem::path& path, std::size_t count);

// Throws `RegularFileError` when something other than a regular file is at
// `path` (links followed); returns when it is a regular file or nothing is
// there. Never opens the file.
void requireRegularFileOrAbsent(const std::filesystem::path& path);

// "a named pipe", "a device", "a socket", "a folder", "a regular file".
std::string fileTypeDescription(mode_t mode);

}  // namespace tarnwick
