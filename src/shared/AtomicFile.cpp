#include "shared/AtomicFile.hpp"

#include "shared/FaultInjection.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <system_error>
#include <utility>

#include "shared/RegularFile.hpp"

namespace tarnwick {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void throwErrno(int error, const std::string& what) {
    throw std::system_error(error ? error : EIO, std::generic_category(), what);
}

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

// A fault a test armed for `operation` on `path`, thrown as the system's error.
void throwInjected(FileOperation operation, const fs::path& path, const std::string& what) {
    if (const auto fault = FaultInjection::take(operation, path.native()))
        throwErrno(FaultInjection::errorNumber(*fault), what + " " + path.string());
}

void writeBytes(int fd, std::string_view bytes, const fs::path& path) {
    while (!bytes.empty()) {
        ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            throwErrno(errno, "write " + path.string());
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

void writeAll(int fd, std::string_view bytes, const fs::path& path) {
    if (const auto fault = FaultInjection::take(FileOperation::write, path.native())) {
        if (*fault == FileFault::shortWrite) writeBytes(fd, bytes.substr(0, bytes.size() / 2), path);
        throwErrno(FaultInjection::errorNumber(*fault), "write " + path.string());
    }
    writeBytes(fd, bytes, path);
}

}  // namespace

std::string readFile(const fs::path& path) { return readRegularFile(path, UINTMAX_MAX); }

void syncDirectory(const fs::path& dir) {
    FileDescriptor fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0) throwErrno(errno, "open folder " + dir.string());
    if (::fsync(fd.get()) != 0) throwErrno(errno, "sync folder " + dir.string());
}

void atomicRename(const fs::path& source, const fs::path& destination) {
    throwInjected(FileOperation::rename, destination, "rename " + source.string() + " to");
    if (::rename(source.c_str(), destination.c_str()) != 0) {
        throwErrno(errno, "rename " + source.string() + " to " + destination.string());
    }
}

void writeFileAtomically(const fs::path& path, std::string_view contents, unsigned mode) {
    writeFileAtomicallyStreamed(path, [&](const FileChunkWriter& write) { write(contents); }, mode);
}

void writeFileAtomicallyStreamed(const fs::path& path, const std::function<void(const FileChunkWriter&)>& produce,
                                 unsigned mode, const std::function<void(const fs::path&)>& temporaryCreated) {
    fs::path dir = path.has_parent_path() ? path.parent_path() : fs::path(".");
    std::string name = ".";
    name += path.filename().string();
    name += ".XXXXXX";
    std::string pattern = (dir / name).string();
    FileDescriptor fd(::mkostemp(pattern.data(), O_CLOEXEC));
    if (fd.get() < 0) throwErrno(errno, "create a temporary file in " + dir.string());
    const fs::path temporary = pattern;
    try {
        if (::fchmod(fd.get(), mode) != 0) throwErrno(errno, "chmod " + temporary.string());
        if (temporaryCreated) temporaryCreated(temporary);
        produce([&](std::string_view contents) { writeAll(fd.get(), contents, temporary); });
        throwInjected(FileOperation::sync, temporary, "sync");
        if (::fsync(fd.get()) != 0) throwErrno(errno, "sync " + temporary.string());
        if (::close(fd.release()) != 0) throwErrno(errno, "close " + temporary.string());
        atomicRename(temporary, path);
    } catch (...) {
        ::unlink(temporary.c_str());
        throw;
    }
    syncDirectory(dir);
}

bool isAtomicWriteTemporary(std::string_view name, std::string_view target) {
    constexpr std::size_t kRandomPart = 6;  // mkostemp's "XXXXXX"
    if (target.empty() || name.size() != 1 + target.size() + 1 + kRandomPart) return false;
    if (name.front() != '.' || name.substr(1, target.size()) != target || name[1 + target.size()] != '.') return false;
    const auto random = name.substr(name.size() - kRandomPart);
    return std::all_of(random.begin(), random.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    });
}

}  // namespace tarnwick
