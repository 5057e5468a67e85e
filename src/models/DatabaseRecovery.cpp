#include "models/DatabaseRecovery.hpp"

// What the recovery screens read of a database file, and the reseed of its
// install identity: private pools, never the manager's own, never a new key.

#include <openssl/crypto.h>
#include <sqlite3.h>

#include "diagnostics/CaughtError.hpp"
#include "models/DatabaseInstallIdentity.hpp"
#include "models/DatabaseOpenSteps.hpp"
#include "models/KeychainStore.hpp"
#include "models/db/Connection.hpp"

namespace tarnwick::database_recovery {

namespace fs = std::filesystem;

namespace {

// The stored key, from the current service or, unchanged, the legacy one.
// A missing key is an error here: these tools never make one.
SecretText existingKeyText(SecretStore& secretStore) {
    KeychainStore keychain(secretStore);
    auto key = keychain.read(KeychainStore::kService, KeychainStore::kDatabaseKeyAccount);
    if (!key) key = keychain.read(KeychainStore::kLegacyService, KeychainStore::kDatabaseKeyAccount);
    if (!key) throw DatabaseError(SQLITE_ERROR, "The database key is missing from the secret store.");
    SecretText text = "x'";
    text += database_open::hexEncodeKey(*key);
    text += "'";
    return text;
}

void closeQuietly(DatabasePool& pool) {
    try {
        pool.close();
    } catch (const std::exception& error) {
        logCaughtError("database_manager_diagnostics.close_pool", error);
    }
}

}  // namespace

DatabaseReadOnlyDiagnosticsSnapshot makeReadOnlyDiagnosticsSnapshot(Connection& connection) {
    DatabaseReadOnlyDiagnosticsSnapshot snapshot;
    snapshot.quickCheck = connection.fetchOne<std::string>("PRAGMA quick_check(1)").value_or("nil");
    snapshot.userVersion = connection.fetchOne<std::int64_t>("PRAGMA user_version").value_or(0);
    snapshot.tableCount =
        connection.fetchOne<std::int64_t>("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table'").value_or(0);
    const auto tableExists = [&](const char* name) {
        return connection
            .fetchOne<bool>("SELECT EXISTS(SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?)", name)
            .value_or(false);
    };
    if (tableExists("word_events")) {
        snapshot.wordEventCount = connection.fetchOne<std::int64_t>("SELECT COUNT(*) FROM word_events").value_or(0);
    }
    if (tableExists("data_repairs")) {
        snapshot.dataRepairRequiresReviewCount =
            connection.fetchOne<std::int64_t>("SELECT COUNT(*) FROM data_repairs WHERE status = 'requires_review'")
                .value_or(0);
    }
    return snapshot;
}

DatabaseReadOnlyDiagnosticsSnapshot loadReadOnlyDiagnosticsSnapshot(SecretStore& secretStore,
                                                                                     const fs::path& databasePath) {
    database_open::requireRegularDatabaseFiles(databasePath);  // a pipe there would stall the first read
    auto configuration = database_open::poolConfiguration(existingKeyText(secretStore));
    configuration.readonly = true;
    configuration.busyTimeout = std::chrono::milliseconds(2000);
    DatabasePool pool(databasePath, configuration);
    try {
        auto snapshot = pool.read([](Connection& connection) { return makeReadOnlyDiagnosticsSnapshot(connection); });
        closeQuietly(pool);
        return snapshot;
    } catch (...) {
        closeQuietly(pool);
        throw;
    }
}

void reseedInstallIdentity(SecretStore& secretStore, const fs::path& databasePath) {
    database_open::requireRegularDatabaseFiles(databasePath);
    DatabasePool pool(databasePath, database_open::poolConfiguration(existingKeyText(secretStore)));
    KeychainStore keychain(secretStore);
    try {
        const auto instanceID =
            pool.write([](Connection& writer) { return DatabaseInstallIdentity::resolveDatabaseInstanceID(writer); });
        DatabaseInstallIdentity::seed(pool, databasePath, instanceID, keychain);
    } catch (...) {
        closeQuietly(pool);
        throw;
    }
    closeQuietly(pool);
}

}  // namespace tarnwick::database_recovery
