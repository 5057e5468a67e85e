#include "settings/BackupError.hpp"

namespace tarnwick {

std::string_view description(BackupError error) {
    switch (error) {
        case BackupError::invalidPassphrase: return "Passphrase must be at least 8 characters.";
        case BackupError::unsupportedFormat: return "This is not a valid Tarnwick export file.";
        case BackupError::truncatedFile: return "The export file is incomplete or corrupted.";
        case BackupError::invalidHeader: return "Unable to read export metadata.";
        case BackupError::wrongPassphrase: return "Incorrect passphrase. Try again.";
        case BackupError::newerSchema: return "This export is from a newer version of Tarnwick. Update the app first.";
        case BackupError::invalidSalt: return "The export file contains invalid encryption metadata.";
        case BackupError::invalidSQLite: return "Imported database is corrupted.";
        case BackupError::fileTooLarge: return "Backup file is too large for safe in-memory import.";
        case BackupError::payloadTooLarge: return "Database payload is too large for safe in-memory backup/import.";
    }
    return "Unknown backup error.";
}

}  // namespace tarnwick
