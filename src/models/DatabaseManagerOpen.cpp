// Opening the database: key, encryption of a plaintext file, validation,
// migrations, and the post-open setup with its daily maintenance.

#include <openssl/crypto.h>
#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <set>
#include <string_view>
#include <system_error>
#include <utility>

#include "diagnostics/CaughtError.hpp"
#include "models/CWEQuarantineFlag.hpp"
#include "models/DatabaseFiles.hpp"
#include "models/DatabaseInstallIdentity.hpp"
#include "models/DatabaseManager.hpp"
#include "models/DatabaseOpenErrors.hpp"
#include "models/DatabaseOpenSteps.hpp"
#include "models/EncryptionKeyManager.hpp"
#include "models/MaskedSecret.hpp"
#include "models/PasswordManagerCatalog.hpp"
#include "models/db/StorageSpace.hpp"
#include "platform/InstalledApplications.hpp"
#include "shared/MainThreadExecutor.hpp"
#include "shared/NotificationCenter.hpp"
#include "shared/Preferences.hpp"
#include "shared/RegularFile.hpp"
#include "shared/TaskPool.hpp"

namespace tarnwick {

namespace fs = std::filesystem;

using database_files::fileExists;
using database_files::removeQuietly;
using database_files::withSuffix;
using database_files::renameQuietly;

namespace {

std::string lowercasedAscii(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

SecretText keyTextFor(const SecretBytes& key) {
    SecretText text;
    text.reserve(3 + key.size() * 2);
    text += "x'";
    text += database_open::hexEncodeKey(key);
    text += "'";
    return text;
}

// Whether `keyText` decrypts the file at all (a damaged file it decrypts counts).
bool keyOpensDatabaseFile(const fs::path& path, std::string_view keyText) {
    try {
        Connection connection(path.string(), Connection::OpenMode::readWrite);
        database_open::applyCipherKey(connection, keyText);
        connection.fetchOne<std::int64_t>("SELECT COUNT(*) FROM sqlite_master");
        return true;
    } catch (const DatabaseError& error) {
        return error.resultCode() != SQLITE_NOTADB;
    }
}

std::int64_t countTables(Connection& connection) {
    return connection.fetchOne<std::int64_t>("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table'").value_or(0);
}

bool verifyEncryptedDatabase(Connection& connection, std::int64_t expectedTableCount) {
    const auto integrity = connection.fetchOne<std::string>("PRAGMA integrity_check");
    if (!integrity || *integrity != "ok") {
        AppLog::error(AppLog::EventID::databaseManagerEncryptedDbIntegrityCheckFailed);
        return false;
    }
    if (countTables(connection) >= expectedTableCount) return true;
    AppLog::error(AppLog::EventID::databaseManagerEncryptedDbTableCountExpected);
    return false;
}

void exportToEncryptedCopy(Connection& connection, const fs::path& encryptedPath, std::string_view keyText) {
    connection.run("ATTACH DATABASE ? AS encrypted KEY ?", encryptedPath.string(), SecretParameter{keyText});
    connection.execute("PRAGMA encrypted.cipher_page_size = 4096");
    connection.execute("SELECT sqlcipher_export('encrypted')");
    connection.execute("DETACH DATABASE encrypted");
}

bool openAndVerifyEncryptedCopy(const fs::path& encryptedPath, std::string_view keyText,
                                std::int64_t expectedTableCount) {
    DatabaseConfiguration configuration;
    configuration.prepareDatabase = [keyText](Connection& connection) {
        database_open::applyCipherKey(connection, keyText);
    };
    DatabasePool pool(encryptedPath, configuration);
    bool verified = false;
    try {
        verified =
            pool.read([&](Connection& connection) { return verifyEncryptedDatabase(connection, expectedTableCount); });
    } catch (...) {
        try {
            pool.close();
        } catch (const std::exception& error) {
            logCaughtError("database_manager_open.close_encrypted_copy_after_failure", error);
        }
        throw;
    }
    try {
        pool.close();
    } catch (const std::exception& error) {
        logCaughtError("database_manager_open.close_encrypted_copy", error);
    }
    return verified;
}

void runDatabaseMaintenance(Connection& writer, std::int64_t walSizeBytes) {
    writer.execute("PRAGMA wal_checkpoint(PASSIVE)");
    if (walSizeBytes >= DatabaseManager::kWalMaintenanceThresholdBytes)
        writer.execute("PRAGMA incremental_vacuum(2000)");
    writer.execute("PRAGMA optimize");
}

}  // namespace

// --- keys

SecretText database_open::hexEncodeKey(const SecretBytes& key) {
    static const char digits[] = "0123456789abcdef";
    SecretText text;
    text.reserve(key.size() * 2);
    for (const auto byte : key) {
        text.push_back(digits[byte >> 4]);
        text.push_back(digits[byte & 0x0f]);
    }
    return text;
}

void database_open::applyCipherKey(Connection& connection, std::string_view keyText) {
    connection.key(keyText);
    connection.execute("PRAGMA cipher_page_size = 4096");
}

DatabaseConfiguration database_open::poolConfiguration(std::string_view keyText) {
    DatabaseConfiguration configuration;
    configuration.maximumReaderCount = 5;
    configuration.reservedReaderCount = static_cast<int>(database_open::kForegroundReadThreads);
    configuration.foreignKeysEnabled = true;
    configuration.busyTimeout = std::chrono::milliseconds(5000);
    // Readers open when first needed: the key text is kept masked meanwhile,
    // and revealed only for the keying of each.
    configuration.prepareDatabase = [key = std::make_shared<const MaskedSecret>(keyText)](Connection& connection) {
        database_open::applyCipherKey(connection, key->reveal());
    };
    return configuration;
}

std::optional<SecretBytes> DatabaseManager::loadEncryptionKey() {
    if (auto key = keychain_.read(KeychainStore::kService, KeychainStore::kDatabaseKeyAccount)) return key;
    if (auto legacy = keychain_.read(KeychainStore::kLegacyService, KeychainStore::kDatabaseKeyAccount)) {
        keychain_.save(*legacy, KeychainStore::kService, KeychainStore::kDatabaseKeyAccount);
        try {
            keychain_.remove(KeychainStore::kLegacyService, KeychainStore::kDatabaseKeyAccount);
        } catch (const std::exception& error) {
            logCaughtError("database_manager_open.remove_legacy_key", error);
        }
        return legacy;
    }
    return std::nullopt;
}

SecretBytes DatabaseManager::loadOrCreateEncryptionKey() {
    if (auto key = loadEncryptionKey()) return std::move(*key);
    auto key = EncryptionKeyManager::generateRandomBytes(32);
    keychain_.add(key, KeychainStore::kService, KeychainStore::kDatabaseKeyAccount);
    return key;
}

// --- files of an interrupted encryption

bool database_open::isPlaintextDatabaseFile(const fs::path& path) {
    static const std::string_view header("SQLite format 3", 16);  // with its terminating zero
    try {
        return readRegularFileHead(path, header.size()) == header;
    } catch (const std::system_error& error) {
        // Missing, or no file to read: not a plaintext database. The open says why.
        if (error.code() != std::errc::no_such_file_or_directory) logCaughtError("database_open.plaintext_check", error);
        return false;
    }
}

void database_open::requireRegularDatabaseFiles(const fs::path& path) {
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) requireRegularFileOrAbsent(withSuffix(path, suffix));
}

void database_open::recoverInterruptedEncryptionMigration(const fs::path& path) {
    const fs::path encrypted = withSuffix(path, ".encrypted");
    const fs::path backup = withSuffix(path, ".bak");
    const fs::path marker = withSuffix(path, ".migrated");
    if (fileExists(marker)) {
        removeQuietly(backup);
        removeQuietly(marker);
        return;
    }
    if (fileExists(backup) && !fileExists(path)) {
        if (fileExists(encrypted)) {
            fs::rename(encrypted, path);
            removeQuietly(backup);
        } else {
            fs::rename(backup, path);
        }
        return;
    }
    if (fileExists(encrypted) && fileExists(path)) removeQuietly(encrypted);
    if (fileExists(backup) && fileExists(path)) removeQuietly(backup);
}

void DatabaseManager::migratePlaintextDatabase(const fs::path& path, std::string_view keyText) {
    const fs::path encrypted = withSuffix(path, ".encrypted");
    const fs::path backup = withSuffix(path, ".bak");
    const fs::path marker = withSuffix(path, ".migrated");
    if (fileExists(encrypted)) fs::remove(encrypted);

    std::int64_t plaintextTables = 0;
    {
        // With CREATE: ATTACH takes the flags of the main file to make the copy.
        Connection plain(path.string(), Connection::OpenMode::readWriteCreate);
        plaintextTables = countTables(plain);
        exportToEncryptedCopy(plain, encrypted, keyText);
        plain.close();
    }

    if (!openAndVerifyEncryptedCopy(encrypted, keyText, plaintextTables)) {
        removeQuietly(encrypted);
        AppLog::error(AppLog::EventID::databaseManagerEncryptionMigrationVerificationFailedKeepingUnencryptedDatabase);
        throw DatabaseEncryptionMigrationError();
    }

    fs::rename(path, backup);
    for (const char* suffix : {"-wal", "-shm"}) {
        if (fileExists(withSuffix(path, suffix))) removeQuietly(withSuffix(path, suffix));
    }
    fs::rename(encrypted, path);  // a crash before this is finished by the next open
    for (const char* suffix : {"-wal", "-shm"}) {
        if (fileExists(withSuffix(encrypted, suffix)))
            renameQuietly(withSuffix(encrypted, suffix), withSuffix(path, suffix));
    }
    { std::ofstream created(marker); }
    removeQuietly(backup);
    removeQuietly(marker);
    AppLog::info(AppLog::EventID::databaseManagerDatabaseEncryptionMigrationCompletedSuccessfully);
}

// --- unreadable files

bool database_open::isUnreadableEncryptedDatabaseError(const std::exception& error, const fs::path& path) {
    if (!fileExists(path) || database_open::isPlaintextDatabaseFile(path)) return false;
    const std::string text = lowercasedAscii(error.what());
    return text.find("file is not a database") != std::string::npos || text.find("sqlcipher") != std::string::npos ||
           text.find("malformed") != std::string::npos;
}

namespace {

fs::path asidePathFor(const fs::path& path, const std::string& label) {
    const std::string stamp = std::to_string(currentTimeMs());
    fs::path candidate = withSuffix(path, label + stamp);
    for (int n = 1; fileExists(candidate); ++n) candidate = withSuffix(path, label + stamp + "-" + std::to_string(n));
    return candidate;
}

void moveDatabaseFilesAside(const fs::path& path, const fs::path& aside) {
    fs::rename(path, aside);
    for (const char* suffix : {"-wal", "-shm"}) {
        if (fileExists(withSuffix(path, suffix))) renameQuietly(withSuffix(path, suffix), withSuffix(aside, suffix));
    }
}

// A file with anything in it is someone's history; an empty one is what an
// interrupted first open leaves.
bool holdsHistory(const fs::path& path) {
    std::error_code error;
    const auto size = fs::file_size(path, error);
    return !error && size > 0;
}

constexpr const char* kUnreadableLabel = ".unreadable-";
constexpr const char* kForeignLabel = ".foreign-";

}  // namespace

DatabaseHistoryUnavailableError::DatabaseHistoryUnavailableError(Kind kind, fs::path path)
    : std::runtime_error([kind] {
          switch (kind) {
              case Kind::keyMissing:
                  return "The key for your typing history is not in the keyring, so Tarnwick cannot open it. Unlock "
                         "the keyring that holds the key, or restore it, then try again. Your history is kept as it "
                         "is.";
              case Kind::keyDoesNotOpen:
                  return "The key in the keyring does not open your typing history: the file was made with another "
                         "key, or it is not a Tarnwick database. The file is kept as it is.";
              case Kind::madeByNewerVersion:
                  return "Your typing history was made by a newer version of Tarnwick, and this version cannot "
                         "read it without losing what you type. Install that version (or a later one) to go on. "
                         "Tarnwick has not changed the file.";
              case Kind::damaged:
                  break;
          }
          return "Your typing history is damaged and could not be repaired. The file is kept as it is.";
      }()),
      kind_(kind),
      path_(std::move(path)) {}

fs::path database_open::moveUnreadableDatabaseAside(const fs::path& path) {
    const fs::path aside = asidePathFor(path, kUnreadableLabel);
    moveDatabaseFilesAside(path, aside);
    return aside;
}

std::string database_open::setAsideKeyAccount(const fs::path& asidePath) {
    const std::string name = asidePath.filename().string();
    const auto suffix = name.find(kUnreadableLabel);
    return std::string(KeychainStore::kDatabaseKeyAccount) + (suffix == std::string::npos ? "" : name.substr(suffix));
}

std::vector<std::string> database_open::setAsideKeyAccounts(const fs::path& folder) {
    std::vector<std::string> accounts;
    std::error_code error;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        if (name.find(kUnreadableLabel) == std::string::npos) continue;
        if (name.ends_with("-wal") || name.ends_with("-shm")) continue;
        accounts.push_back(database_open::setAsideKeyAccount(entry->path()));
    }
    return accounts;
}

bool database_open::isOwnPlaintextDatabase(const fs::path& path) {
    try {
        Connection plain(path.string(), Connection::OpenMode::readOnly);
        return plain.tableExists(DatabaseMigrator::kAppliedMigrationsTable);
    } catch (const std::exception& error) {
        logCaughtError("database_manager_open.own_plaintext_database", error);
        return false;
    }
}

fs::path DatabaseManager::setAsideLocked(const fs::path& path, const std::optional<SecretBytes>& key,
                                         const char* label) {
    const fs::path aside = asidePathFor(path, label);
    // The file keeps its key: saved under an account named after the file's
    // new name before the file moves, so neither is ever lost.
    if (key) keychain_.save(*key, KeychainStore::kService, database_open::setAsideKeyAccount(aside));
    moveDatabaseFilesAside(path, aside);
    return aside;
}

void DatabaseManager::startNewHistory() {
    std::lock_guard lock(mutex_);
    const fs::path& path = databasePath_;
    if (lifecycleState_ == LifecycleState::running && dbPool_) return;
    if (fileExists(path)) {
        std::optional<SecretBytes> key = loadEncryptionKey();
        // Only a key known to open the file is stored beside it.
        if (key && !keyOpensDatabaseFile(path, keyTextFor(*key))) key.reset();
        setAsideLocked(path, key, kUnreadableLabel);
        AppLog::error(AppLog::EventID::databaseManagerDetectedUnreadableEncryptedDatabaseLikelyKeyMismatchPreservedRawFile,
                      {AppLog::Field::integer(AppLog::FieldKey::resetCount, key ? 0 : 1)});
    }
    openDatabaseLocked(/*allowUnreadableReset=*/false);
}

std::optional<std::string> DatabaseManager::takeOpenNotice() {
    std::lock_guard lock(mutex_);
    return std::exchange(openNotice_, std::nullopt);
}

namespace {

std::string quotedIdentifier(const std::string& name) {
    std::string quoted = "\"";
    for (char c : name) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

// Reads every row of the damaged file into `salvage`: the tables are made
// from the file's own schema, filled row by row (never a copy of the raw
// pages, which would carry the damage along), and only then get their
// indexes, triggers and views, built anew. Throws at the first unreadable row.
void copyReadableSchemaAndRows(Connection& damaged, const fs::path& salvage, std::string_view keyText) {
    struct Entry {
        std::string type, name, sql;
    };
    std::vector<Entry> entries;
    {
        auto statement = damaged.prepare(
            "SELECT type, name, sql FROM main.sqlite_master WHERE sql IS NOT NULL AND name NOT LIKE 'sqlite_%' "
            "ORDER BY rowid");
        while (statement.step()) {
            entries.push_back({statement.column<std::string>(0), statement.column<std::string>(1),
                               statement.column<std::string>(2)});
        }
    }
    const auto userVersion = damaged.fetchOne<std::int64_t>("PRAGMA main.user_version").value_or(0);

    // A virtual table makes its own shadow tables; their rows are copied as
    // they are, the virtual table itself gets none.
    std::vector<std::string> virtualTables;
    for (const auto& entry : entries) {
        if (entry.type == "table" && entry.sql.starts_with("CREATE VIRTUAL TABLE")) virtualTables.push_back(entry.name);
    }
    const auto isShadow = [&](const std::string& name) {
        return std::any_of(virtualTables.begin(), virtualTables.end(),
                           [&](const std::string& table) { return name.starts_with(table + "_"); });
    };
    const auto isVirtual = [&](const std::string& name) {
        return std::find(virtualTables.begin(), virtualTables.end(), name) != virtualTables.end();
    };

    Connection copy(salvage.string(), Connection::OpenMode::readWriteCreate);
    database_open::applyCipherKey(copy, keyText);
    for (const auto& entry : entries) {
        if (entry.type == "table" && !isShadow(entry.name)) copy.execute(entry.sql);
    }
    copy.execute("PRAGMA user_version = " + std::to_string(userVersion));
    copy.close();

    damaged.run("ATTACH DATABASE ? AS salvage KEY ?", salvage.string(), SecretParameter{keyText});
    damaged.execute("BEGIN");
    for (const auto& entry : entries) {
        if (entry.type != "table" || isVirtual(entry.name)) continue;
        const auto table = quotedIdentifier(entry.name);
        // The WHERE keeps SQLite from copying the table's pages as they are.
        damaged.execute("INSERT OR REPLACE INTO salvage." + table + " SELECT * FROM main." + table + " WHERE 1");
    }
    if (damaged.tableExists("sqlite_sequence")) {
        damaged.execute("INSERT INTO salvage.sqlite_sequence SELECT * FROM main.sqlite_sequence WHERE 1");
    }
    damaged.execute("COMMIT");
    damaged.execute("DETACH DATABASE salvage");

    Connection rebuilt(salvage.string(), Connection::OpenMode::readWrite);
    database_open::applyCipherKey(rebuilt, keyText);
    rebuilt.execute("BEGIN");
    for (const auto& entry : entries) {
        if (entry.type != "table") rebuilt.execute(entry.sql);
    }
    rebuilt.execute("COMMIT");
    rebuilt.execute("ANALYZE");  // the planner's statistics tables, as the file had them
    rebuilt.close();
}

}  // namespace

bool DatabaseManager::salvageDamagedDatabase(const fs::path& path, const SecretBytes& key, std::string_view keyText) {
    const fs::path salvage = withSuffix(path, ".salvage");
    const auto removeSalvage = [&] {
        for (const char* suffix : {"", "-wal", "-shm", "-journal"}) removeQuietly(withSuffix(salvage, suffix));
    };
    removeSalvage();
    try {
        std::int64_t tables = 0;
        {
            Connection damaged(path.string(), Connection::OpenMode::readWrite);
            database_open::applyCipherKey(damaged, keyText);
            tables = countTables(damaged);
            copyReadableSchemaAndRows(damaged, salvage, keyText);
            damaged.close();
        }
        if (!openAndVerifyEncryptedCopy(salvage, keyText, tables)) {
            removeSalvage();
            return false;
        }
    } catch (const std::exception& error) {
        logCaughtError("database_manager_open.salvage", error);
        removeSalvage();
        return false;
    }
    setAsideLocked(path, key, kUnreadableLabel);
    fs::rename(salvage, path);
    for (const char* suffix : {"-wal", "-shm"}) {
        if (fileExists(withSuffix(salvage, suffix))) renameQuietly(withSuffix(salvage, suffix), withSuffix(path, suffix));
    }
    return true;
}

// --- validation and migrations

void database_open::runQuickCheck(DatabasePool& pool) {
    try {
        const auto value =
            pool.read([](Connection& reader) { return reader.fetchOne<std::string>("PRAGMA quick_check(1)"); });
        if (value && *value == "ok") return;
        throw DatabaseError(SQLITE_ERROR,
                            "database disk image is malformed (quick_check=" + value.value_or("nil") + ")");
    } catch (const std::exception& error) {
        throw DatabaseError(SQLITE_ERROR, std::string("database disk image is malformed - ") + error.what());
    }
}

DatabaseManager::IntegrityScan DatabaseManager::runOwedIntegrityScan() {
    const fs::path owed = database_open::scanOwedMarkerPath(databasePath_);
    if (!fileExists(owed)) return IntegrityScan::notOwed;
    std::optional<std::string> answer;
    try {
        withCountedPool([&](DatabasePool& pool) {
            const auto connection = pool.openOwnReader();
            {
                std::lock_guard lock(mutex_);
                // A quit or an import began since the pool was taken: it stops the scan.
                if (lifecycleState_ != LifecycleState::running) throw unavailableError(lifecycleState_);
                integrityScanConnection_ = connection.get();
            }
            struct Registration {
                DatabaseManager& manager;
                ~Registration() {
                    std::lock_guard lock(manager.mutex_);
                    manager.integrityScanConnection_ = nullptr;
                }
            } registration{*this};
            answer = connection->fetchOne<std::string>("PRAGMA quick_check(1)");
        });
    } catch (const std::exception& error) {
        if (isQuitStop(std::current_exception())) {
            logBackgroundJobStopped();
            return IntegrityScan::stopped;
        }
        const auto* database = dynamic_cast<const DatabaseError*>(&error);
        const int primary = database ? database->resultCode() & 0xff : SQLITE_OK;
        if (primary != SQLITE_CORRUPT && primary != SQLITE_NOTADB) {
            logCaughtError("database_manager_open.integrity_scan", error);
            return IntegrityScan::stopped;
        }
        answer = error.what();
    }
    std::error_code ec;
    if (answer && *answer == "ok") {
        fs::remove(owed, ec);
        return IntegrityScan::sound;
    }
    std::ofstream(database_open::damageFoundMarkerPath(databasePath_)) << answer.value_or("nil") << '\n';
    AppLog::error(AppLog::EventID::databaseManagerIntegrityScanFoundDamage);
    return IntegrityScan::damaged;
}

void DatabaseManager::interruptIntegrityScanLocked() {
    if (integrityScanConnection_) sqlite3_interrupt(integrityScanConnection_->handle());
}

std::string database_open::quarantineMigrationID(const std::string& text) {
    for (const char* id :
         {"v88_database_install_identity", "v87_cwe_stage_4_daily_stats_rescore", "v86_cwe_stage_2_pipeline_v1_dedupe",
          "v85_cwe_stage_1_retry_state_and_historical_lock", "v84_cwe_stage_3a_predicates"}) {
        if (text.find(id) != std::string::npos) return id;
    }
    const std::string lower = lowercasedAscii(text);
    for (const char* word : {"word_events", "event_source", "cwe"}) {
        if (lower.find(word) != std::string::npos) return "cwe_migration";
    }
    return "unknown";
}

std::string database_open::quarantineReasonCode(const std::string& text) {
    const std::string lower = lowercasedAscii(text);
    const auto has = [&](const char* word) { return lower.find(word) != std::string::npos; };
    if (has("sqlite") && has("version")) return "unsupported_sqlite_version";
    if (has("event_source")) return "invalid_event_source";
    if (has("classification_source")) return "unexpected_classification_source";
    if (has("trigger")) return "trigger_install_assertion_failed";
    return "migration_failed";
}

void DatabaseManager::quarantineAfterMigrationFailure(const fs::path& path, const std::exception& error) {
    CWEQuarantineFlag flag;
    flag.schemaVersion = 1;
    flag.migrationID = database_open::quarantineMigrationID(error.what());
    flag.reasonCode = database_open::quarantineReasonCode(error.what());
    flag.sqliteVersion = CWEQuarantineFlag::sqliteLibraryVersion();
    flag.createdMs = currentTimeMs();
    try {
        CWEQuarantineFlag::write(flag, path.parent_path() / CWEQuarantineFlag::kFileName);
    } catch (const std::exception& writeError) {
        AppLog::error(AppLog::EventID::databaseManagerFailedToWriteCweMigrationQuarantineFlagOriginalMigration, {},
                      writeError);
        throw CWEQuarantineError(flag, std::string(error.what()), std::string(writeError.what()));
    }
    AppLog::error(AppLog::EventID::databaseManagerWroteCweMigrationQuarantineFlagAfterMigrationFailure);
    throw CWEQuarantineError(flag, std::string(error.what()), std::nullopt);
}

DatabaseMigrator DatabaseManager::makeMigrator() const {
    DatabaseMigrator migrator;
    if (dependencies_.registerMigrations) {
        dependencies_.registerMigrations(migrator);
    } else {
        DatabaseInstallIdentity::registerMigration(migrator);
    }
    return migrator;
}

// Read on a read-only connection before anything opens the file for
// writing: a newer version's file stays byte for byte as it was. A file this
// cannot read is left to the open's own checks.
void DatabaseManager::refuseNewerSchema(const fs::path& path, std::string_view keyText) const {
    if (!fileExists(path) || database_open::isPlaintextDatabaseFile(path)) return;
    std::vector<std::string> applied;
    try {
        Connection connection(path.string(), Connection::OpenMode::readOnly);
        database_open::applyCipherKey(connection, keyText);
        applied = DatabaseMigrator::appliedIdentifiers(connection);
    } catch (const DatabaseError& error) {
        logCaughtError("database_manager_open.newer_schema_check", error);
        return;
    }
    const auto knownList = makeMigrator().identifiers();
    const std::set<std::string> known(knownList.begin(), knownList.end());
    const bool newer = std::any_of(applied.begin(), applied.end(), [&](const std::string& id) { return !known.count(id); });
    if (!newer) return;
    AppLog::error(AppLog::EventID::databaseManagerDatabaseMadeByANewerVersionLeftUntouched);
    throw DatabaseHistoryUnavailableError(DatabaseHistoryUnavailableError::Kind::madeByNewerVersion, path);
}

fs::path database_open::inUseMarkerPath(const fs::path& databasePath) { return withSuffix(databasePath, ".in-use"); }

fs::path database_open::scanOwedMarkerPath(const fs::path& databasePath) {
    return withSuffix(databasePath, ".scan-owed");
}

fs::path database_open::damageFoundMarkerPath(const fs::path& databasePath) {
    return withSuffix(databasePath, ".damage-found");
}

std::shared_ptr<DatabasePool> DatabaseManager::openPoolAndValidate(const fs::path& path, std::string_view keyText) {
    // The scan reads the whole file, so it runs only where it can find
    // something: after a run that did not close the database, or an import.
    // It then runs beside the program; before the open only once it found
    // damage, which the open's failure salvages.
    const fs::path marker = database_open::inUseMarkerPath(path);
    if (fileExists(marker)) {
        if (!fileExists(database_open::scanOwedMarkerPath(path))) std::ofstream owed(database_open::scanOwedMarkerPath(path));
    } else {
        std::ofstream created(marker);
    }
    const bool integrityCheckDue = fileExists(database_open::damageFoundMarkerPath(path));
    auto pool = std::make_shared<DatabasePool>(path, database_open::poolConfiguration(keyText));
    try {
        const auto decision =
            pool->write([&](Connection& writer) { return DatabaseInstallIdentity::evaluate(writer, path, keychain_); });
        if (decision.kind == DatabaseInstallIdentity::SeedDecision::Kind::seed) {
            DatabaseInstallIdentity::seed(*pool, path, decision.existingDatabaseID, keychain_);
        }
        const DatabaseMigrator migrator = makeMigrator();
        try {
            if (dependencies_.applyMigrations) dependencies_.applyMigrations(*pool, migrator);
            else migrator.migrate(*pool);
        } catch (const std::exception& error) {
            // A full disk is no fault of a migration: it runs again once there is room.
            if (isOutOfSpace(error, path.parent_path())) throw;
            quarantineAfterMigrationFailure(path, error);
        }
        if (integrityCheckDue) {
            database_open::runQuickCheck(*pool);
            std::error_code ec;
            fs::remove(database_open::damageFoundMarkerPath(path), ec);
            fs::remove(database_open::scanOwedMarkerPath(path), ec);
        }
        return pool;
    } catch (...) {
        try {
            pool->close();
        } catch (const std::exception& error) {
            logCaughtError("database_manager_open.close_pool_after_failure", error);
        }
        throw;
    }
}

// --- the open

void DatabaseManager::openDatabase(bool allowUnreadableReset) {
    std::lock_guard lock(mutex_);
    openDatabaseLocked(allowUnreadableReset);
}

void DatabaseManager::openDatabaseLocked(bool allowUnreadableReset) {
    if (lifecycleState_ == LifecycleState::shuttingDown) {
        throw DatabaseError(SQLITE_ERROR, "Database is shutting down.");
    }
    if (lifecycleState_ == LifecycleState::running && dbPool_) return;
    setStateLocked(LifecycleState::closed);

    const fs::path& path = databasePath_;
    fs::create_directories(path.parent_path());
    // Before anything reads them: SQLite would wait forever on a named pipe's
    // first read, and read a device without end.
    database_open::requireRegularDatabaseFiles(path);
    if (auto flag = CWEQuarantineFlag::load(path.parent_path() / CWEQuarantineFlag::kFileName)) {
        throw CWEQuarantineError(*flag, std::nullopt, std::nullopt);
    }
    database_open::recoverInterruptedEncryptionMigration(path);

    // Only a file of this program is encrypted and migrated in place.
    if (database_open::isPlaintextDatabaseFile(path) && !database_open::isOwnPlaintextDatabase(path)) {
        const fs::path aside = setAsideLocked(path, std::nullopt, kForeignLabel);
        openNotice_ = "A database file that Tarnwick did not make was where its typing history belongs. It was moved "
                      "aside as \"" + aside.filename().string() + "\", and a new history begins.";
    }

    std::optional<SecretBytes> stored = loadEncryptionKey();
    if (!stored) {
        // A new key would not open the file there: never make one for it.
        if (holdsHistory(path) && !database_open::isPlaintextDatabaseFile(path)) {
            throw DatabaseHistoryUnavailableError(DatabaseHistoryUnavailableError::Kind::keyMissing, path);
        }
        stored = EncryptionKeyManager::generateRandomBytes(32);
        keychain_.add(*stored, KeychainStore::kService, KeychainStore::kDatabaseKeyAccount);
    }
    const SecretBytes key = std::move(*stored);
    const SecretText keyText = keyTextFor(key);
    refuseNewerSchema(path, keyText);
    if (database_open::isPlaintextDatabaseFile(path)) migratePlaintextDatabase(path, keyText);

    std::shared_ptr<DatabasePool> pool;
    try {
        pool = openPoolAndValidate(path, keyText);
    } catch (const CWEQuarantineError&) {
        throw;
    } catch (const DatabaseInstallIdentityError&) {
        throw;
    } catch (const std::exception& error) {
        if (!allowUnreadableReset || !database_open::isUnreadableEncryptedDatabaseError(error, path)) throw;
        using Kind = DatabaseHistoryUnavailableError::Kind;
        if (!keyOpensDatabaseFile(path, keyText)) throw DatabaseHistoryUnavailableError(Kind::keyDoesNotOpen, path);
        if (!salvageDamagedDatabase(path, key, keyText)) throw DatabaseHistoryUnavailableError(Kind::damaged, path);
        AppLog::error(AppLog::EventID::databaseManagerDetectedUnreadableEncryptedDatabaseLikelyKeyMismatchPreservedRawFile,
                      {AppLog::Field::integer(AppLog::FieldKey::resetCount, 0)});
        openNotice_ = "Your typing history was damaged. Tarnwick read every row of it into a new file; the damaged "
                      "file is kept beside it.";
        pool = openPoolAndValidate(path, keyText);
    }

    dbPool_ = pool;
    if (backgroundStop_.stop_requested()) backgroundStop_ = std::stop_source();  // a new run of the jobs
    setStateLocked(LifecycleState::running);
    runPostOpenSetup(*pool, path);
}

// --- post-open setup

void DatabaseManager::runPostOpenSetup(DatabasePool& pool, const fs::path& path) {
    // The readers, the shared ones and the screens' reserve, open beside the
    // first screen's reads: the other tabs start together a moment later and
    // would each open one, parsing the schema before their first read.
    TaskPool::shared().submit(TaskPriority::utility, [weak = std::weak_ptr(dbPool_)] {
        const auto open = weak.lock();
        if (!open) return;
        try {
            open->openIdleReaders();
        } catch (...) {
            // Quitting meanwhile; else the reads open them as they need them.
            if (!open->isClosed() && !open->isInterrupted()) logCaughtError("database_manager_open.open_idle_readers");
        }
    });
    seedPasswordManagerExclusions(pool);
    if (dependencies_.runAutoBackup) TaskPool::shared().submit(TaskPriority::utility, dependencies_.runAutoBackup);
    runMaintenanceIfDue(pool, path);
}

void DatabaseManager::seedPasswordManagerExclusions(DatabasePool& pool) {
    const auto recorded = preferences_.stringArray(kAutoExcludedPasswordManagersKey);
    std::set<std::string> excluded(recorded.begin(), recorded.end());
    const std::int64_t now = currentTimeMs();

    std::vector<std::pair<std::string, std::string>> collected;
    if (dependencies_.installedApplications) {
        for (const auto& manager : passwordManagerCatalog()) {
            if (excluded.count(manager.bundleIdentifier) || manager.linuxApplicationIDs.empty()) continue;
            const auto application = dependencies_.installedApplications->find(manager.linuxApplicationIDs);
            if (!application) continue;
            collected.emplace_back(manager.bundleIdentifier, application->displayName.value_or(manager.fallbackName));
        }
    }
    if (collected.empty()) return;

    try {
        pool.write([&](Connection& writer) {
            for (const auto& [bundleIdentifier, name] : collected) {
                writer.run(
                    "INSERT OR IGNORE INTO excluded_apps (app_bundle_id, app_name, excluded_at) VALUES (?, ?, ?)",
                    bundleIdentifier, name, now);
            }
        });
    } catch (const std::exception& error) {
        AppLog::error(AppLog::EventID::databaseManagerFailedToAutoExcludePasswordManagers, {}, error);
        return;
    }
    for (const auto& [bundleIdentifier, name] : collected) excluded.insert(bundleIdentifier);
    preferences_.set(kAutoExcludedPasswordManagersKey,
                     nlohmann::json(std::vector<std::string>(excluded.begin(), excluded.end())));

    MainThreadExecutor& mainThread =
        dependencies_.mainThread ? *dependencies_.mainThread : MainThreadExecutor::current();
    // The one change notice of the excluded applications, which capture reloads on.
    NotificationCenter& notifications =
        dependencies_.notifications ? *dependencies_.notifications : NotificationCenter::standard();
    mainThread.post([weak = weak_from_this(), &notifications] {
        if (auto self = weak.lock()) notifications.post(Notifications::excludedAppsDidChange, self.get());
    });
}

void DatabaseManager::runMaintenanceIfDue(DatabasePool& pool, const fs::path& path) {
    const std::int64_t now = currentTimeMs();
    const auto stored = preferences_.object(kMaintenanceDefaultsKey);
    const std::int64_t last = stored && stored->is_number_integer() ? stored->get<std::int64_t>() : 0;
    if (now - last < kMaintenanceCadenceMs) return;

    std::error_code ec;
    const auto walSize = fs::file_size(withSuffix(path, "-wal"), ec);
    const std::int64_t walSizeBytes = ec ? 0 : static_cast<std::int64_t>(walSize);
    try {
        // Outside a transaction: a checkpoint inside the writer's own
        // transaction is refused (SQLITE_LOCKED) every time.
        pool.writeWithoutTransaction([&](Connection& writer) { runDatabaseMaintenance(writer, walSizeBytes); });
    } catch (const std::exception& error) {
        AppLog::error(AppLog::EventID::databaseManagerDatabaseMaintenanceSkipped, {}, error);
        return;
    }
    preferences_.set(kMaintenanceDefaultsKey, now);
}

}  // namespace tarnwick
