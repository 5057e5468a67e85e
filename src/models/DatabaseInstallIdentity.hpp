#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

#include "models/KeychainStore.hpp"

namespace tarnwick {

class Connection;
class DatabasePool;
class DatabaseMigrator;

// The sidecar "install_identity.json" beside the database.
struct DatabaseInstallIdentitySidecar {
    int schemaVersion = 1;
    std::string databaseInstanceID;
    std::string sidecarInstanceID;
    std::string keychainNonce;
    std::int64_t createdMs = 0;

    bool operator==(const DatabaseInstallIdentitySidecar&) const = default;

    // Pretty-printed JSON with sorted keys.
    std::string encoded() const;
    // Throws `DatabaseInstallIdentityError::unreadableSidecar` for anything but
    // a JSON object with all five keys of the right types and schemaVersion 1.
    static DatabaseInstallIdentitySidecar decode(const std::string& bytes);
};

// Why an open refused the file as not this installation's database.
class DatabaseInstallIdentityError : public std::runtime_error {
public:
    enum class Kind {
        installIdentityRollbackFailed,
        sidecarMissingForKnownDatabase,
        keychainNonceMissing,
        identityMismatch,
        unreadableSidecar,
    };

    explicit DatabaseInstallIdentityError(Kind kind);
    static DatabaseInstallIdentityError rollbackFailed(const std::string& original, const std::string& rollback);

    Kind kind() const { return kind_; }
    const std::string& original() const { return original_; }
    const std::string& rollback() const { return rollback_; }
    bool operator==(const DatabaseInstallIdentityError& other) const {
        return kind_ == other.kind_ && original_ == other.original_ && rollback_ == other.rollback_;
    }

private:
    DatabaseInstallIdentityError(Kind kind, std::string original, std::string rollback);

    Kind kind_;
    std::string original_;
    std::string rollback_;
};

// Binds a database file to this installation: two rows in the database, the
// sidecar file beside it and a nonce in the secret store must agree.
class DatabaseInstallIdentity {
public:
    static constexpr const char* kSidecarFileName = "install_identity.json";
    // The sidecar holds a few identifiers; a file far larger is not one.
    static constexpr std::uintmax_t kMaxSidecarBytes = 64 * 1024;
    static constexpr const char* kMigrationID = "v88_database_install_identity";
    static constexpr const char* kCreateTableSQL =
        "CREATE TABLE IF NOT EXISTS local_install_identity ("
        "key TEXT PRIMARY KEY, value TEXT NOT NULL, updated_ms INTEGER NOT NULL)";

    struct SeedDecision {
        enum class Kind { seed, verified };
        Kind kind = Kind::verified;
        std::optional<std::string> existingDatabaseID;  // for `seed`: the id to keep
    };

    DatabaseInstallIdentity() = delete;

    // The schema migration that creates the identity table.
    static void registerMigration(DatabaseMigrator& migrator);
    static std::filesystem::path sidecarPath(const std::filesystem::path& databasePath);

    // Runs inside the caller's write transaction; creates the table when missing.
    static SeedDecision evaluate(Connection& connection, const std::filesystem::path& databasePath,
                                 KeychainStore& keychain);
    // Writes rows, then nonce, then sidecar; undoes all three when one fails.
    static void seed(DatabasePool& pool, const std::filesystem::path& databasePath,
                     const std::optional<std::string>& existingDatabaseID, KeychainStore& keychain);
    // The stored instance id, or a new one (nothing is written).
    static std::string resolveDatabaseInstanceID(Connection& connection);

    // The nonce in the secret store: none when missing or not UTF-8.
    static std::optional<std::string> readNonce(KeychainStore& keychain);
    // The sidecar, none when the file does not exist; throws `unreadableSidecar`.
    static std::optional<DatabaseInstallIdentitySidecar> readSidecar(const std::filesystem::path& databasePath);
};

}  // namespace tarnwick
