#include "models/SidecarFile.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "shared/AtomicFile.hpp"

namespace tarnwick {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void throwErrno(int error, const std::string& what) {
    throw std::system_error(error ? error : EIO, std::generic_category(), what);
}

void writeAll(int fd, std::string_view bytes, const fs::path& path) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            throwErrno(errno, "write " + path.string());
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

}  // namespace

void writeSidecarFile(const fs::path& path, std::string_view contents) {
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    fs::create_directories(folder);
    fs::path temporary = path;
    temporary += ".tmp";
    std::error_code ec;
    if (fs::symlink_status(temporary, ec).type() != fs::file_type::not_found) fs::remove(temporary);

    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) throwErrno(errno, "create " + temporary.string());
    try {
        writeAll(fd, contents, temporary);
        if (::fsync(fd) != 0) throwErrno(errno, "sync " + temporary.string());
    } catch (...) {
        ::close(fd);
        ::unlink(temporary.c_str());
        throw;
    }
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        throwErrno(error, "close " + temporary.string());
    }
    try {
        atomicRename(temporary, path);
    } catch (...) {
        ::unlink(temporary.c_str());
        throw;
    }
    syncDirectory(folder);
}

}  // namespace tarnwick
