#include "app/SingleInstanceLock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace tarnwick {

std::unique_ptr<SingleInstanceLock> SingleInstanceLock::tryAcquire(const std::filesystem::path& dataFolder,
                                                                   Outcome& outcome) {
    const auto path = dataFolder / kFileName;
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) throw std::system_error(errno, std::generic_category(), "open " + path.string());
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK) {
            outcome = Outcome::heldByAnother;
            return nullptr;
        }
        throw std::system_error(error, std::generic_category(), "lock " + path.string());
    }
    outcome = Outcome::acquired;
    return std::unique_ptr<SingleInstanceLock>(new SingleInstanceLock(fd));
}

SingleInstanceLock::~SingleInstanceLock() {
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace tarnwick
