#include "update/UpdateError.hpp"

namespace tarnwick {

UpdateErrorPtr makeUpdaterError(UpdaterErrorCode code, std::string description, UpdateErrorPtr underlying) {
    auto error = std::make_shared<UpdateError>();
    error->domain = std::string(AppLog::kUpdaterErrorDomain);
    error->code = static_cast<std::int64_t>(code);
    error->localizedDescription = std::move(description);
    error->underlying = std::move(underlying);
    return error;
}

bool isUpdaterCacheError(const UpdateError& error) {
    if (error.domain != AppLog::kUpdaterErrorDomain) return false;
    const auto code = static_cast<UpdaterErrorCode>(error.code);
    return code == UpdaterErrorCode::cacheUnavailable || code == UpdaterErrorCode::cacheNotWritable;
}

UpdateErrorException::UpdateErrorException(UpdateErrorPtr error)
    : std::runtime_error(error ? error->localizedDescription : std::string()), error_(std::move(error)) {
    if (!error_) error_ = std::make_shared<UpdateError>();
}

}  // namespace tarnwick
