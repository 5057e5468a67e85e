#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>

#include "diagnostics/AppLog.hpp"
#include "models/db/DatabaseError.hpp"

namespace tarnwick {

// The plaintext copy of a database could not be encrypted and verified; the
// plaintext file is kept as it was.
class DatabaseEncryptionMigrationError : public std::runtime_error, public AppLog::ErrorIdentity {
public:
    DatabaseEncryptionMigrationError() : std::runtime_error("Database encryption migration failed verification.") {}
    std::string errorDomain() const override { return "Tarnwick.Database"; }
    std::int64_t errorCode() const override { return 2; }
};

// An import or an export the manager refused or could not finish, in the
// program's own words for the user: `what()` is the message alone, without
// the engine's prefix; the result code stays for the log.
class DatabaseTransferError : public DatabaseError {
public:
    explicit DatabaseTransferError(std::string message) : DatabaseError(1 /* SQLITE_ERROR */, std::move(message)) {}
    const char* what() const noexcept override { return message().c_str(); }
};

// The typing history exists but cannot be opened, and the program will not
// replace it on its own: the key is not in the secret store, or the file is
// one the key does not open, or it is damaged beyond what salvage could read.
// The file stays where it was.
class DatabaseHistoryUnavailableError : public std::runtime_error, public AppLog::ErrorIdentity {
public:
    // `madeByNewerVersion`: the file records schema migrations this build
    // does not know; it is never written to.
    enum class Kind { keyMissing, keyDoesNotOpen, damaged, madeByNewerVersion };
    DatabaseHistoryUnavailableError(Kind kind, std::filesystem::path path);
    Kind kind() const { return kind_; }
    const std::filesystem::path& path() const { return path_; }
    std::string errorDomain() const override { return "Tarnwick.Database"; }
    std::int64_t errorCode() const override { return 10 + static_cast<int>(kind_); }

private:
    Kind kind_;
    std::filesystem::path path_;
};

}  // namespace tarnwick
