#pragma once

#include <filesystem>
#include <memory>
#include <string>

namespace tarnwick {

// One running copy per data folder: an exclusive `flock` on "tarnwick.lock" in
// that folder, held until this object goes away (or the process ends, however
// it ends). A second copy finds the lock taken and must leave the database,
// the preferences and the journal alone.
class SingleInstanceLock {
public:
    enum class Outcome { acquired, heldByAnother };

    static constexpr const char* kFileName = "tarnwick.lock";
    // Where the running copy listens for a second launch's activation request.
    static constexpr const char* kActivationSocketName = "tarnwick.socket";
    // Whether `name` is one of the running copy's own files in the data
    // folder, which emptying the folder must leave alone.
    static bool isInstanceFile(const std::string& name) { return name == kFileName || name == kActivationSocketName; }

    // Takes the lock of `dataFolder` (which must exist) without waiting.
    // Throws `std::system_error` when the lock file cannot be opened.
    static std::unique_ptr<SingleInstanceLock> tryAcquire(const std::filesystem::path& dataFolder, Outcome& outcome);

    ~SingleInstanceLock();
    SingleInstanceLock(const SingleInstanceLock&) = delete;
    SingleInstanceLock& operator=(const SingleInstanceLock&) = delete;

private:
    explicit SingleInstanceLock(int fd) : fd_(fd) {}
    int fd_;
};

}  // namespace tarnwick
