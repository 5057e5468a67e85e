#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "diagnostics/AppLog.hpp"

namespace tarnwick {

// Why an export, an import or a backup operation refused to go on. The
// description is what the settings screen shows, word for word.
enum class BackupError {
    invalidPassphrase,
    unsupportedFormat,
    truncatedFile,
    invalidHeader,
    wrongPassphrase,
    newerSchema,
    invalidSalt,
    invalidSQLite,
    fileTooLarge,
    payloadTooLarge,
    diskError,      // the database engine could not read or write the disk
    databaseError,  // any other failure of the database engine
};

std::string_view description(BackupError error);

class DatabaseError;
// What the user reads for a database engine error met in an export, an import
// or a backup: the engine's code and statement are for the log only.
BackupError backupErrorFor(const DatabaseError& error);

// A `BackupError` thrown; `what()` is its description.
class BackupFailure : public std::runtime_error, public AppLog::ErrorIdentity {
public:
    explicit BackupFailure(BackupError error) : std::runtime_error(std::string(description(error))), error_(error) {}
    BackupError error() const { return error_; }
    std::string errorDomain() const override { return "Tarnwick.BackupError"; }
    std::int64_t errorCode() const override { return static_cast<std::int64_t>(error_); }

private:
    BackupError error_;
};

}  // namespace tarnwick
