#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/SecretStore.hpp"
#include "settings/BackupError.hpp"
#include "shared/SerialQueue.hpp"

namespace tarnwick {

class DatabaseManager;
class Preferences;

using ByteView = std::span<const std::uint8_t>;

// The JSON header at the front of every export and backup file.
struct ExportHeader {
    std::int64_t formatVersion = 1;
    std::string appVersion;
    std::int64_t schemaVersion = 0;
    std::int64_t exportTimestamp = 0;  // ms since 1970
    std::int64_t argon2MemoryKB = 65536;
    std::int64_t argon2Iterations = 3;
    std::int64_t argon2Parallelism = 1;
    std::string salt;  // Base64 of 16 bytes
    bool operator==(const ExportHeader&) const = default;
};

// "config.json" of the backups folder.
struct BackupConfig {
    bool autoBackupEnabled = false;
    std::int64_t argon2MemoryKB = 65536;
    std::int64_t argon2Iterations = 3;
    std::int64_t argon2Parallelism = 1;
    std::string salt;  // "" when backups were turned off before ever being on
    std::optional<std::int64_t> lastBackupDate;   // ms since 1970
    std::optional<std::int64_t> lastConfirmedAt;  // ms since 1970
    std::optional<std::string> lastError;
    bool operator==(const BackupConfig&) const = default;
};

// What the settings screen shows of automatic backups.
struct BackupStatus {
    bool autoBackupEnabled = false;
    std::optional<std::int64_t> lastBackupDate;
    int backupCount = 0;
    std::optional<std::string> lastError;
    bool needsPassphraseConfirmation = false;
    bool operator==(const BackupStatus&) const = default;
};

// Moves the whole typing database in and out of the program as one
// passphrase-protected file (AES-256-GCM under an argon2id key), and keeps the
// automatic backups beside the database.
//
// File layout: 4-byte big-endian header length N, N bytes of JSON header,
// 12-byte nonce, ciphertext (as long as the plaintext), 16-byte tag. The
// plaintext is the database core's unencrypted image; export, import and
// backups stream it through the cipher a chunk at a time, by way of a sealed
// scratch file beside the database (`SealedScratchFile`), so memory stays
// bounded at any size. What remains is AES-GCM's own limit for one message
// (64 GiB less 32 bytes) and the disk space for the scratch image.
//
// The static functions are pure and run on any thread. The instance's
// operations block (a key derivation takes 64 MiB and about a second, an
// export or import reads the whole database): never call them on the GUI
// thread. All backup operations (runs, passphrase changes, status) run one at a
// time on the instance's serial queue, so a run never undoes a passphrase change.
class DatabaseBackupManager : public std::enable_shared_from_this<DatabaseBackupManager> {
public:
    // The overview aggregation checkpoint, cleared by an import.
    static constexpr const char* kOverviewAggregationStateKey = "overview_aggregation_state_v1";
    // AES-GCM's limit for one message: 2^39 - 256 bits.
    static constexpr std::int64_t kPlaintextLimitBytes = (std::int64_t{1} << 36) - 32;
    // The plaintext, the length prefix, a header of up to 1 MiB, nonce and tag.
    static constexpr std::int64_t kFileLimitBytes = kPlaintextLimitBytes + 4 + (1 << 20) + 12 + 16;
    static constexpr std::size_t kSaltBytes = 16;
    static constexpr std::size_t kKeyBytes = 32;
    static constexpr std::size_t kNonceBytes = 12;
    static constexpr std::size_t kTagBytes = 16;
    static constexpr std::uint32_t kArgon2MemoryKB = 65536;
    static constexpr std::uint32_t kArgon2Iterations = 3;
    static constexpr std::uint32_t kArgon2Parallelism = 1;
    static constexpr std::int64_t kConfirmationIntervalMs = 7775999999;  // passes at 90 whole days
    static constexpr std::size_t kBackupsKept = 3;
    static constexpr const char* kBackupKeyUnavailable = "Backup key unavailable. Re-enter backup passphrase.";
    static constexpr const char* kBackupsFolderName = "backups";
    static constexpr const char* kImportSafetyFolderName = "import-safety";
    static constexpr const char* kConfigFileName = "config.json";
    static constexpr const char* kFileExtension = ".tarnwick";

    // --- the file format

    // The 32-byte key of a passphrase: trimmed of white space and line breaks
    // at both ends, at least 8 characters (graphemes) left, argon2id over its
    // UTF-8 with `salt`. Throws `invalidPassphrase`, or `std::runtime_error`
    // when argon2 fails.
    static SecretBytes deriveBackupKey(std::string_view passphrase, ByteView salt);
    static ExportHeader makeExportHeader(ByteView salt, std::int64_t nowMs);
    // The number of schema migrations this build applies to a new database; 0
    // when that cannot be worked out. Computed once per process.
    static std::int64_t currentSchemaVersion();
    // The whole file. Throws `payloadTooLarge`, `invalidHeader`, or
    // `std::runtime_error` when the cipher fails.
    static std::vector<std::uint8_t> writeExportFile(ByteView plaintext, const SecretBytes& key,
                                                     const ExportHeader& header);
    // The same streamed into `destination` (written atomically, mode 0600):
    // `produce` hands the plaintext, in order, to the sink it is given.
    // Throws as above and file-system errors; a failure leaves no file.
    using PlaintextSink = std::function<void(ByteView)>;
    using PlaintextProducer = std::function<void(const PlaintextSink&)>;
    // `temporaryCreated` is told the temporary file the bytes go to first.
    static void writeExportFile(const std::filesystem::path& destination, const PlaintextProducer& produce,
                                const SecretBytes& key, const ExportHeader& header,
                                const std::function<void(const std::filesystem::path&)>& temporaryCreated = {});
    static std::uint32_t readExportHeaderLength(ByteView file);  // throws `truncatedFile`
    // Throws `truncatedFile`, `invalidHeader`, `unsupportedFormat` (format 2 and above).
    static ExportHeader readExportHeader(ByteView file);
    // The same read from a file, without reading past the header.
    static ExportHeader readExportHeader(const std::filesystem::path& source);
    // The plaintext. Throws what `readExportHeader` throws, `unsupportedFormat`
    // unless the format is 1, `truncatedFile` for a file cut short or damaged
    // (the passphrase decrypts the image's first bytes, the rest fails to
    // authenticate), and `wrongPassphrase` for any other failure to authenticate.
    static std::vector<std::uint8_t> openExportPayload(ByteView file, const SecretBytes& key);
    // The same from a file, streamed into a new sealed scratch file
    // `sealedImage`; on failure that file holds unauthenticated bytes and the
    // caller removes it.
    static void openExportPayload(const std::filesystem::path& source, const SecretBytes& key,
                                  const std::filesystem::path& sealedImage);
    // "tarnwick-export-yyyy-MM-dd.tarnwick" in local time.
    static std::string exportFileName(std::chrono::system_clock::time_point date);
    // Checks a plaintext image in a private in-memory database: SQLite header
    // and integrity. Throws `payloadTooLarge`, `invalidSQLite`.
    static void validateImportedDatabase(ByteView plaintext);
    // The same for an image in a sealed scratch file: `invalidSQLite`.
    static void validateImportedDatabase(const std::filesystem::path& sealedImage);
    // Compares without stopping at the first difference.
    static bool constantTimeEquals(ByteView a, ByteView b);
    // Standard Base64 of a salt, and back: none unless the text is padded
    // Base64 of exactly 16 bytes.
    static std::string encodeSalt(ByteView salt);
    static std::optional<SecretBytes> decodeSalt(std::string_view text);
    // "yyyy-MM-dd-HHmmss" in local time: backup names and safety copies.
    static std::string fileStamp(std::int64_t ms);

    // --- listing and pruning backup files

    // The backup files of `folder` (visible, extension exactly "tarnwick"),
    // newest modification first. Throws `std::filesystem::filesystem_error`.
    static std::vector<std::filesystem::path> listBackups(const std::filesystem::path& folder);
    // Keeps the three newest backup files, and the newest of those at least
    // 7 days old (so a run of bad launches never evicts every older good
    // copy); removes the rest, ignoring failures to remove.
    static void pruneBackups(const std::filesystem::path& folder, std::int64_t nowMs);

    // --- the instance

    struct Dependencies {
        std::shared_ptr<DatabaseManager> database;  // required
        std::shared_ptr<SecretStore> secretStore;   // required
        Preferences* preferences = nullptr;         // null: `Preferences::standard()`
        std::function<std::int64_t()> nowMs;        // default: the system clock
        std::function<SecretBytes(std::size_t)> randomBytes;  // default: the secure generator
    };
    static std::shared_ptr<DatabaseBackupManager> create(Dependencies dependencies);
    DatabaseBackupManager(const DatabaseBackupManager&) = delete;
    DatabaseBackupManager& operator=(const DatabaseBackupManager&) = delete;

    // Writes the current database under `passphrase` to `destination`, in one
    // atomic write. Throws `BackupFailure`, the database core's errors and
    // file-system errors; a failure leaves no file.
    void exportDatabase(std::string_view passphrase, const std::filesystem::path& destination);
    // Checks the file through and through (size, header, schema, passphrase,
    // authentication, SQLite integrity) before the database core swaps it in;
    // a copy of the current database goes to "import-safety" first, inside the
    // swap. Any failure before the swap leaves the current database untouched.
    void importDatabase(const std::filesystem::path& source, std::string_view passphrase);

    // Removes what exports, imports and backups killed on the way left: the
    // database core's scratch files (`DatabaseManager::removeLeftoverScratchFiles`),
    // half-written backups and "config.json" in "backups", and the
    // half-written file of an export, wherever it was going, as the note the
    // export keeps beside the database names it. Only files of those names,
    // only before the database opens. Returns what it removed.
    std::vector<std::filesystem::path> removeLeftoverScratchFiles();

    // "backups" beside the database, created when missing, mode 0700.
    std::filesystem::path backupsDirectory() const;
    // None without "config.json"; throws, naming the file, for one it cannot read as such.
    std::optional<BackupConfig> readBackupConfig() const;
    void writeBackupConfig(const BackupConfig& config) const;

    // Queues a backup run and returns at once (the database core calls this
    // after every open). Runs do nothing unless backups are on, and make at
    // most one backup per local day.
    void scheduleAutoBackup();
    // One backup run, waited for. Never throws: the outcome goes to
    // "config.json" and the log.
    void runAutoBackup();
    // Waits until every queued backup operation has run.
    void drain();

    // The passphrase operations: each runs on the backup queue and blocks the
    // caller. Throw `BackupFailure`, secret-store and file-system errors.
    void enableAutoBackup(std::string_view passphrase);
    void forgetBackupKey();
    void changeBackupPassphrase(std::string_view passphrase);
    // True when `passphrase` yields the stored key (or backups were set up by
    // this call because they never were).
    bool confirmBackupPassphrase(std::string_view passphrase);
    BackupStatus backupStatus();

private:
    explicit DatabaseBackupManager(Dependencies dependencies);

    std::int64_t now() const;
    std::filesystem::path databasePath() const;
    void runAutoBackupOnQueue();
    void writeAutoBackup(const SecretBytes& key, const BackupConfig& config);
    void recordRunFailure(const std::exception_ptr& error);
    void enableOnQueue(std::string_view passphrase);
    void makeImportSafetyCopy(const std::filesystem::path& databasePath) const;

    Dependencies deps_;
    SerialQueue queue_{"Tarnwick.DatabaseBackupManager"};
};

}  // namespace tarnwick
