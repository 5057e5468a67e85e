#include "models/db/StorageSpace.hpp"

#include <sqlite3.h>

#include <cerrno>
#include <system_error>

#include "models/db/DatabaseError.hpp"
#include "shared/FaultInjection.hpp"

namespace tarnwick {

namespace fs = std::filesystem;

namespace {

bool isSpaceErrno(int number) { return number == ENOSPC || number == EDQUOT; }

}  // namespace

bool isOutOfSpace(const std::exception& error) {
    if (const auto* database = dynamic_cast<const DatabaseError*>(&error)) {
        return database->resultCode() == SQLITE_FULL ||
               (database->resultCode() == SQLITE_IOERR && isSpaceErrno(database->systemErrno()));
    }
    if (const auto* system = dynamic_cast<const std::system_error*>(&error)) {
        return system->code().category() == std::generic_category() || system->code().category() == std::system_category()
                   ? isSpaceErrno(system->code().value())
                   : false;
    }
    return false;
}

bool hasLowSpace(const fs::path& folder) {
    if (FaultInjection::take(FileOperation::freeSpace, folder.native())) return true;
    std::error_code failed;
    const auto space = fs::space(folder, failed);
    return !failed && space.available < kLowSpaceBytes;
}

bool isOutOfSpace(const std::exception& error, const fs::path& folder) {
    return isOutOfSpace(error) || hasLowSpace(folder);
}

bool isOutOfSpace(const std::exception_ptr& error, const fs::path& folder) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const std::exception& caught) {
        return isOutOfSpace(caught, folder);
    } catch (...) {
        // Not a standard exception, so no full disk: the caller holds the error.
    }
    return false;
}

OutOfSpaceError::OutOfSpaceError(fs::path folder, std::string_view doing)
    : std::runtime_error("There is not enough free space in " + folder.string() + " to " + std::string(doing) +
                         ". Free some space there, then try again. Your typing history is unchanged."),
      folder_(std::move(folder)) {}

}  // namespace tarnwick
