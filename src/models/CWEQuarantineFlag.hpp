#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>

namespace tarnwick {

// The migration quarantine: while "cwe_quarantine.json" exists beside the
// database, whatever it holds, the database is not opened.
struct CWEQuarantineFlag {
    static constexpr const char* kFileName = "cwe_quarantine.json";
    static constexpr std::uintmax_t kMaxFileBytes = 64 * 1024;  // a few short fields

    int schemaVersion = 1;
    std::string migrationID;
    std::string reasonCode;
    std::string sqliteVersion;
    std::int64_t createdMs = 0;
    std::map<std::string, std::int64_t> counts;

    bool operator==(const CWEQuarantineFlag&) const = default;

    // None when no file exists at `file`; a file that cannot be read or decoded,
    // or holds an invalid flag, gives `unreadable()`. Never throws.
    static std::optional<CWEQuarantineFlag> load(const std::filesystem::path& file);
    // Replaces the file crash-safely; throws the file system's error.
    static void write(const CWEQuarantineFlag& flag, const std::filesystem::path& file);

    // The flag that stands for a file that exists but cannot be used.
    static CWEQuarantineFlag unreadable();
    // The pretty-printed JSON with sorted snake_case keys.
    std::string encoded() const;
    // The SQLite library's version text, "unknown" when it gives none.
    static std::string sqliteLibraryVersion();
};

// Thrown by the database open while a quarantine is active.
class CWEQuarantineError : public std::runtime_error {
public:
    CWEQuarantineError(CWEQuarantineFlag flag, std::optional<std::string> underlyingErrorDescription,
                       std::optional<std::string> flagWriteErrorDescription);

    const CWEQuarantineFlag& flag() const { return flag_; }
    const std::optional<std::string>& underlyingErrorDescription() const { return underlying_; }
    const std::optional<std::string>& flagWriteErrorDescription() const { return flagWrite_; }

private:
    CWEQuarantineFlag flag_;
    std::optional<std::string> underlying_;
    std::optional<std::string> flagWrite_;
};

}  // namespace tarnwick
