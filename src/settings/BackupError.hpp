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
};

std::string_view description(BackupError error);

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
