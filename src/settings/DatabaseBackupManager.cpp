// Export, import, automatic backups and the backup passphrase.

#include "settings/DatabaseBackupManager.hpp"

#include <openssl/crypto.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "diagnostics/AppLog.hpp"
#include "diagnostics/CaughtError.hpp"
#include "models/DatabaseManager.hpp"
#include "models/DatabaseOpenErrors.hpp"
#include "models/EncryptionKeyManager.hpp"
#include "models/KeychainStore.hpp"
#include "models/db/SealedScratchFile.hpp"
#include "models/db/StorageSpace.hpp"
#include "models/queries/SettingsQueries.hpp"
#include "shared/AtomicFile.hpp"
#include "shared/ExceptionText.hpp"
#include "shared/Formatters.hpp"
#include "shared/Preferences.hpp"
#include "shared/RegularFile.hpp"

namespace tarnwick {

namespace fs = std::filesystem;

namespace {

constexpr std::int64_t kDayMs = 86400000;
constexpr std::int64_t kOlderCopyAgeMs = 7 * kDayMs;
constexpr const char* kBackupNamePrefix = "tarnwick-backup-";
// An export's note holds two paths; the backup settings a few short fields.
constexpr std::uintmax_t kMaxExportNoteBytes = 64 * 1024;
constexpr std::uintmax_t kMaxBackupConfigBytes = 64 * 1024;

[[noreturn]] void refuseBackup(BackupError error) { throw BackupFailure(error); }

// A "config.json" that is not the backups' settings (hand-edited, cut short):
// what the settings screen shows in place of the parser's words.
class BackupConfigDamaged : public std::runtime_error {
public:
    explicit BackupConfigDamaged(const fs::path& file)
        : std::runtime_error("The backup settings file " + file.string() +
                             " is damaged. Turn automatic backups on again to write it anew.") {}
};

std::string errorDescription(const std::exception_ptr& error) { return exceptionText(error, "Unknown error."); }

std::string dayKeyOf(std::int64_t ms) {
    return formatDayKey(std::chrono::system_clock::time_point(std::chrono::milliseconds(ms)));
}

nlohmann::json encodeConfig(const BackupConfig& config) {
    nlohmann::json json = {
        {"autoBackupEnabled", config.autoBackupEnabled},
        {"argon2_memory_kb", config.argon2MemoryKB},
        {"argon2_iterations", config.argon2Iterations},
        {"argon2_parallelism", config.argon2Parallelism},
        {"salt", config.salt},
    };
    if (config.lastBackupDate) json["lastBackupDate"] = *config.lastBackupDate;
    if (config.lastConfirmedAt) json["lastConfirmedAt"] = *config.lastConfirmedAt;
    if (config.lastError) json["lastError"] = *config.lastError;
    return json;
}

// Throws nlohmann's errors for a file that is not such an object.
BackupConfig decodeConfig(const std::string& text) {
    const auto json = nlohmann::json::parse(text);
    BackupConfig config;
    config.autoBackupEnabled = json.at("autoBackupEnabled").get<bool>();
    config.argon2MemoryKB = json.at("argon2_memory_kb").get<std::int64_t>();
    config.argon2Iterations = json.at("argon2_iterations").get<std::int64_t>();
    config.argon2Parallelism = json.at("argon2_parallelism").get<std::int64_t>();
    config.salt = json.at("salt").get<std::string>();
    // An optional key may also be present as null.
    const auto present = [&](const char* key) { return json.contains(key) && !json.at(key).is_null(); };
    if (present("lastBackupDate")) config.lastBackupDate = json.at("lastBackupDate").get<std::int64_t>();
    if (present("lastConfirmedAt")) config.lastConfirmedAt = json.at("lastConfirmedAt").get<std::int64_t>();
    if (present("lastError")) config.lastError = json.at("lastError").get<std::string>();
    return config;
}

// Runs `operation`; a failure for want of room becomes an `OutOfSpaceError`
// that names the full folder: `databaseFolder` when the database core's work
// (its checkpoint, its scratch image) failed; else the folder that is low on
// room, the destination's first; else, for a system error that names no
// folder, `destinationFolder`, where the rest of the writing goes.
template <typename Operation>
void withSpaceNamed(const fs::path& databaseFolder, const fs::path& destinationFolder, std::string_view doing,
                    Operation&& operation) {
    try {
        operation();
    } catch (const OutOfSpaceError&) {
        throw;
    } catch (const BackupFailure&) {
        throw;  // a refusal of the file, whatever room is left
    } catch (const DatabaseTransferError&) {
        throw;  // in the program's own words already
    } catch (const DatabaseError& error) {
        if (isOutOfSpace(error, databaseFolder)) throw OutOfSpaceError(databaseFolder, doing);
        // The engine's code and statement go to the log; the user reads what happened.
        logCaughtError("database_backup_manager.database_error", error);
        throw BackupFailure(backupErrorFor(error));
    } catch (const std::exception& error) {
        for (const auto& folder : {destinationFolder, databaseFolder}) {
            if (hasLowSpace(folder)) throw OutOfSpaceError(folder, doing);
        }
        if (isOutOfSpace(error)) throw OutOfSpaceError(destinationFolder, doing);
        throw;
    }
}

void removeRegularFile(const fs::path& path, std::vector<fs::path>& removed) {
    std::error_code error;
    if (!fs::is_regular_file(fs::symlink_status(path, error))) return;
    if (fs::remove(path, error)) removed.push_back(path);
}

// ".tarnwick-backup-<stamp>.tarnwick.XXXXXX" or ".config.json.XXXXXX".
bool isHalfWrittenBackup(std::string_view name) {
    constexpr std::size_t kRandomPart = 7;  // ".XXXXXX"
    if (name.size() <= 1 + kRandomPart) return false;
    const std::string_view target = name.substr(1, name.size() - 1 - kRandomPart);
    const bool backup = target.starts_with(kBackupNamePrefix) && target.ends_with(DatabaseBackupManager::kFileExtension);
    return (backup || target == DatabaseBackupManager::kConfigFileName) && isAtomicWriteTemporary(name, target);
}

constexpr std::string_view kExportNotePrefix = "export-destination-";
constexpr std::string_view kExportDoing = "export your typing history";
constexpr std::string_view kExportNoteExtension = ".note";

// The note of one running export: the destination, then (once it exists) the
// temporary file its bytes go to, one a line. Removed when the export ends,
// however it ends.
class UnfinishedExportNote {
public:
    UnfinishedExportNote(const fs::path& dataFolder, const fs::path& destination)
        : destination_(fs::absolute(destination)) {
        const SecretBytes random = EncryptionKeyManager::generateRandomBytes(8);
        static constexpr char kHex[] = "0123456789abcdef";
        std::string name(kExportNotePrefix);
        for (const auto byte : random) {
            name += kHex[byte >> 4];
            name += kHex[byte & 15];
        }
        path_ = dataFolder / (name + std::string(kExportNoteExtension));
    }
    ~UnfinishedExportNote() {
        std::error_code ignored;
        fs::remove(path_, ignored);
    }
    UnfinishedExportNote(const UnfinishedExportNote&) = delete;
    UnfinishedExportNote& operator=(const UnfinishedExportNote&) = delete;

    // The note is the export's only write into the data folder besides the
    // database's own: a full data folder is named as such.
    void record(const fs::path& temporary) const {
        try {
            writeFileAtomically(path_, destination_.string() + "\n" + fs::absolute(temporary).string() + "\n");
        } catch (const std::exception& error) {
            if (isOutOfSpace(error)) throw OutOfSpaceError(path_.parent_path(), kExportDoing);
            throw;
        }
    }

private:
    fs::path destination_;
    fs::path path_;
};

bool isExportNoteName(std::string_view name) {
    constexpr std::size_t kDigits = 16;
    if (name.size() != kExportNotePrefix.size() + kDigits + kExportNoteExtension.size()) return false;
    if (!name.starts_with(kExportNotePrefix) || !name.ends_with(kExportNoteExtension)) return false;
    const auto digits = name.substr(kExportNotePrefix.size(), kDigits);
    return std::all_of(digits.begin(), digits.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// The temporary file a note names goes only when it is what the atomic
// writer makes for the note's destination, in the destination's folder.
void removeUnfinishedExports(const fs::path& dataFolder, std::vector<fs::path>& removed) {
    std::error_code error;
    for (fs::directory_iterator entry(dataFolder, error), end; !error && entry != end; entry.increment(error)) {
        const fs::path note = entry->path();
        if (!isExportNoteName(note.filename().string()) || !fs::is_regular_file(fs::symlink_status(note, error)))
            continue;
        try {
            const std::string text = readRegularFile(note, kMaxExportNoteBytes);
            const auto firstEnd = text.find('\n');
            const auto secondEnd = firstEnd == std::string::npos ? firstEnd : text.find('\n', firstEnd + 1);
            if (secondEnd != std::string::npos) {
                const fs::path destination = text.substr(0, firstEnd);
                const fs::path temporary = text.substr(firstEnd + 1, secondEnd - firstEnd - 1);
                if (destination.is_absolute() && temporary.parent_path() == destination.parent_path() &&
                    isAtomicWriteTemporary(temporary.filename().string(), destination.filename().string())) {
                    removeRegularFile(temporary, removed);
                }
            }
        } catch (const std::exception& error) {
            // An unreadable note names nothing that could be removed safely.
            logCaughtError("database_backup_manager.read_export_note", error);
        }
        removeRegularFile(note, removed);
    }
}

fs::file_time_type modificationTime(const fs::path& path) {
    std::error_code error;
    const auto time = fs::last_write_time(path, error);
    return error ? fs::file_time_type::min() : time;
}

}  // namespace

// --- instance

std::shared_ptr<DatabaseBackupManager> DatabaseBackupManager::create(Dependencies dependencies) {
    if (!dependencies.database || !dependencies.secretStore) {
        throw std::invalid_argument("DatabaseBackupManager needs the database and the secret store.");
    }
    return std::shared_ptr<DatabaseBackupManager>(new DatabaseBackupManager(std::move(dependencies)));
}

DatabaseBackupManager::DatabaseBackupManager(Dependencies dependencies) : deps_(std::move(dependencies)) {
    if (!deps_.preferences) deps_.preferences = &Preferences::standard();
    if (!deps_.randomBytes) deps_.randomBytes = [](std::size_t count) {
        return EncryptionKeyManager::generateRandomBytes(count);
    };
}

std::int64_t DatabaseBackupManager::now() const {
    if (deps_.nowMs) return deps_.nowMs();
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::seconds>(since).count() * 1000;
}

fs::path DatabaseBackupManager::databasePath() const { return deps_.database->databasePath(); }

// --- export and import

void DatabaseBackupManager::exportDatabase(std::string_view passphrase, const fs::path& destination) {
    const SecretBytes salt = deps_.randomBytes(kSaltBytes);
    const SecretBytes key = deriveBackupKey(passphrase, salt);
    // The half-written file in the destination's folder is named in a note
    // beside the database while the export runs: the next launch removes it
    // when the process dies meanwhile.
    const fs::path dataFolder = databasePath().parent_path();
    const UnfinishedExportNote note(dataFolder, destination);
    withSpaceNamed(dataFolder, destination.parent_path(), kExportDoing, [&] {
        writeExportFile(
            destination, [this](const PlaintextSink& sink) { deps_.database->exportPlaintextDatabase(sink); }, key,
            makeExportHeader(salt, now()), [&note](const fs::path& temporary) { note.record(temporary); });
    });
}

std::vector<fs::path> DatabaseBackupManager::removeLeftoverScratchFiles() {
    std::vector<fs::path> removed = deps_.database->removeLeftoverScratchFiles();
    if (deps_.database->lifecycleState() != DatabaseManager::LifecycleState::closed) return removed;
    const fs::path dataFolder = databasePath().parent_path();
    removeUnfinishedExports(dataFolder, removed);
    std::error_code error;
    const fs::path backups = dataFolder / kBackupsFolderName;
    for (fs::directory_iterator entry(backups, error), end; !error && entry != end; entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        if (isHalfWrittenBackup(name)) removeRegularFile(entry->path(), removed);
    }
    return removed;
}

void DatabaseBackupManager::importDatabase(const fs::path& source, std::string_view passphrase) {
    AppLog::info(AppLog::EventID::databaseBackupManagerImportStartedForFile);
    // A missing file fails here; a folder has no size and fails on reading.
    const auto status = fs::status(source);
    if (!fs::exists(status)) {
        throw fs::filesystem_error("The import file does not exist", source,
                                   std::make_error_code(std::errc::no_such_file_or_directory));
    }
    if (fs::is_regular_file(status) && static_cast<std::int64_t>(fs::file_size(source)) > kFileLimitBytes) {
        refuseBackup(BackupError::fileTooLarge);
    }

    const ExportHeader header = readExportHeader(source);
    const std::int64_t schemaVersion = currentSchemaVersion();
    AppLog::info(AppLog::EventID::databaseBackupManagerImportHeaderParsedFormatSchemaAppCurrentschema);
    if (header.schemaVersion > schemaVersion) refuseBackup(BackupError::newerSchema);
    const auto salt = decodeSalt(header.salt);
    if (!salt) refuseBackup(BackupError::invalidSalt);
    const SecretBytes key = deriveBackupKey(passphrase, *salt);
    // The image is opened into a sealed scratch file beside the database:
    // bounded memory at any size, and nothing readable on disk.
    const fs::path dataFolder = databasePath().parent_path();
    const fs::path image = SealedScratchFile::freshPath(dataFolder, "import");
    const ScratchFileRemover removeImage(image);
    withSpaceNamed(dataFolder, dataFolder, "import the file", [&] {
        openExportPayload(source, key, image);
        validateImportedDatabase(image);

        // The copy is taken inside the swap, with the pool closed: the files are
        // at rest, and nothing writes between the copy and the swap. The image is
        // the one just checked, unchanged: it needs no second integrity pass.
        deps_.database->importDatabaseImage(image, DatabaseManager::ImageIntegrity::alreadyChecked,
                                            [this](const fs::path& path) { makeImportSafetyCopy(path); });
    });
    // The overview's event numbering belongs to the replaced database.
    deps_.preferences->remove(kOverviewAggregationStateKey);
    // The Training tab's start-up copies describe the replaced database's targets.
    try {
        settings_queries::clearTrainingStartupCache(*deps_.database);
    } catch (const std::exception& error) {
        // A stale copy shows until the first refresh replaces it; the import stands.
        logCaughtError("database_backup_manager.clear_training_startup_cache", error);
    }
    AppLog::info(AppLog::EventID::databaseBackupManagerImportCompletedSuccessfullyForFile);
}

void DatabaseBackupManager::makeImportSafetyCopy(const fs::path& path) const {
    if (!fs::exists(path)) return;
    const fs::path folder = path.parent_path() / kImportSafetyFolderName;
    fs::create_directories(folder);
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
    const std::string name = path.filename().string();
    const char* const suffixes[] = {"", "-wal", "-shm"};
    // Each import keeps its own set: a second import in the same second gets
    // a numbered stamp rather than replacing the first one's copies.
    std::string stamp = fileStamp(now());
    for (int attempt = 2; fs::exists(folder / (stamp + "-" + name)); ++attempt) {
        stamp = fileStamp(now()) + "-" + std::to_string(attempt);
    }
    for (const char* suffix : suffixes) {
        const fs::path original = fs::path(path.string() + suffix);
        if (!fs::exists(original)) continue;
        const fs::path copy = folder / (stamp + "-" + name + suffix);
        fs::copy_file(original, copy, fs::copy_options::overwrite_existing);
        fs::permissions(copy, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
    }
}

// --- backups folder and configuration

fs::path DatabaseBackupManager::backupsDirectory() const {
    const fs::path folder = databasePath().parent_path() / kBackupsFolderName;
    fs::create_directories(folder);
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
    return folder;
}

std::optional<BackupConfig> DatabaseBackupManager::readBackupConfig() const {
    const fs::path file = backupsDirectory() / kConfigFileName;
    if (!fs::exists(file)) return std::nullopt;
    const std::string text = readRegularFile(file, kMaxBackupConfigBytes);
    try {
        return decodeConfig(text);
    } catch (const nlohmann::json::exception& error) {
        // The parser's words are for the log; the file stays as it is.
        logCaughtError("database_backup_manager.backup_config_damaged", error);
        throw BackupConfigDamaged(file);
    }
}

void DatabaseBackupManager::writeBackupConfig(const BackupConfig& config) const {
    writeFileAtomically(backupsDirectory() / kConfigFileName, encodeConfig(config).dump());
}

std::vector<fs::path> DatabaseBackupManager::listBackups(const fs::path& folder) {
    std::vector<std::pair<fs::file_time_type, fs::path>> found;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with('.') || entry.path().extension() != kFileExtension) continue;
        found.emplace_back(modificationTime(entry.path()), entry.path());
    }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<fs::path> paths;
    for (auto& [time, path] : found) paths.push_back(std::move(path));
    return paths;
}

void DatabaseBackupManager::pruneBackups(const fs::path& folder, std::int64_t nowMs) {
    const auto backups = listBackups(folder);
    if (backups.size() <= kBackupsKept) return;
    const auto cutoff = std::chrono::file_clock::from_sys(
        std::chrono::system_clock::time_point(std::chrono::milliseconds(nowMs - kOlderCopyAgeMs)));
    // The newest copy at least a week old stays besides the three newest: a
    // damaging import followed by a few launches never leaves only bad copies.
    std::optional<std::size_t> olderCopy;
    for (std::size_t i = 0; i < backups.size(); ++i) {
        if (modificationTime(backups[i]) <= cutoff) {
            olderCopy = i;
            break;
        }
    }
    for (std::size_t i = kBackupsKept; i < backups.size(); ++i) {
        if (olderCopy == i) continue;
        std::error_code ignored;
        fs::remove(backups[i], ignored);
    }
}

// --- backup runs

void DatabaseBackupManager::scheduleAutoBackup() {
    queue_.async([weak = weak_from_this()] {
        if (auto self = weak.lock()) self->runAutoBackupOnQueue();
    });
}

void DatabaseBackupManager::runAutoBackup() {
    queue_.sync([this] { runAutoBackupOnQueue(); });
}

void DatabaseBackupManager::drain() {
    queue_.sync([] {});
}

void DatabaseBackupManager::runAutoBackupOnQueue() {
    try {
        const auto config = readBackupConfig();
        if (!config || !config->autoBackupEnabled) return;
        // One backup per local day: each launch would otherwise push an older
        // good copy out.
        if (config->lastBackupDate && dayKeyOf(*config->lastBackupDate) == dayKeyOf(now())) return;
        KeychainStore keychain(*deps_.secretStore);
        const auto key = keychain.read(KeychainStore::kService, KeychainStore::kBackupKeyAccount);
        if (!key || key->size() != kKeyBytes) {
            BackupConfig updated = *config;
            updated.lastError = kBackupKeyUnavailable;
            writeBackupConfig(updated);
            return;
        }
        try {
            writeAutoBackup(*key, *config);
        } catch (...) {
            // A run that meets the database closing (a quit right after the
            // launch) is no failure: the next open runs again.
            if (deps_.database->lifecycleState() != DatabaseManager::LifecycleState::running) return;
            throw;
        }
    } catch (...) {
        recordRunFailure(std::current_exception());
    }
}

void DatabaseBackupManager::writeAutoBackup(const SecretBytes& key, const BackupConfig& config) {
    const auto salt = decodeSalt(config.salt);
    if (!salt) refuseBackup(BackupError::invalidSalt);
    const std::int64_t started = now();
    const fs::path folder = backupsDirectory();
    withSpaceNamed(databasePath().parent_path(), folder, "back up your typing history", [&] {
        writeExportFile(
            folder / (kBackupNamePrefix + fileStamp(started) + kFileExtension),
            [this](const PlaintextSink& sink) { deps_.database->exportPlaintextDatabase(sink); }, key,
            makeExportHeader(*salt, started));
    });
    pruneBackups(folder, started);
    // Only the run's own two fields go onto what is stored now.
    auto fresh = readBackupConfig();
    if (!fresh) return;
    fresh->lastBackupDate = started;
    fresh->lastError.reset();
    writeBackupConfig(*fresh);
}

void DatabaseBackupManager::recordRunFailure(const std::exception_ptr& error) {
    AppLog::error(AppLog::EventID::databaseBackupManagerAutoBackupFailed, {}, error);
    try {
        auto config = readBackupConfig();
        if (!config) return;
        config->lastError = errorDescription(error);
        writeBackupConfig(*config);
    } catch (...) {
        AppLog::error(AppLog::EventID::databaseBackupManagerFailedToPersistAutoBackup, {}, std::current_exception());
    }
}

// --- passphrase and status

void DatabaseBackupManager::enableAutoBackup(std::string_view passphrase) {
    queue_.sync([&] { enableOnQueue(passphrase); });
}

void DatabaseBackupManager::enableOnQueue(std::string_view passphrase) {
    const SecretBytes salt = deps_.randomBytes(kSaltBytes);
    const SecretBytes key = deriveBackupKey(passphrase, salt);
    KeychainStore(*deps_.secretStore).save(key, KeychainStore::kService, KeychainStore::kBackupKeyAccount);
    BackupConfig config;
    config.autoBackupEnabled = true;
    config.salt = encodeSalt(salt);
    config.lastConfirmedAt = now();
    writeBackupConfig(config);
}

void DatabaseBackupManager::forgetBackupKey() {
    queue_.sync([&] {
        // A damaged file is written anew: turning backups off always works.
        BackupConfig config;
        try {
            config = readBackupConfig().value_or(BackupConfig{});
        } catch (const BackupConfigDamaged& error) {
            logCaughtError("database_backup_manager.forget_key_damaged_config", error);
        }
        config.autoBackupEnabled = false;
        config.lastError.reset();
        writeBackupConfig(config);
        KeychainStore(*deps_.secretStore).remove(KeychainStore::kService, KeychainStore::kBackupKeyAccount);
    });
}

void DatabaseBackupManager::changeBackupPassphrase(std::string_view passphrase) {
    queue_.sync([&] {
        const SecretBytes salt = deps_.randomBytes(kSaltBytes);
        const SecretBytes key = deriveBackupKey(passphrase, salt);
        const fs::path folder = backupsDirectory();
        const auto oldBackups = listBackups(folder);
        // The new key and its salt are saved first; the old files go last, so
        // a failure never leaves a key whose salt is not stored.
        KeychainStore(*deps_.secretStore).save(key, KeychainStore::kService, KeychainStore::kBackupKeyAccount);
        BackupConfig config;
        config.autoBackupEnabled = true;
        config.salt = encodeSalt(salt);
        writeBackupConfig(config);
        for (const auto& path : oldBackups) {
            std::error_code ignored;
            fs::remove(path, ignored);
        }
    });
}

bool DatabaseBackupManager::confirmBackupPassphrase(std::string_view passphrase) {
    return queue_.sync([&] {
        if (!fs::exists(backupsDirectory() / kConfigFileName)) {
            enableOnQueue(passphrase);
            return true;
        }
        auto config = readBackupConfig();
        if (!config) return false;
        const auto stored = KeychainStore(*deps_.secretStore).read(KeychainStore::kService, KeychainStore::kBackupKeyAccount);
        if (!stored) return false;
        const auto salt = decodeSalt(config->salt);
        if (!salt) refuseBackup(BackupError::invalidSalt);
        const SecretBytes derived = deriveBackupKey(passphrase, *salt);
        if (!constantTimeEquals(derived, *stored)) return false;
        config->lastConfirmedAt = now();
        config->lastError.reset();
        writeBackupConfig(*config);
        return true;
    });
}

BackupStatus DatabaseBackupManager::backupStatus() {
    return queue_.sync([&] {
        const fs::path folder = backupsDirectory();
        const auto config = readBackupConfig();
        BackupStatus status;
        status.backupCount = static_cast<int>(listBackups(folder).size());
        if (config) {
            status.autoBackupEnabled = config->autoBackupEnabled;
            status.lastBackupDate = config->lastBackupDate;
            status.lastError = config->lastError;
            status.needsPassphraseConfirmation = config->lastConfirmedAt
                                                     ? now() - *config->lastConfirmedAt > kConfirmationIntervalMs
                                                     : config->autoBackupEnabled;
        } else {
            // No passphrase was ever set, so no backup can be written yet:
            // backups show off until the user turns them on and sets one.
            status.autoBackupEnabled = false;
            status.needsPassphraseConfirmation = false;
        }
        return status;
    });
}

}  // namespace tarnwick
