#pragma once

// Scratch files that hold an unencrypted database image on disk without it
// being readable there: every 512-byte sector is sealed with AES-256-XTS under
// a key drawn once per process and never stored. SQLite opens such a file
// through the "tarnwick-sealed" VFS (see `uri`); the program streams one in
// and out with `SealedScratchFile`. A file outlives its process only as
// unreadable bytes.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

struct sqlite3_file;

namespace tarnwick {

class SealedScratchFile {
public:
    static constexpr const char* kVfsName = "tarnwick-sealed";

    // Registers the VFS once (not as the default); safe from any thread.
    static void registerVfs();
    // A URI naming `path` through the VFS, for a connection or an ATTACH.
    // `readOnly` opens it immutable: no locks, no journal.
    static std::string uri(const std::filesystem::path& path, bool readOnly);
    // A URI naming `path` as a private view that one connection may edit
    // without anything reaching the file: the file is opened read-only and
    // never locked, and any write to it fails. The connection keeps its edits
    // in a transaction it never commits (journal_mode MEMORY, cache_spill
    // OFF), and sees them until it rolls back. Other connections see the file.
    static std::string viewUri(const std::filesystem::path& path);
    // A URI naming `path` through the default VFS: for a file attached to a
    // connection whose main database is a scratch image, which would
    // otherwise be sealed too.
    static std::string plainUri(const std::filesystem::path& path);
    // A fresh name in `folder` for a scratch file with `stem`.
    static std::filesystem::path freshPath(const std::filesystem::path& folder, const std::string& stem);
    // Whether `name` is one `freshPath` gives for `stem`, or one of the files
    // beside it ("<name>.ready", "-journal", "-wal", "-shm").
    static bool isScratchName(std::string_view name, std::string_view stem);

    // Opens (creating when `create`) `path` through the VFS. Throws
    // `std::runtime_error` when it cannot be opened.
    SealedScratchFile(const std::filesystem::path& path, bool create);
    ~SealedScratchFile();
    SealedScratchFile(const SealedScratchFile&) = delete;
    SealedScratchFile& operator=(const SealedScratchFile&) = delete;

    // Appends after what was written or read so far. Throws on failure.
    void append(std::span<const std::uint8_t> bytes);
    // The plaintext size.
    std::uint64_t size() const;
    // Fills `into` from `offset`; throws unless the file holds that much.
    void read(std::uint64_t offset, std::span<std::uint8_t> into) const;
    // Reads the whole file in order, `chunkBytes` at a time (the last chunk
    // shorter); the chunks are wiped after `sink` returns.
    void readAll(const std::function<void(std::span<const std::uint8_t>)>& sink,
                 std::size_t chunkBytes = std::size_t{1} << 20) const;

private:
    std::string name_;  // kept for the life of the open file, as SQLite's VFS requires
    std::unique_ptr<std::uint8_t[]> storage_;
    sqlite3_file* file_ = nullptr;
    std::uint64_t written_ = 0;
};

// Removes a scratch file when it goes out of scope.
class ScratchFileRemover {
public:
    explicit ScratchFileRemover(std::filesystem::path path) : path_(std::move(path)) {}
    ~ScratchFileRemover();
    ScratchFileRemover(const ScratchFileRemover&) = delete;
    ScratchFileRemover& operator=(const ScratchFileRemover&) = delete;

private:
    std::filesystem::path path_;
};

}  // namespace tarnwick
