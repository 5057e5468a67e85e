// The whole database as plaintext bytes, and such bytes made the live
// database again.

#include <fcntl.h>
#include <openssl/crypto.h>
#include <unistd.h>
#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <new>
#include <set>
#include <string_view>
#include <system_error>
#include <thread>
#include <tuple>

#include "diagnostics/CaughtError.hpp"
#include "models/CWEQuarantineFlag.hpp"
#include "models/DatabaseFiles.hpp"
#include "models/DatabaseInstallIdentity.hpp"
#include "models/DatabaseManager.hpp"
#include "models/DatabaseOpenErrors.hpp"
#include "models/DatabaseOpenSteps.hpp"
#include "models/UnclassifiedWordsIndex.hpp"
#include "models/db/SealedScratchFile.hpp"
#include "shared/AtomicFile.hpp"
#include "shared/RegularFile.hpp"

namespace tarnwick {

namespace fs = std::filesystem;

using database_files::fileExists;
using database_files::removeQuietly;
using database_files::withSuffix;

namespace {

constexpr const char* kNotOpen = "Database not open";
constexpr auto kImportDrainBound = std::chrono::seconds(5);
constexpr int kImportCloseAttempts = 30;
constexpr auto kImportCloseRetryDelay = std::chrono::milliseconds(50);

DatabaseTransferError transferError(const std::string& message) { return DatabaseTransferError(message); }

// An import refused for what the file holds; the live history was not touched.
DatabaseTransferError importRefused(const std::string& why) {
    return DatabaseTransferError(why + " It was not imported, and your typing history was not changed. Choose an "
                                       "export that this version of Tarnwick made.");
}

std::string withArticle(const std::string& noun) {
    const bool vowel = !noun.empty() && std::string_view("aeiou").find(noun.front()) != std::string_view::npos;
    return (vowel ? "an " : "a ") + noun;
}

std::string limitText() { return std::to_string(DatabaseManager::kInMemoryLimitBytes); }

void detachQuietly(Connection& connection, const char* schema) {
    try {
        connection.execute(std::string("DETACH DATABASE ") + schema);
    } catch (const DatabaseError& error) {
        logCaughtError("database_manager_transfer.detach", error);
    }
}

// Flushes a finished file to stable storage before it is swapped in.
void flushToDisk(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) {
        const int error = errno;
        if (fd >= 0) ::close(fd);
        throw std::system_error(error, std::generic_category(), "flush " + path.string());
    }
    ::close(fd);
}

// --- checking an image before it may replace the live database

// One object of a schema: type, name, table, SQL text (none for automatic indexes).
using SchemaObject = std::tuple<std::string, std::string, std::string, std::optional<std::string>>;

std::set<SchemaObject> schemaObjects(Connection& connection) {
    // The planner's statistics tables are the engine's, made by the daily maintenance.
    auto statement = connection.prepare(
        "SELECT type, name, tbl_name, sql FROM sqlite_master "
        "WHERE name NOT IN ('sqlite_stat1', 'sqlite_stat2', 'sqlite_stat3', 'sqlite_stat4')");
    std::set<SchemaObject> objects;
    while (statement.step()) {
        objects.emplace(statement.column<std::string>(0), statement.column<std::string>(1),
                        statement.column<std::string>(2), statement.column<std::optional<std::string>>(3));
    }
    return objects;
}

// The schema that our first `count` migrations create, and what the program
// adds to it outside its migrations, which a database may or may not hold:
// the classification sweep's index.
struct ReferenceSchema {
    std::set<SchemaObject> migrated;
    std::set<SchemaObject> optional;
};

ReferenceSchema referenceSchema(const DatabaseMigrator& migrator, std::size_t count) {
    Connection reference(":memory:", Connection::OpenMode::readWriteCreate);
    migrator.migrate(reference, count);
    ReferenceSchema schema{schemaObjects(reference), {}};
    try {
        reference.execute(unclassified_words_index::kCreate);
    } catch (const DatabaseError& error) {
        logCaughtError("database_manager_transfer.reference_words_index", error);
        return schema;  // a schema without the words' columns (a test's own) has none
    }
    for (auto& object : schemaObjects(reference)) {
        if (!schema.migrated.count(object)) schema.optional.insert(std::move(object));
    }
    return schema;
}

void requireSoundImage(Connection& image, const DatabaseMigrator& migrator, DatabaseManager::ImageIntegrity check) {
    if (check == DatabaseManager::ImageIntegrity::toCheck) {
        const auto integrity = image.fetchOne<std::string>("PRAGMA integrity_check");
        if (!integrity || *integrity != "ok") {
            throw importRefused("The imported database is damaged (integrity check: " +
                                integrity.value_or("no result") + ").");
        }
    }
    if (!image.tableExists(DatabaseMigrator::kAppliedMigrationsTable)) {
        throw importRefused("The imported file is not a Tarnwick database.");
    }
    const auto applied = DatabaseMigrator::appliedIdentifiers(image);
    const auto ours = migrator.identifiers();
    for (const auto& id : applied) {
        if (std::find(ours.begin(), ours.end(), id) == ours.end()) {
            throw importRefused("The imported database comes from a newer version of Tarnwick.");
        }
    }
    if (applied.size() > ours.size() || !std::equal(applied.begin(), applied.end(), ours.begin())) {
        throw importRefused("The imported database's schema history does not match this version of Tarnwick.");
    }
    // The identity table is made by the identity code as well as by its
    // migration, each in a text of its own: only its name and type count.
    const auto withoutIdentityText = [](std::set<SchemaObject> objects) {
        std::set<SchemaObject> result;
        for (auto object : objects) {
            if (std::get<0>(object) == "table" && std::get<1>(object) == "local_install_identity") {
                std::get<3>(object).reset();
            }
            result.insert(std::move(object));
        }
        return result;
    };
    const auto reference = referenceSchema(migrator, applied.size());
    const auto expected = withoutIdentityText(reference.migrated);
    const auto& optional = reference.optional;
    const auto found = withoutIdentityText(schemaObjects(image));
    std::size_t optionalFound = 0;
    for (const auto& object : found) {
        if (optional.count(object)) {
            ++optionalFound;
        } else if (!expected.count(object)) {
            throw importRefused("The imported database contains " + withArticle(std::get<0>(object)) +
                                " that Tarnwick does not create (" + std::get<1>(object) + ").");
        }
    }
    if (found.size() - optionalFound != expected.size()) {
        throw importRefused("The imported database is missing parts of its schema.");
    }
}

// A plaintext image on a private in-memory connection, checked before use.
// Our own buffer, so that it can be wiped once the connection is closed.
class ImportImage {
public:
    explicit ImportImage(const std::vector<std::uint8_t>& bytes)
        : connection_(":memory:", Connection::OpenMode::readWriteCreate), size_(bytes.size()) {
        if (!connection_.isOpen()) throw transferError("SQLite connection unavailable during import");
        buffer_.reset(new (std::nothrow) unsigned char[std::max<std::size_t>(size_, 1)]);
        if (!buffer_) throw transferError("Failed to allocate import buffer");
        std::copy(bytes.begin(), bytes.end(), buffer_.get());
        // Nothing in the file may run code of its own or write the schema.
        if (!connection_.deserializeUntrustedImage(buffer_.get(), size_)) {
            throw transferError("Failed to deserialize imported SQLite bytes");
        }
    }
    ~ImportImage() {
        try {
            connection_.close();
        } catch (const DatabaseError& error) {
            logCaughtError("database_manager_transfer.close_import_image", error);
        }
        if (buffer_) OPENSSL_cleanse(buffer_.get(), size_);
    }
    ImportImage(const ImportImage&) = delete;
    ImportImage& operator=(const ImportImage&) = delete;

    Connection& connection() { return connection_; }

private:
    Connection connection_;
    std::size_t size_;
    std::unique_ptr<unsigned char[]> buffer_;  // outlives the connection that reads it
};

// What the install identity looked like outside the database, to put back
// when the previous database returns.
struct IdentitySnapshot {
    std::optional<std::string> sidecarBytes;
    std::optional<std::string> nonce;
    bool quarantineFlagExisted = false;
};

}  // namespace

// --- export

std::vector<std::uint8_t> DatabaseManager::exportPlaintextDatabaseBytes() {
    std::vector<std::uint8_t> bytes;
    try {
        exportPlaintextDatabase([&](std::span<const std::uint8_t> chunk) {
            if (static_cast<std::int64_t>(bytes.size() + chunk.size()) > kInMemoryLimitBytes) {
                throw transferError("Export payload too large for in-memory processing (limit " + limitText() + ").");
            }
            if (bytes.capacity() < bytes.size() + chunk.size()) {
                // Grown by hand, so that no copy is left behind unwiped.
                std::vector<std::uint8_t> larger;
                larger.reserve(std::max(2 * bytes.capacity(), bytes.size() + chunk.size()));
                larger.assign(bytes.begin(), bytes.end());
                OPENSSL_cleanse(bytes.data(), bytes.size());
                bytes.swap(larger);
            }
            bytes.insert(bytes.end(), chunk.begin(), chunk.end());
        });
    } catch (...) {
        OPENSSL_cleanse(bytes.data(), bytes.size());
        throw;
    }
    return bytes;
}

void DatabaseManager::exportPlaintextDatabase(const std::function<void(std::span<const std::uint8_t>)>& sink) {
    fs::path scratch;
    {
        std::lock_guard lock(mutex_);
        if (lifecycleState_ != LifecycleState::running || !dbPool_) throw transferError(kNotOpen);
        scratch = SealedScratchFile::freshPath(databasePath_.parent_path(), "export");
        const ScratchFileRemover removeOnFailure(scratch);
        dbPool_->writeWithoutTransaction([&](Connection& writer) {
            writer.execute("PRAGMA wal_checkpoint(TRUNCATE)");
            writer.run("ATTACH DATABASE ? AS plaintext KEY ''", SealedScratchFile::uri(scratch, false));
            try {
                // A scratch image needs no journal and no flush: a failure or
                // the end of the process discards it whole.
                writer.execute("PRAGMA plaintext.journal_mode = OFF");
                writer.execute("PRAGMA plaintext.synchronous = OFF");
                writer.execute("SELECT sqlcipher_export('plaintext')");
            } catch (...) {
                detachQuietly(writer, "plaintext");
                throw;
            }
            detachQuietly(writer, "plaintext");
        });
        // The finished image is read after the lock goes: writers carry on.
        fs::path kept = scratch.string() + ".ready";
        fs::rename(scratch, kept);
        scratch = std::move(kept);
    }
    const ScratchFileRemover remove(scratch);
    SealedScratchFile(scratch, false).readAll(sink);
}

// --- import

void DatabaseManager::writeImportCopy(Connection& connection, const fs::path& importPath, std::string_view keyText,
                                      ImageIntegrity integrity, bool dropInstallIdentity) {
    try {
        requireSoundImage(connection, makeMigrator(), integrity);
    } catch (const DatabaseTransferError&) {
        throw;
    } catch (const DatabaseError& error) {
        logCaughtError("database_manager_transfer.unreadable_import", error);  // the engine's words, for the log
        throw importRefused("The imported file is not a readable Tarnwick database.");
    }
    connection.run("ATTACH DATABASE ? AS encrypted KEY ?", SealedScratchFile::plainUri(importPath),
                   SecretParameter{keyText});
    try {
        connection.execute("PRAGMA encrypted.cipher_page_size = 4096");
        // A copy that fails is discarded whole: it needs no journal, and one
        // flush once it is complete rather than one at every spill of the cache.
        connection.execute("PRAGMA encrypted.journal_mode = OFF");
        connection.execute("PRAGMA encrypted.synchronous = OFF");
        connection.execute("SELECT sqlcipher_export('encrypted')");
        if (dropInstallIdentity &&
            connection.fetchOne<std::int64_t>(
                "SELECT COUNT(*) FROM encrypted.sqlite_master WHERE type = 'table' AND name = 'local_install_identity'")
                .value_or(0) > 0) {
            connection.execute("DELETE FROM encrypted.local_install_identity");
        }
    } catch (...) {
        detachQuietly(connection, "encrypted");
        throw;
    }
    detachQuietly(connection, "encrypted");
    flushToDisk(importPath);
}

void DatabaseManager::takePoolOutOfServiceForImport(std::unique_lock<std::mutex>& lock) {
    setStateLocked(LifecycleState::shuttingDown);
    auto pool = std::exchange(dbPool_, nullptr);
    cancelMistypeEvidenceLoadsLocked();
    interruptIntegrityScanLocked();
    // Observers let go of the pool and wait for the reopen; counted operations finish.
    pool->stopObservations();
    const auto giveBack = [&] {
        dbPool_ = pool;
        pool->resumeObservations();
        setStateLocked(LifecycleState::running);
    };
    if (!drained_.wait_for(lock, kImportDrainBound, [this] { return activeAsyncOperationCount_ < 1; })) {
        giveBack();
        throw transferError("Failed to close database pool during import: database operations are still running");
    }
    std::string lastError;
    for (int attempt = 0; attempt < kImportCloseAttempts; ++attempt) {
        try {
            pool->close();
            setStateLocked(LifecycleState::closed);
            return;
        } catch (const std::exception& error) {
            lastError = error.what();
        }
        lock.unlock();
        std::this_thread::sleep_for(kImportCloseRetryDelay);
        lock.lock();
    }
    giveBack();
    throw transferError("Failed to close database pool during import: " + lastError);
}

void DatabaseManager::importDatabaseBytes(const std::vector<std::uint8_t>& bytes,
                                          const std::function<void(const fs::path&)>& beforeSwap) {
    if (static_cast<std::int64_t>(bytes.size()) > kInMemoryLimitBytes) {
        throw transferError("Import payload too large for in-memory processing (" + std::to_string(bytes.size()) +
                            " bytes, limit " + limitText() + ").");
    }
    importDatabaseCopy(
        [&](const fs::path& importPath, std::string_view keyText) {
            ImportImage image(bytes);
            writeImportCopy(image.connection(), importPath, keyText, ImageIntegrity::toCheck,
                            /*dropInstallIdentity=*/false);
        },
        beforeSwap);
}

void DatabaseManager::importDatabaseImage(const fs::path& sealedImage, ImageIntegrity integrity,
                                          const std::function<void(const fs::path&)>& beforeSwap) {
    importDatabaseCopy(
        [&](const fs::path& importPath, std::string_view keyText) {
            // The image itself opens read-only (its URI says so); the copy
            // attached beside it is created.
            Connection image(SealedScratchFile::uri(sealedImage, true), Connection::OpenMode::readWriteCreate);
            // Nothing in the file may run code of its own or write the schema.
            sqlite3_db_config(image.handle(), SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
            sqlite3_db_config(image.handle(), SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
            writeImportCopy(image, importPath, keyText, integrity, /*dropInstallIdentity=*/true);
        },
        beforeSwap);
}

void DatabaseManager::importDatabaseCopy(const std::function<void(const fs::path&, std::string_view)>& writeCopy,
                                         const std::function<void(const fs::path&)>& beforeSwap) {
    std::unique_lock lock(mutex_);
    if (lifecycleState_ != LifecycleState::running) throw transferError(kNotOpen);
    const fs::path& path = databasePath_;
    const fs::path importPath = withSuffix(path, ".importing");
    const fs::path previousPath = withSuffix(path, ".pre-import");
    const fs::path flagPath = path.parent_path() / CWEQuarantineFlag::kFileName;
    const char* const suffixes[] = {"", "-wal", "-shm"};

    {
        SecretText keyText = "x'";
        keyText += database_open::hexEncodeKey(loadOrCreateEncryptionKey());
        keyText += "'";
        for (const char* suffix : suffixes) removeQuietly(withSuffix(importPath, suffix));
        try {
            writeCopy(importPath, keyText);
        } catch (...) {
            for (const char* suffix : suffixes) removeQuietly(withSuffix(importPath, suffix));
            throw;
        }
    }

    IdentitySnapshot identity;
    identity.nonce = DatabaseInstallIdentity::readNonce(keychain_);
    try {
        const fs::path sidecar = DatabaseInstallIdentity::sidecarPath(path);
        if (fileExists(sidecar)) identity.sidecarBytes = readRegularFile(sidecar, DatabaseInstallIdentity::kMaxSidecarBytes);
    } catch (const std::exception& error) {
        logCaughtError("database_manager_transfer.read_sidecar", error);
    }
    identity.quarantineFlagExisted = fileExists(flagPath);

    takePoolOutOfServiceForImport(lock);

    if (beforeSwap) {
        try {
            beforeSwap(path);
        } catch (...) {
            // Nothing was moved yet: the current database simply opens again.
            const auto error = std::current_exception();
            for (const char* suffix : suffixes) removeQuietly(withSuffix(importPath, suffix));
            openDatabaseLocked(/*allowUnreadableReset=*/false);
            std::rethrow_exception(error);
        }
    }

    // A previous copy left by an interrupted import may be the only copy of
    // that database: keep it under a dated name rather than deleting it.
    if (fileExists(previousPath)) {
        const std::string stamp = "-" + std::to_string(currentTimeMs());
        for (const char* suffix : suffixes) {
            if (fileExists(withSuffix(previousPath, suffix))) {
                std::error_code ec;
                fs::rename(withSuffix(previousPath, suffix), withSuffix(previousPath, stamp + suffix), ec);
            }
        }
    }

    std::vector<std::pair<fs::path, fs::path>> moved;  // (original, moved to)
    bool importMoved = false;
    try {
        for (const char* suffix : suffixes) {
            if (!fileExists(withSuffix(path, suffix))) continue;
            fs::rename(withSuffix(path, suffix), withSuffix(previousPath, suffix));
            moved.emplace_back(withSuffix(path, suffix), withSuffix(previousPath, suffix));
        }
        fs::rename(importPath, path);
        importMoved = true;
        for (const char* suffix : {"-wal", "-shm"}) {
            removeQuietly(withSuffix(path, suffix));
            if (fileExists(withSuffix(importPath, suffix)))
                fs::rename(withSuffix(importPath, suffix), withSuffix(path, suffix));
        }
        openDatabaseLocked(/*allowUnreadableReset=*/false);
    } catch (const std::exception& error) {
        AppLog::error(AppLog::EventID::databaseManagerImportReopenFailedRestoringPreImportDatabase, {}, error);
        if (importMoved) {
            for (const char* suffix : suffixes) removeQuietly(withSuffix(path, suffix));
        }
        bool filesRestored = true;
        for (const auto& [original, aside] : moved) {
            std::error_code ec;
            fs::rename(aside, original, ec);
            if (ec) filesRestored = false;
        }
        // The refused import may have seeded its own identity or quarantined
        // itself; neither belongs to the previous database.
        try {
            const fs::path sidecar = DatabaseInstallIdentity::sidecarPath(path);
            if (identity.sidecarBytes) {
                if (!fileExists(sidecar) || readRegularFile(sidecar, DatabaseInstallIdentity::kMaxSidecarBytes) != *identity.sidecarBytes) {
                    writeFileAtomically(sidecar, *identity.sidecarBytes);
                }
            } else {
                removeQuietly(sidecar);
            }
            if (identity.nonce) {
                if (DatabaseInstallIdentity::readNonce(keychain_) != identity.nonce) {
                    keychain_.save(SecretBytes(identity.nonce->begin(), identity.nonce->end()), KeychainStore::kService,
                                   KeychainStore::kInstallIdentityNonceAccount);
                }
            } else {
                keychain_.remove(KeychainStore::kService, KeychainStore::kInstallIdentityNonceAccount);
            }
        } catch (const std::exception& error) {
            // The reopen below reports an identity that could not be put back.
            logCaughtError("database_manager_transfer.restore_identity", error);
        }
        if (!identity.quarantineFlagExisted) removeQuietly(flagPath);

        if (!filesRestored) {
            throw transferError(
                "Imported database could not be reopened securely, and the previous database could not be put "
                "back. It is kept as " +
                previousPath.filename().string() + ".");
        }
        try {
            openDatabaseLocked(/*allowUnreadableReset=*/false);
        } catch (const std::exception& reopenError) {
            throw transferError(
                "Imported database could not be reopened securely, and the previous database could not be "
                "reopened: " +
                std::string(reopenError.what()));
        }
        throw transferError("Imported database could not be reopened securely. The previous database was restored.");
    }
    for (const char* suffix : suffixes) removeQuietly(withSuffix(previousPath, suffix));
}

// --- what a killed transfer left

std::vector<fs::path> DatabaseManager::removeLeftoverScratchFiles() {
    std::lock_guard lock(mutex_);
    std::vector<fs::path> removed;
    if (lifecycleState_ != LifecycleState::closed || dbPool_) return removed;
    const auto removeRegularFile = [&removed](const fs::path& path) {
        std::error_code error;
        if (!fs::is_regular_file(fs::symlink_status(path, error))) return;
        if (fs::remove(path, error)) removed.push_back(path);
    };
    std::error_code error;
    for (fs::directory_iterator entry(databasePath_.parent_path(), error), end; !error && entry != end;
         entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        if (SealedScratchFile::isScratchName(name, "export") || SealedScratchFile::isScratchName(name, "import"))
            removeRegularFile(entry->path());
    }
    // Without the database file, the copy may be all that is left of an import
    // stopped in the middle of its swap: it stays.
    if (fileExists(databasePath_)) {
        const fs::path importPath = withSuffix(databasePath_, ".importing");
        for (const char* suffix : {"", "-wal", "-shm", "-journal"}) removeRegularFile(withSuffix(importPath, suffix));
    }
    if (!removed.empty()) {
        AppLog::info(AppLog::EventID::databaseManagerLeftoverScratchFilesRemoved,
                     {AppLog::Field::integer(AppLog::FieldKey::droppedCount, static_cast<std::int64_t>(removed.size()))});
    }
    return removed;
}

}  // namespace tarnwick
