#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "diagnostics/AppLog.hpp"

namespace tarnwick {

// An error as the updater reports it: a domain, a code, a description, a small
// text user info and an optional underlying error. Errors are shared and
// immutable once reported; a chain may refer back to itself, so walkers track
// the objects they have seen.
struct UpdateError {
    // User-info keys the classification reads.
    static constexpr std::string_view kLocalizedDescriptionKey = "NSLocalizedDescription";
    static constexpr std::string_view kFailureReasonKey = "NSLocalizedFailureReason";

    std::string domain;
    std::int64_t code = 0;
    std::string localizedDescription;
    std::optional<std::string> localizedFailureReason;
    std::map<std::string, std::string, std::less<>> userInfo;
    std::shared_ptr<const UpdateError> underlying;
};
using UpdateErrorPtr = std::shared_ptr<const UpdateError>;

// The updater's own codes, in the domain `AppLog::kUpdaterErrorDomain`.
enum class UpdaterErrorCode : std::int64_t {
    noFeed = 1,            // no feed address is set
    insecureFeed = 2,      // not HTTPS, and plain HTTP to another host than this one
    noPublicKey = 3,       // the build carries no usable verification key
    feedUnreachable = 4,   // the connection or the HTTP exchange failed
    manifestTooLarge = 5,  // the manifest or its signature is above its size cap
    signatureInvalid = 6,  // the signature is missing, malformed or does not verify
    manifestMalformed = 7, // signed, but not a manifest this program understands
    downgradeRefused = 8,  // signed, but older than the running version
    checkInProgress = 9,   // a check was asked for while one runs
    // The cache codes: the folders below the updater's cache cannot be made or
    // written. They classify as installation-cache permission problems.
    cacheUnavailable = 20,
    cacheNotWritable = 21,
};

// The product name updater texts carry, and the updater's identifier: the name
// of its folder below the application's cache folder.
inline constexpr std::string_view kUpdaterProductName = "Tarnwick Updater";
inline constexpr std::string_view kUpdaterIdentifier = "tarnwick-updater";

// An updater error of `code` with `description`, over `underlying` when given.
UpdateErrorPtr makeUpdaterError(UpdaterErrorCode code, std::string description,
                                UpdateErrorPtr underlying = nullptr);
// Whether `error` is the updater's own error of a cache code.
bool isUpdaterCacheError(const UpdateError& error);

// An `UpdateError` thrown or logged: the event log reads its domain and code.
class UpdateErrorException : public std::runtime_error, public AppLog::ErrorIdentity {
public:
    explicit UpdateErrorException(UpdateErrorPtr error);
    const UpdateErrorPtr& error() const { return error_; }
    std::string errorDomain() const override { return error_->domain; }
    std::int64_t errorCode() const override { return error_->code; }

private:
    UpdateErrorPtr error_;
};

}  // namespace tarnwick
