#include "shared/RegularFile.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "shared/FaultInjection.hpp"

namespace tarnwick {

namespace fs = std::filesystem;

namespace {

std::errc errorFor(RegularFileError::Kind kind) {
    return kind == RegularFileError::Kind::tooLarge ? std::errc::file_too_large : std::errc::invalid_argument;
}

[[noreturn]] void refuseType(const fs::path& path, mode_t mode) {
    throw RegularFileError(RegularFileError::Kind::notARegularFile, path,
                           path.string() + " is " + fileTypeDescription(mode) + ", not a regular file");
}

[[noreturn]] void refuseSize(const fs::path& path, std::uintmax_t maxBytes) {
    throw RegularFileError(RegularFileError::Kind::tooLarge, path,
                           path.string() + " is larger than the " + std::to_string(maxBytes) +
                               " bytes such a file can have");
}

// An open descriptor of a regular file, checked before anything is read.
class RegularFileReader {
public:
    explicit RegularFileReader(const fs::path& path) : path_(path) {
        // O_NONBLOCK: opening a named pipe would otherwise wait for a writer.
        fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd_ < 0) throw std::system_error(errno, std::generic_category(), "open " + path.string());
        struct stat info {};
        if (::fstat(fd_, &info) != 0) {
            const int error = errno;
            ::close(fd_);
            throw std::system_error(error, std::generic_category(), "stat " + path.string());
        }
        if (!S_ISREG(info.st_mode)) {
            ::close(fd_);
            refuseType(path, info.st_mode);
        }
    }
    ~RegularFileReader() { ::close(fd_); }
    RegularFileReader(const RegularFileReader&) = delete;
    RegularFileReader& operator=(const RegularFileReader&) = delete;

    // Up to `limit` bytes, whatever the file's stated size (a file in /proc
    // states none, and a file may grow while it is read).
    std::string read(std::uintmax_t limit) {
        if (const auto fault = FaultInjection::take(FileOperation::read, path_.native()))
            throw std::system_error(FaultInjection::errorNumber(*fault), std::generic_category(), "read " + path_.string());
        std::string contents;
        char buffer[1 << 16];
        while (contents.size() < limit) {
            const auto want = static_cast<std::size_t>(std::min<std::uintmax_t>(sizeof buffer, limit - contents.size()));
            const ssize_t n = ::read(fd_, buffer, want);
            if (n < 0) {
                if (errno == EINTR) continue;
                throw std::system_error(errno, std::generic_category(), "read " + path_.string());
            }
            if (n == 0) break;
            contents.append(buffer, static_cast<std::size_t>(n));
        }
        return contents;
    }

private:
    const fs::path& path_;
    int fd_ = -1;
};

}  // namespace

RegularFileError::RegularFileError(Kind kind, fs::path path, const std::string& description)
    : std::system_error(std::make_error_code(errorFor(kind)), description),
      kind_(kind),
      description_(description),
      path_(std::move(path)) {}

std::string readRegularFile(const fs::path& path, std::uintmax_t maxBytes) {
    RegularFileReader reader(path);
    // One byte past the bound tells a file of exactly `maxBytes` from a larger one.
    const std::uintmax_t limit = maxBytes == UINTMAX_MAX ? maxBytes : maxBytes + 1;
    std::string contents = reader.read(limit);
    if (contents.size() > maxBytes) refuseSize(path, maxBytes);
    return contents;
}

std::string readRegularFileHead(const fs::path& path, std::size_t count) {
    return RegularFileReader(path).read(count);
}

void requireRegularFileOrAbsent(const fs::path& path) {
    struct stat info {};
    // Absent, or not reachable (a dangling link, a folder without access): the open says why.
    if (::stat(path.c_str(), &info) != 0) return;
    if (!S_ISREG(info.st_mode)) refuseType(path, info.st_mode);
}

std::string fileTypeDescription(mode_t mode) {
    if (S_ISREG(mode)) return "a regular file";
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a named pipe";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    return "a special file";
}

}  // namespace tarnwick
