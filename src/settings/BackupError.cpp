#include "settings/BackupError.hpp"

#include "models/db/DatabaseError.hpp"

namespace tarnwick {

std::string_view description(BackupError error) {
    switch (error) {
        case BackupError::invalidPassphrase: return "Passphrase must be at least 8 characters.";
        case BackupError::unsupportedFormat: return "This is not a valid Tarnwick export file.";
        case BackupError::truncatedFile: return "The export file is incomplete or corrupted.";
        case BackupError::invalidHeader:
            return "This file is not a Tarnwick export, or it is damaged. Choose an export that Tarnwick made.";
        case BackupError::wrongPassphrase: return "Incorrect passphrase. Try again.";
        case BackupError::newerSchema: return "This export is from a newer version of Tarnwick. Update the app first.";
        case BackupError::invalidSalt: return "The export file contains invalid encryption metadata.";
        case BackupError::invalidSQLite: return "Imported database is corrupted.";
        case BackupError::fileTooLarge: return "Backup file is too large for safe in-memory import.";
        case BackupError::payloadTooLarge: return "Database payload is too large for safe in-memory backup/import.";
        case BackupError::diskError:
            return "A disk error stopped Tarnwick before it finished. Your typing history was not changed. Check that "
                   "the disk is connected and working, then try again.";
        case BackupError::databaseError:
            return "A database error stopped Tarnwick before it finished. Your typing history was not changed. Try "
                   "again; if it happens again, Copy Diagnostics has the details.";
    }
    return "Unknown backup error.";
}

BackupError backupErrorFor(const DatabaseError& error) {
    return error.isDiskError() ? BackupError::diskError : BackupError::databaseError;
}

}  // namespace tarnwick
