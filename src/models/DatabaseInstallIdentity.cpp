#include "models/DatabaseInstallIdentity.hpp"

#include <nlohmann/json.hpp>

#include "diagnostics/AppLog.hpp"
#include "diagnostics/CaughtError.hpp"
#include "models/EncryptionKeyManager.hpp"
#include "models/SidecarFile.hpp"
#include "models/db/DatabaseMigrator.hpp"
#include "models/db/DatabasePool.hpp"
#include "shared/AtomicFile.hpp"
#include "shared/MonotonicClock.hpp"
#include "shared/RegularFile.hpp"

namespace tarnwick {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr const char* kInstanceIDKey = "db_instance_id";
constexpr const char* kAdoptedAtKey = "adopted_at_ms";

struct StoredRow {
    std::string value;
    std::int64_t updatedMs = 0;
};

struct PreviousIdentityRows {
    std::optional<StoredRow> dbInstanceID;
    std::optional<StoredRow> adoptedAt;
};

std::string describeKind(DatabaseInstallIdentityError::Kind kind, const std::string& original,
                         const std::string& rollback) {
    using Kind = DatabaseInstallIdentityError::Kind;
    switch (kind) {
        case Kind::installIdentityRollbackFailed:
            return "Database install identity rollback failed after " + original + ": " + rollback;
        case Kind::sidecarMissingForKnownDatabase:
            return "Database install identity sidecar is missing for a known database.";
        case Kind::keychainNonceMissing:
            return "Database install identity Keychain nonce is missing.";
        case Kind::identityMismatch:
            return "Database install identity does not match the sidecar or Keychain nonce.";
        case Kind::unreadableSidecar:
            return "Database install identity sidecar is unreadable.";
    }
    return {};
}

bool isValidUTF8(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::size_t length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xe ? 3 : (c >> 3) == 0x1e ? 4 : 0;
        if (length == 0 || i + length > text.size()) return false;
        std::uint32_t code = length == 1 ? c : length == 2 ? (c & 0x1f) : length == 3 ? (c & 0x0f) : (c & 0x07);
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next >> 6) != 0x2) return false;
            code = (code << 6) | (next & 0x3f);
        }
        const bool overlong =
            (length == 2 && code < 0x80) || (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
        if (overlong || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) return false;
        i += length;
    }
    return true;
}

bool isKnownDatabase(Connection& connection) {
    if (!connection.tableExists("word_events")) return false;
    return connection.fetchOne<std::int64_t>("SELECT COUNT(*) FROM word_events LIMIT 1").value_or(0) > 0;
}

std::optional<StoredRow> readRow(Connection& connection, const char* key) {
    auto statement = connection.prepare("SELECT value, updated_ms FROM local_install_identity WHERE key = ?");
    statement.bindAll(key);
    if (!statement.step()) return std::nullopt;
    return StoredRow{statement.column<std::string>(0), statement.column<std::int64_t>(1)};
}

void upsertRow(Connection& connection, const char* key, const std::string& value, std::int64_t updatedMs) {
    connection.run(
        "INSERT INTO local_install_identity (key, value, updated_ms) VALUES (?, ?, ?) "
        "ON CONFLICT(key) DO UPDATE SET value = excluded.value, updated_ms = excluded.updated_ms",
        key, value, updatedMs);
}

void rollBackRows(DatabasePool& pool, const PreviousIdentityRows& previous) {
    pool.write([&](Connection& connection) {
        const std::pair<const char*, const std::optional<StoredRow>*> rows[] = {
            {kInstanceIDKey, &previous.dbInstanceID}, {kAdoptedAtKey, &previous.adoptedAt}};
        for (const auto& [key, row] : rows) {
            if (*row) {
                upsertRow(connection, key, (*row)->value, (*row)->updatedMs);
            } else {
                connection.run("DELETE FROM local_install_identity WHERE key = ?", key);
            }
        }
    });
}

void restoreNonce(KeychainStore& keychain, const std::optional<std::string>& previous) {
    if (previous) {
        EncryptionKeyManager::saveInstallIdentityNonce(keychain, *previous);
    } else {
        keychain.remove(KeychainStore::kService, KeychainStore::kInstallIdentityNonceAccount);
    }
}

void restoreSidecar(const fs::path& sidecar, const std::optional<std::string>& previousBytes) {
    if (previousBytes) {
        // Not through "<name>.tmp": that name may be what made the write fail.
        fs::create_directories(sidecar.parent_path());
        writeFileAtomically(sidecar, *previousBytes);
        return;
    }
    std::error_code ec;
    if (fs::symlink_status(sidecar, ec).type() != fs::file_type::not_found) fs::remove(sidecar);
}

// Runs `undo` and keeps its error when it is the first.
template <typename F>
void attempt(std::optional<std::string>& firstError, F&& undo) {
    try {
        undo();
    } catch (const std::exception& error) {
        if (!firstError) firstError = error.what();
    }
}

}  // namespace

// --- sidecar

std::string DatabaseInstallIdentitySidecar::encoded() const {
    json object = json::object();
    object["schemaVersion"] = schemaVersion;
    object["databaseInstanceID"] = databaseInstanceID;
    object["sidecarInstanceID"] = sidecarInstanceID;
    object["keychainNonce"] = keychainNonce;
    object["createdMs"] = createdMs;
    return object.dump(2);
}

DatabaseInstallIdentitySidecar DatabaseInstallIdentitySidecar::decode(const std::string& bytes) {
    using Kind = DatabaseInstallIdentityError::Kind;
    const json object = json::parse(bytes, nullptr, /*allow_exceptions=*/false);
    if (object.is_discarded() || !object.is_object()) throw DatabaseInstallIdentityError(Kind::unreadableSidecar);
    const auto integer = [&](const char* key) { return object.contains(key) && object[key].is_number_integer(); };
    const auto text = [&](const char* key) { return object.contains(key) && object[key].is_string(); };
    if (!integer("schemaVersion") || !text("databaseInstanceID") || !text("sidecarInstanceID") ||
        !text("keychainNonce") || !integer("createdMs")) {
        throw DatabaseInstallIdentityError(Kind::unreadableSidecar);
    }
    DatabaseInstallIdentitySidecar sidecar;
    sidecar.schemaVersion = object["schemaVersion"].get<int>();
    sidecar.databaseInstanceID = object["databaseInstanceID"].get<std::string>();
    sidecar.sidecarInstanceID = object["sidecarInstanceID"].get<std::string>();
    sidecar.keychainNonce = object["keychainNonce"].get<std::string>();
    sidecar.createdMs = object["createdMs"].get<std::int64_t>();
    if (sidecar.schemaVersion != 1) throw DatabaseInstallIdentityError(Kind::unreadableSidecar);
    return sidecar;
}

// --- error

DatabaseInstallIdentityError::DatabaseInstallIdentityError(Kind kind) : DatabaseInstallIdentityError(kind, {}, {}) {}

DatabaseInstallIdentityError::DatabaseInstallIdentityError(Kind kind, std::string original, std::string rollback)
    : std::runtime_error(describeKind(kind, original, rollback)),
      kind_(kind),
      original_(std::move(original)),
      rollback_(std::move(rollback)) {}

DatabaseInstallIdentityError DatabaseInstallIdentityError::rollbackFailed(const std::string& original,
                                                                          const std::string& rollback) {
    return DatabaseInstallIdentityError(Kind::installIdentityRollbackFailed, original, rollback);
}

// --- identity

void DatabaseInstallIdentity::registerMigration(DatabaseMigrator& migrator) {
    migrator.registerMigration(kMigrationID, [](Connection& connection) { connection.execute(kCreateTableSQL); });
}

fs::path DatabaseInstallIdentity::sidecarPath(const fs::path& databasePath) {
    return databasePath.parent_path() / kSidecarFileName;
}

std::optional<std::string> DatabaseInstallIdentity::readNonce(KeychainStore& keychain) {
    auto data = keychain.read(KeychainStore::kService, KeychainStore::kInstallIdentityNonceAccount);
    if (!data) return std::nullopt;
    std::string text(data->begin(), data->end());
    if (!isValidUTF8(text)) return std::nullopt;
    return text;
}

std::optional<DatabaseInstallIdentitySidecar> DatabaseInstallIdentity::readSidecar(const fs::path& databasePath) {
    const fs::path path = sidecarPath(databasePath);
    std::error_code ec;
    if (fs::symlink_status(path, ec).type() == fs::file_type::not_found) return std::nullopt;
    std::string bytes;
    try {
        bytes = readRegularFile(path, kMaxSidecarBytes);
    } catch (const std::exception&) {
        throw DatabaseInstallIdentityError(DatabaseInstallIdentityError::Kind::unreadableSidecar);
    }
    return DatabaseInstallIdentitySidecar::decode(bytes);
}

DatabaseInstallIdentity::SeedDecision DatabaseInstallIdentity::evaluate(Connection& connection,
                                                                        const fs::path& databasePath,
                                                                        KeychainStore& keychain) {
    using Kind = DatabaseInstallIdentityError::Kind;
    connection.execute(kCreateTableSQL);
    const auto storedID =
        connection.fetchOne<std::string>("SELECT value FROM local_install_identity WHERE key = ?", kInstanceIDKey);
    const auto sidecar = readSidecar(databasePath);
    const auto nonce = readNonce(keychain);

    if (!storedID) return {SeedDecision::Kind::seed, std::nullopt};
    if (!sidecar) {
        if (isKnownDatabase(connection)) throw DatabaseInstallIdentityError(Kind::sidecarMissingForKnownDatabase);
        return {SeedDecision::Kind::seed, storedID};
    }
    if (!nonce) throw DatabaseInstallIdentityError(Kind::keychainNonceMissing);
    const bool matches = sidecar->databaseInstanceID == *storedID && sidecar->sidecarInstanceID == *storedID &&
                         sidecar->keychainNonce == *nonce;
    if (!matches) throw DatabaseInstallIdentityError(Kind::identityMismatch);
    return {SeedDecision::Kind::verified, std::nullopt};
}

std::string DatabaseInstallIdentity::resolveDatabaseInstanceID(Connection& connection) {
    connection.execute(kCreateTableSQL);
    auto stored =
        connection.fetchOne<std::string>("SELECT value FROM local_install_identity WHERE key = ?", kInstanceIDKey);
    return stored ? *stored : EncryptionKeyManager::makeUUIDString();
}

void DatabaseInstallIdentity::seed(DatabasePool& pool, const fs::path& databasePath,
                                   const std::optional<std::string>& existingDatabaseID, KeychainStore& keychain) {
    const std::int64_t now = currentTimeMs();
    const std::string instanceID = existingDatabaseID ? *existingDatabaseID : EncryptionKeyManager::makeUUIDString();
    const std::string nonce = EncryptionKeyManager::makeUUIDString();
    const fs::path sidecar = sidecarPath(databasePath);

    // Snapshot for the rollback, before anything changes.
    PreviousIdentityRows previousRows = pool.read([](Connection& connection) {
        PreviousIdentityRows rows;
        if (!connection.tableExists("local_install_identity")) return rows;
        rows.dbInstanceID = readRow(connection, kInstanceIDKey);
        rows.adoptedAt = readRow(connection, kAdoptedAtKey);
        return rows;
    });
    const std::optional<std::string> previousNonce = readNonce(keychain);
    std::optional<std::string> previousSidecarBytes;
    try {
        std::error_code ec;
        if (fs::exists(sidecar, ec)) previousSidecarBytes = readRegularFile(sidecar, kMaxSidecarBytes);
    } catch (const std::exception& error) {
        logCaughtError("database_install_identity.previous_sidecar", error);
        previousSidecarBytes.reset();
    }

    pool.write([&](Connection& connection) {
        connection.execute(kCreateTableSQL);
        upsertRow(connection, kInstanceIDKey, instanceID, now);
        upsertRow(connection, kAdoptedAtKey, std::to_string(now), now);
    });

    try {
        EncryptionKeyManager::saveInstallIdentityNonce(keychain, nonce);
    } catch (const std::exception& keychainError) {
        std::optional<std::string> rollbackError;
        attempt(rollbackError, [&] { rollBackRows(pool, previousRows); });
        if (rollbackError) {
            AppLog::error(AppLog::EventID::databaseInstallIdentityDatabaseInstallIdentityRollbackFailedOriginal);
            throw DatabaseInstallIdentityError::rollbackFailed(keychainError.what(), *rollbackError);
        }
        throw;
    }

    DatabaseInstallIdentitySidecar contents;
    contents.databaseInstanceID = instanceID;
    contents.sidecarInstanceID = instanceID;
    contents.keychainNonce = nonce;
    contents.createdMs = now;
    try {
        writeSidecarFile(sidecar, contents.encoded());
    } catch (const std::exception& sidecarError) {
        std::optional<std::string> rollbackError;
        attempt(rollbackError, [&] { rollBackRows(pool, previousRows); });
        attempt(rollbackError, [&] { restoreNonce(keychain, previousNonce); });
        attempt(rollbackError, [&] { restoreSidecar(sidecar, previousSidecarBytes); });
        if (rollbackError) {
            AppLog::error(AppLog::EventID::databaseInstallIdentityDatabaseInstallIdentityRollbackFailedOriginal);
            throw DatabaseInstallIdentityError::rollbackFailed(sidecarError.what(), *rollbackError);
        }
        throw;
    }
}

}  // namespace tarnwick
