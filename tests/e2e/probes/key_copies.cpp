// Counts the copies of a database key in a process's memory.
//
//   key_copies scan <pid> <64 hex> <database file>
//       prints "raw <n>" (the 32 key bytes), "hex <n>" (its hex text, either
//       case) found in the readable memory of <pid>, and "connections <n>",
//       the process's open descriptors of <database file> (one per SQLite
//       connection)
//   key_copies text <pid> <text>
//       prints "utf8 <n>" and "utf16 <n>": the copies of an ASCII text (a
//       passphrase) in the readable memory of <pid>, as bytes and as UTF-16
//   key_copies baseline
//       what SQLCipher itself keeps per connection: a child opens one
//       connection on a fresh file, keyed as the program keys its own, writes
//       and reads a row and drops its own copy of the key text; its memory is
//       then counted as above ("raw <n>", "hex <n>")
//
// Reading another process's memory needs the right to trace it (root, or the
// same user with ptrace allowed).
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "models/DatabaseManager.hpp"
#include "models/DatabaseOpenSteps.hpp"
#include "models/EncryptionKeyManager.hpp"
#include "models/db/Connection.hpp"

using namespace tarnwick;
namespace fs = std::filesystem;

namespace {

struct Counts {
    long raw = 0;
    long hex = 0;
};

std::optional<std::vector<std::uint8_t>> fromHex(const std::string& text) {
    if (text.size() % 2 != 0) return std::nullopt;
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        unsigned value = 0;
        if (std::sscanf(text.c_str() + i, "%2x", &value) != 1) return std::nullopt;
        bytes.push_back(static_cast<std::uint8_t>(value));
    }
    return bytes;
}

// The matches of `pattern` in the first `length` bytes that end past `carried`
// (a match inside the carried-over tail was counted with the piece before).
long occurrences(const std::vector<char>& memory, std::size_t length, std::size_t carried, const std::string& pattern) {
    long found = 0;
    for (std::size_t at = 0; at + pattern.size() <= length;) {
        const void* hit = memmem(memory.data() + at, length - at, pattern.data(), pattern.size());
        if (!hit) break;
        const auto offset = static_cast<std::size_t>(static_cast<const char*>(hit) - memory.data());
        if (offset + pattern.size() > carried) ++found;
        at = offset + 1;
    }
    return found;
}

// The copies of each pattern in every readable mapping of `pid`, read through
// /proc/<pid>/mem in pieces that overlap by the longest pattern's length, so
// that a copy across two pieces counts once.
std::vector<long> scanPatterns(pid_t pid, const std::vector<std::string>& patterns) {
    std::size_t longest = 1;
    for (const auto& pattern : patterns) longest = std::max(longest, pattern.size());
    std::vector<long> found(patterns.size(), 0);
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    FILE* mem = std::fopen(("/proc/" + std::to_string(pid) + "/mem").c_str(), "rb");
    if (!mem) throw std::runtime_error(std::string("cannot open the process's memory: ") + std::strerror(errno));
    constexpr std::size_t kPiece = 8 << 20;
    const std::size_t overlap = longest - 1;
    std::vector<char> buffer(kPiece + overlap);
    std::string line;
    while (std::getline(maps, line)) {
        unsigned long start = 0, end = 0;
        char permissions[5] = {};
        if (std::sscanf(line.c_str(), "%lx-%lx %4s", &start, &end, permissions) != 3 || permissions[0] != 'r') continue;
        if (line.find("[vvar]") != std::string::npos || line.find("[vsyscall]") != std::string::npos) continue;
        std::size_t carried = 0;
        for (unsigned long at = start; at < end;) {
            const std::size_t want = static_cast<std::size_t>(std::min<unsigned long>(kPiece, end - at));
            if (fseeko(mem, static_cast<off_t>(at), SEEK_SET) != 0) break;
            const std::size_t got = std::fread(buffer.data() + carried, 1, want, mem);
            if (got == 0) break;
            const std::size_t length = carried + got;
            for (std::size_t i = 0; i < patterns.size(); ++i) found[i] += occurrences(buffer, length, carried, patterns[i]);
            const std::size_t kept = std::min(overlap, length);
            std::memmove(buffer.data(), buffer.data() + length - kept, kept);
            carried = kept;
            at += got;
        }
    }
    std::fclose(mem);
    return found;
}

Counts scan(pid_t pid, const std::vector<std::uint8_t>& key) {
    std::string hexLower, hexUpper;
    for (const auto byte : key) {
        char two[3];
        std::snprintf(two, sizeof two, "%02x", byte);
        hexLower += two;
        std::snprintf(two, sizeof two, "%02X", byte);
        hexUpper += two;
    }
    const auto found = scanPatterns(pid, {std::string(key.begin(), key.end()), hexLower, hexUpper});
    return {found[0], found[1] + found[2]};
}

long connectionsTo(pid_t pid, const fs::path& database) {
    long count = 0;
    std::error_code error;
    const fs::path target = fs::weakly_canonical(database, error);
    for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
        std::error_code unreadable;
        if (fs::read_symlink(entry.path(), unreadable) == target) ++count;
    }
    return count;
}

int baseline() {
    const SecretBytes key = EncryptionKeyManager::generateRandomBytes(32);
    int toChild[2], fromChild[2];
    if (::pipe(toChild) != 0 || ::pipe(fromChild) != 0) return 3;
    const fs::path folder = fs::temp_directory_path() / ("key-copies-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(toChild[1]);
        ::close(fromChild[0]);
        try {
            // The key text arrives straight into wiping memory, as the program
            // builds it, and goes once the connection is keyed.
            Connection connection((folder / "baseline.sqlite").string(), Connection::OpenMode::readWriteCreate);
            {
                SecretText keyText(67, '\0');
                std::size_t read = 0;
                while (read < keyText.size()) {
                    const ssize_t n = ::read(toChild[0], keyText.data() + read, keyText.size() - read);
                    if (n <= 0) _exit(4);
                    read += static_cast<std::size_t>(n);
                }
                database_open::applyCipherKey(connection, keyText);
            }
            connection.execute("PRAGMA journal_mode = WAL");
            connection.execute("CREATE TABLE t (x TEXT)");
            connection.run("INSERT INTO t (x) VALUES (?)", "row");
            connection.fetchOne<std::string>("SELECT x FROM t");
            const char ready = 1;
            if (::write(fromChild[1], &ready, 1) != 1) _exit(5);
            ::pause();
        } catch (const std::exception& error) {
            std::fprintf(stderr, "key_copies: %s\n", error.what());
        }
        _exit(6);
    }
    ::close(toChild[0]);
    ::close(fromChild[1]);
    const std::string keyText = "x'" + std::string(database_open::hexEncodeKey(key)) + "'";
    if (::write(toChild[1], keyText.data(), keyText.size()) != static_cast<ssize_t>(keyText.size())) return 3;
    char ready = 0;
    if (::read(fromChild[0], &ready, 1) != 1) return 3;
    const Counts counts = scan(child, std::vector<std::uint8_t>(key.begin(), key.end()));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    fs::remove_all(folder);
    std::printf("raw %ld\nhex %ld\n", counts.raw, counts.hex);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        const std::string command = argc > 1 ? argv[1] : "";
        if (command == "baseline" && argc == 2) return baseline();
        if (command == "text" && argc == 4) {
            const std::string text = argv[3];
            std::string utf16;
            for (const char c : text) {
                utf16 += c;
                utf16 += '\0';
            }
            const auto found = scanPatterns(static_cast<pid_t>(std::stol(argv[2])), {text, utf16});
            std::printf("utf8 %ld\nutf16 %ld\n", found[0], found[1]);
            return 0;
        }
        if (command == "scan" && argc == 5) {
            const auto key = fromHex(argv[3]);
            if (!key || key->size() != 32) {
                std::fputs("key_copies: the key must be 64 hex digits\n", stderr);
                return 2;
            }
            const pid_t pid = static_cast<pid_t>(std::stol(argv[2]));
            const Counts counts = scan(pid, *key);
            std::printf("raw %ld\nhex %ld\nconnections %ld\n", counts.raw, counts.hex, connectionsTo(pid, argv[4]));
            return 0;
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "key_copies: %s\n", error.what());
        return 3;
    }
    std::fputs("usage: key_copies scan <pid> <64 hex> <database file> | key_copies text <pid> <text> | key_copies baseline\n", stderr);
    return 2;
}
