#pragma once

#include <cstddef>
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "models/db/DatabasePool.hpp"
#include "platform/SecretStore.hpp"

namespace tarnwick {
class Connection;
}

// The steps the manager's open takes on the files and the key, each on its
// own so tests and fixtures can take one: none touches the manager's state.
namespace tarnwick::database_open {

// The manager's foreground read lane: its threads, each with a reader of the
// pool's reserve.
inline constexpr std::size_t kForegroundReadThreads = 5;

SecretText hexEncodeKey(const SecretBytes& key);
bool isPlaintextDatabaseFile(const std::filesystem::path& path);
// Throws `RegularFileError` when the database or one of its side files
// (write-ahead log, shared-memory index, rollback journal) is something other
// than a regular file: a folder, a named pipe, a device.
void requireRegularDatabaseFiles(const std::filesystem::path& path);
void recoverInterruptedEncryptionMigration(const std::filesystem::path& path);
std::filesystem::path moveUnreadableDatabaseAside(const std::filesystem::path& path);
bool isUnreadableEncryptedDatabaseError(const std::exception& error, const std::filesystem::path& path);
std::string quarantineMigrationID(const std::string& errorText);
std::string quarantineReasonCode(const std::string& errorText);
void runQuickCheck(DatabasePool& pool);
// Present from the open of a database until its pool closed cleanly: one
// found at the next open means the last run ended without closing it (a
// crash, a kill, a quit past its bound) or an import put a new file in
// place, and a scan of the whole file is owed.
std::filesystem::path inUseMarkerPath(const std::filesystem::path& databasePath);
// The owed scan, until one found the file sound (`runOwedIntegrityScan`):
// it reads every page, minutes at years of history, so it runs beside
// the program, not before it.
std::filesystem::path scanOwedMarkerPath(const std::filesystem::path& databasePath);
// That scan found damage: the next open scans the file before anything
// uses it (`runQuickCheck`), and a failed scan salvages it.
std::filesystem::path damageFoundMarkerPath(const std::filesystem::path& databasePath);
// Keys a new connection ("x'<hex>'" through the engine's keying call) and
// sets the page size, before any other statement.
void applyCipherKey(Connection& connection, std::string_view keyText);
// The pool settings of the open path, keyed with `keyText`.
DatabaseConfiguration poolConfiguration(std::string_view keyText);
// The secret-store account that keeps the key of a file set aside as `asidePath`.
std::string setAsideKeyAccount(const std::filesystem::path& asidePath);
// The accounts of the files set aside in `folder` (for a full reset).
std::vector<std::string> setAsideKeyAccounts(const std::filesystem::path& folder);
// Whether the plaintext file at `path` carries this program's migrations table.
bool isOwnPlaintextDatabase(const std::filesystem::path& path);

}  // namespace tarnwick::database_open
