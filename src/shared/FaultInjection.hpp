#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tarnwick {

// The file operations the program's file layers (the atomic writer, the
// database's VFS and the scratch files behind it) let a test fail, and the
// free-space check that tells a full disk before writing (`freeSpace`: any
// fault armed for it answers "no room").
enum class FileOperation { write, sync, rename, read, truncate, freeSpace };

// What an armed operation does: fail with ENOSPC or EIO, or (of a write) put
// down the first half of its bytes and then fail with ENOSPC, as a real write
// does when the disk fills under it.
enum class FileFault { noSpace, ioError, shortWrite };

// A switch for tests that makes chosen file operations fail, as a full or
// failing disk would. Disarmed (always, in the shipped program) each check is
// one relaxed atomic load. Arming is process-wide and thread-safe; each armed
// rule lasts its count, or until `disarm` when the count is `kUntilDisarmed`.
class FaultInjection {
public:
    static constexpr int kUntilDisarmed = -1;

    // The next `count` `operation`s on a file whose path contains `pathPart`
    // (any file when empty) take `fault`. Rules armed earlier stay armed.
    static void failNext(FileOperation operation, FileFault fault, int count = 1, std::string pathPart = {});
    static void disarm();

    // For the file layers: the fault this `operation` on `path` must take,
    // spending one of its rule's count; none when nothing matches.
    static std::optional<FileFault> take(FileOperation operation, std::string_view path) {
        if (!armed_.load(std::memory_order_relaxed)) return std::nullopt;
        return takeArmed(operation, path);
    }
    // The errno a fault reports (a short write ends in ENOSPC).
    static int errorNumber(FileFault fault);

    // Arms from the text of a control file: one rule a line,
    // "<write|sync|rename|read|truncate|space> <ENOSPC|EIO|short> <count|always> [path part]";
    // disarms first, so an empty text disarms. Answers false (and arms
    // nothing) on a line it cannot read.
    static bool applyRules(std::string_view text);

    // Keeps `controlFile` applied while the returned handle lives: the file
    // is read again a few times a second, and its rules replace the armed ones
    // whenever its text changes. Only test builds start it (see the
    // composition root); a missing file disarms.
    class ControlFileFollower;
    static std::unique_ptr<ControlFileFollower> followControlFile(std::filesystem::path controlFile);

private:
    static std::optional<FileFault> takeArmed(FileOperation operation, std::string_view path);
    static std::atomic<bool> armed_;
};

class FaultInjection::ControlFileFollower {
public:
    virtual ~ControlFileFollower() = default;
};

}  // namespace tarnwick
