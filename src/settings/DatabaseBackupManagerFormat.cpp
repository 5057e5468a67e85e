// The export file format: the key of a passphrase, the header, and sealing and
// opening the database image.

#include <argon2.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <system_error>
#include <ctime>
#include <limits>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>

#include "diagnostics/CaughtError.hpp"
#include "models/db/DatabaseMigrator.hpp"
#include "models/db/ImageIntegrityCheck.hpp"
#include "models/db/SealedScratchFile.hpp"
#include "models/migrations/AppMigrations.hpp"
#include "models/queries/DatabaseBackupManagerFormatQueries.hpp"
#include "settings/DatabaseBackupManager.hpp"
#include "settings/SettingsRules.hpp"
#include "shared/AtomicFile.hpp"
#include "shared/BuildInfo.hpp"
#include "shared/JsonDepth.hpp"
#include "shared/UnicodeText.hpp"

namespace tarnwick {

namespace {

constexpr std::size_t kSqliteHeaderBytes = 100;
constexpr char kSqliteMagic[] = "SQLite format 3";  // with its zero byte: 16 bytes

[[noreturn]] void refuseFormat(BackupError error) { throw BackupFailure(error); }

std::optional<std::int64_t> int64Field(const nlohmann::json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end()) return std::nullopt;
    if (found->is_number_unsigned()) {
        const auto value = found->get<std::uint64_t>();
        if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        return static_cast<std::int64_t>(value);
    }
    if (found->is_number_integer()) return found->get<std::int64_t>();
    return std::nullopt;
}

std::optional<std::string> stringField(const nlohmann::json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

// A header is one flat object; one nested deeper is no header of ours.
constexpr std::size_t kMaxHeaderNestingDepth = 4;

std::optional<ExportHeader> decodeHeader(ByteView bytes) {
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (jsonNestingDepth(text, kMaxHeaderNestingDepth) > kMaxHeaderNestingDepth) return std::nullopt;
    const auto json = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, /*allow_exceptions=*/false);
    if (!json.is_object()) return std::nullopt;
    ExportHeader header;
    const auto format = int64Field(json, "format_version");
    const auto app = stringField(json, "app_version");
    const auto schema = int64Field(json, "schema_version");
    const auto timestamp = int64Field(json, "export_timestamp");
    const auto memory = int64Field(json, "argon2_memory_kb");
    const auto iterations = int64Field(json, "argon2_iterations");
    const auto parallelism = int64Field(json, "argon2_parallelism");
    const auto salt = stringField(json, "salt");
    if (!format || !app || !schema || !timestamp || !memory || !iterations || !parallelism || !salt) return std::nullopt;
    return ExportHeader{*format, *app, *schema, *timestamp, *memory, *iterations, *parallelism, *salt};
}

std::string encodeHeader(const ExportHeader& header) {
    const nlohmann::json json = {
        {"format_version", header.formatVersion},   {"app_version", header.appVersion},
        {"schema_version", header.schemaVersion},   {"export_timestamp", header.exportTimestamp},
        {"argon2_memory_kb", header.argon2MemoryKB}, {"argon2_iterations", header.argon2Iterations},
        {"argon2_parallelism", header.argon2Parallelism}, {"salt", header.salt},
    };
    return json.dump();
}

struct CipherContext {
    CipherContext() : context(EVP_CIPHER_CTX_new()) {
        if (!context) throw std::runtime_error("The cipher could not be set up.");
    }
    ~CipherContext() { EVP_CIPHER_CTX_free(context); }
    CipherContext(const CipherContext&) = delete;
    CipherContext& operator=(const CipherContext&) = delete;
    EVP_CIPHER_CTX* context;
};

// The plaintext passes through the cipher this much at a time: memory stays
// bounded whatever the size of the database.
constexpr std::size_t kCipherChunk = std::size_t{1} << 20;
// A header is a few hundred bytes; a longer one is refused unread.
constexpr std::uint32_t kHeaderLimitBytes = 1u << 20;

// Encrypts as the plaintext arrives: the header and nonce at once, the
// ciphertext chunk by chunk, the tag at the end.
class ExportSealer {
public:
    ExportSealer(const SecretBytes& key, const ExportHeader& header, const FileChunkWriter& out) : out_(out) {
        const std::string json = encodeHeader(header);
        if (json.size() > kHeaderLimitBytes) refuseFormat(BackupError::invalidHeader);
        if (key.size() != DatabaseBackupManager::kKeyBytes) {
            throw std::runtime_error("The backup key is not 32 bytes long.");
        }
        const auto length = static_cast<std::uint32_t>(json.size());
        const char prefix[4] = {static_cast<char>(length >> 24), static_cast<char>(length >> 16),
                                static_cast<char>(length >> 8), static_cast<char>(length)};
        SecretBytes nonce(DatabaseBackupManager::kNonceBytes, 0);
        if (RAND_bytes(nonce.data(), static_cast<int>(nonce.size())) != 1) {
            throw std::runtime_error("No random nonce could be drawn.");
        }
        if (EVP_EncryptInit_ex(cipher_.context, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
            EVP_CIPHER_CTX_ctrl(cipher_.context, EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(nonce.size()), nullptr) != 1 ||
            EVP_EncryptInit_ex(cipher_.context, nullptr, nullptr, key.data(), nonce.data()) != 1) {
            throw std::runtime_error("The database could not be encrypted.");
        }
        out_(std::string_view(prefix, 4));
        out_(json);
        out_(std::string_view(reinterpret_cast<const char*>(nonce.data()), nonce.size()));
    }

    void update(ByteView plaintext) {
        for (std::size_t done = 0; done < plaintext.size();) {
            const std::size_t chunk = std::min(kCipherChunk, plaintext.size() - done);
            total_ += chunk;
            if (total_ > static_cast<std::uint64_t>(DatabaseBackupManager::kPlaintextLimitBytes)) {
                refuseFormat(BackupError::payloadTooLarge);
            }
            buffer_.resize(chunk);
            int written = 0;
            if (EVP_EncryptUpdate(cipher_.context, buffer_.data(), &written, plaintext.data() + done,
                                  static_cast<int>(chunk)) != 1 ||
                static_cast<std::size_t>(written) != chunk) {
                throw std::runtime_error("The database could not be encrypted.");
            }
            out_(std::string_view(reinterpret_cast<const char*>(buffer_.data()), chunk));
            done += chunk;
        }
    }

    void finish() {
        std::uint8_t tag[DatabaseBackupManager::kTagBytes];
        int finalLength = 0;
        if (EVP_EncryptFinal_ex(cipher_.context, tag, &finalLength) != 1 ||
            EVP_CIPHER_CTX_ctrl(cipher_.context, EVP_CTRL_GCM_GET_TAG, static_cast<int>(sizeof tag), tag) != 1) {
            throw std::runtime_error("The database could not be encrypted.");
        }
        out_(std::string_view(reinterpret_cast<const char*>(tag), sizeof tag));
    }

private:
    const FileChunkWriter& out_;
    CipherContext cipher_;
    std::vector<std::uint8_t> buffer_;
    std::uint64_t total_ = 0;
};

// An export file to read: in memory or on disk, read at offsets.
struct ExportSource {
    std::uint64_t size = 0;
    std::function<void(std::uint64_t offset, std::size_t count, std::uint8_t* into)> read;
};

ExportSource memorySource(ByteView file) {
    return {file.size(), [file](std::uint64_t offset, std::size_t count, std::uint8_t* into) {
                std::copy_n(file.begin() + static_cast<std::ptrdiff_t>(offset), count, into);
            }};
}

// A file opened for reading at offsets; the size is taken once.
class FileSource {
public:
    // Without blocking: a named pipe opens at once, and is refused below.
    explicit FileSource(const std::filesystem::path& path)
        : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)) {
        struct stat info {};
        if (fd_ < 0 || ::fstat(fd_, &info) != 0) {
            const int error = errno;
            if (fd_ >= 0) ::close(fd_);
            throw std::system_error(error, std::generic_category(), "open " + path.string());
        }
        if (!S_ISREG(info.st_mode)) {
            ::close(fd_);
            if (S_ISDIR(info.st_mode)) throw std::system_error(EISDIR, std::generic_category(), "read " + path.string());
            refuseFormat(BackupError::unsupportedFormat);  // a device, a pipe, a socket
        }
        size_ = static_cast<std::uint64_t>(info.st_size);
    }
    ~FileSource() { ::close(fd_); }
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;

    ExportSource source() const {
        return {size_, [fd = fd_](std::uint64_t offset, std::size_t count, std::uint8_t* into) {
                    for (std::size_t done = 0; done < count;) {
                        const ssize_t n = ::pread(fd, into + done, count - done, static_cast<off_t>(offset + done));
                        if (n < 0 && errno == EINTR) continue;
                        if (n < 0) throw std::system_error(errno, std::generic_category(), "read the export file");
                        if (n == 0) refuseFormat(BackupError::truncatedFile);  // cut while being read
                        done += static_cast<std::size_t>(n);
                    }
                }};
    }

private:
    int fd_;
    std::uint64_t size_ = 0;
};

std::uint32_t headerLengthOf(const ExportSource& source) {
    if (source.size < 4) refuseFormat(BackupError::truncatedFile);
    std::uint8_t prefix[4];
    source.read(0, 4, prefix);
    return (static_cast<std::uint32_t>(prefix[0]) << 24) | (static_cast<std::uint32_t>(prefix[1]) << 16) |
           (static_cast<std::uint32_t>(prefix[2]) << 8) | static_cast<std::uint32_t>(prefix[3]);
}

// A header that is too long or cut short: the file is an export cut or
// damaged when what there is of its header begins as every header does
// (`{"`), else it is some other file (an image, an archive, a database).
[[noreturn]] void refuseUnreadableHeader(const ExportSource& source) {
    constexpr char kHeaderStart[] = "{\"";
    const std::size_t available = static_cast<std::size_t>(std::min<std::uint64_t>(source.size - 4, 2));
    std::uint8_t start[2] = {};
    source.read(4, available, start);
    for (std::size_t i = 0; i < available; ++i) {
        if (start[i] != static_cast<std::uint8_t>(kHeaderStart[i])) refuseFormat(BackupError::unsupportedFormat);
    }
    refuseFormat(BackupError::truncatedFile);
}

ExportHeader headerOf(const ExportSource& source) {
    const std::uint64_t length = headerLengthOf(source);
    if (length > kHeaderLimitBytes || source.size < 4 + length) refuseUnreadableHeader(source);
    std::vector<std::uint8_t> bytes(length);
    source.read(4, bytes.size(), bytes.data());
    if (!bytes.empty() && bytes[0] != '{') refuseFormat(BackupError::unsupportedFormat);  // no JSON object
    const auto header = decodeHeader(bytes);
    if (!header) refuseFormat(BackupError::invalidHeader);
    if (header->formatVersion >= 2) refuseFormat(BackupError::unsupportedFormat);
    return *header;
}

// Whether decrypted bytes begin as an SQLite image does: its 16-byte magic,
// give or take a few damaged bytes. A wrong key gives random bytes, which
// match so much of it once in more than 2^80 tries.
bool startsLikeAnImage(ByteView plaintext) {
    const std::size_t compared = std::min(plaintext.size(), sizeof kSqliteMagic);
    std::size_t matching = 0;
    for (std::size_t i = 0; i < compared; ++i) matching += plaintext[i] == static_cast<std::uint8_t>(kSqliteMagic[i]);
    return compared > 0 && matching + compared / 4 >= compared;
}

// Decrypts the box chunk by chunk into `sink`, then checks the tag. The bytes
// handed over are unauthenticated until this returns: a sink must keep them
// where nothing else reads them, and discard them when this throws.
void openPayloadOf(const ExportSource& source, const SecretBytes& key,
                   const std::function<void(ByteView)>& sink) {
    const ExportHeader header = headerOf(source);
    if (header.formatVersion != 1) refuseFormat(BackupError::unsupportedFormat);
    const std::uint64_t length = headerLengthOf(source);
    // The box needs its nonce, its tag and at least one byte between them.
    if (source.size <= length + 32) refuseFormat(BackupError::truncatedFile);
    const std::uint64_t boxStart = 4 + length;
    const std::uint64_t ciphertextSize =
        source.size - boxStart - DatabaseBackupManager::kNonceBytes - DatabaseBackupManager::kTagBytes;
    if (key.size() != DatabaseBackupManager::kKeyBytes) refuseFormat(BackupError::wrongPassphrase);
    if (ciphertextSize > static_cast<std::uint64_t>(DatabaseBackupManager::kPlaintextLimitBytes)) {
        refuseFormat(BackupError::payloadTooLarge);
    }
    std::uint8_t nonce[DatabaseBackupManager::kNonceBytes];
    std::uint8_t tag[DatabaseBackupManager::kTagBytes];
    source.read(boxStart, sizeof nonce, nonce);
    source.read(source.size - sizeof tag, sizeof tag, tag);

    CipherContext cipher;
    if (EVP_DecryptInit_ex(cipher.context, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(cipher.context, EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(sizeof nonce), nullptr) != 1 ||
        EVP_DecryptInit_ex(cipher.context, nullptr, nullptr, key.data(), nonce) != 1) {
        refuseFormat(BackupError::wrongPassphrase);
    }
    std::vector<std::uint8_t> in(static_cast<std::size_t>(std::min<std::uint64_t>(kCipherChunk, ciphertextSize)));
    std::vector<std::uint8_t> out(in.size());
    const auto wipe = [&] { OPENSSL_cleanse(out.data(), out.size()); };
    // Every image begins with SQLite's header: only the right key decrypts the
    // first bytes to it. When the tag then fails, the key was right and the
    // file is cut short or damaged, which is not a wrong passphrase.
    bool keyDecryptsImageHeader = false;
    try {
        for (std::uint64_t done = 0; done < ciphertextSize;) {
            const auto chunk = static_cast<std::size_t>(std::min<std::uint64_t>(in.size(), ciphertextSize - done));
            source.read(boxStart + sizeof nonce + done, chunk, in.data());
            int written = 0;
            if (EVP_DecryptUpdate(cipher.context, out.data(), &written, in.data(), static_cast<int>(chunk)) != 1 ||
                static_cast<std::size_t>(written) != chunk) {
                refuseFormat(BackupError::wrongPassphrase);
            }
            if (done == 0) keyDecryptsImageHeader = startsLikeAnImage(ByteView(out.data(), chunk));
            sink(ByteView(out.data(), chunk));
            done += chunk;
        }
        int finalLength = 0;
        std::uint8_t last[16];
        if (EVP_CIPHER_CTX_ctrl(cipher.context, EVP_CTRL_GCM_SET_TAG, static_cast<int>(sizeof tag), tag) != 1 ||
            EVP_DecryptFinal_ex(cipher.context, last, &finalLength) != 1) {
            refuseFormat(keyDecryptsImageHeader ? BackupError::truncatedFile : BackupError::wrongPassphrase);
        }
    } catch (...) {
        wipe();
        throw;
    }
    wipe();
}

bool isBase64Text(std::string_view text) {
    if (text.empty() || text.size() % 4 != 0) return false;
    std::size_t padding = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '=') {
            ++padding;
            continue;
        }
        if (padding > 0) return false;  // "=" only at the end
        const bool alphabet = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
                              c == '/';
        if (!alphabet) return false;
    }
    return padding <= 2;
}

}  // namespace

// --- key

SecretBytes DatabaseBackupManager::deriveBackupKey(std::string_view passphrase, ByteView salt) {
    const std::string_view trimmed = SettingsRules::trimmedPassphrase(passphrase);
    if (SettingsRules::passphraseCharacterCount(trimmed) < 8) refuseFormat(BackupError::invalidPassphrase);
    SecretBytes key(kKeyBytes, 0);
    const int rc = argon2id_hash_raw(kArgon2Iterations, kArgon2MemoryKB, kArgon2Parallelism, trimmed.data(),
                                     trimmed.size(), salt.data(), salt.size(), key.data(), key.size());
    if (rc != ARGON2_OK) throw std::runtime_error(std::string("Key derivation failed: ") + argon2_error_message(rc));
    return key;
}

std::string DatabaseBackupManager::encodeSalt(ByteView salt) {
    std::string text(4 * ((salt.size() + 2) / 3), '\0');
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), salt.data(),
                                        static_cast<int>(salt.size()));
    text.resize(static_cast<std::size_t>(std::max(written, 0)));
    return text;
}

std::optional<SecretBytes> DatabaseBackupManager::decodeSalt(std::string_view text) {
    if (!isBase64Text(text)) return std::nullopt;
    SecretBytes bytes(text.size() / 4 * 3, 0);
    const int written = EVP_DecodeBlock(bytes.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                        static_cast<int>(text.size()));
    if (written < 0) return std::nullopt;
    const std::size_t padding = static_cast<std::size_t>(std::count(text.end() - 2, text.end(), '='));
    bytes.resize(static_cast<std::size_t>(written) - padding);
    if (bytes.size() != kSaltBytes) return std::nullopt;
    return bytes;
}

// --- header

ExportHeader DatabaseBackupManager::makeExportHeader(ByteView salt, std::int64_t nowMs) {
    ExportHeader header;
    header.formatVersion = 1;
    header.appVersion = build::kApplicationVersion[0] ? build::kApplicationVersion : "0.1.0";
    header.schemaVersion = currentSchemaVersion();
    header.exportTimestamp = nowMs;
    header.argon2MemoryKB = kArgon2MemoryKB;
    header.argon2Iterations = kArgon2Iterations;
    header.argon2Parallelism = kArgon2Parallelism;
    header.salt = encodeSalt(salt);
    return header;
}

std::int64_t DatabaseBackupManager::currentSchemaVersion() {
    static std::once_flag once;
    static std::int64_t version = 0;
    std::call_once(once, [] {
        try {
            Connection connection(":memory:", Connection::OpenMode::readWriteCreate);
            DatabaseMigrator migrator;
            AppMigrations::registerMigrations(migrator);
            AppMigrations::migrate(connection, migrator);
            version = static_cast<std::int64_t>(DatabaseMigrator::appliedIdentifiers(connection).size());
        } catch (const std::exception& error) {
            logCaughtError("database_backup_manager_format.schema_version", error);
            version = 0;
        }
    });
    return version;
}

// --- writing

std::vector<std::uint8_t> DatabaseBackupManager::writeExportFile(ByteView plaintext, const SecretBytes& key,
                                                                 const ExportHeader& header) {
    if (static_cast<std::int64_t>(plaintext.size()) > kPlaintextLimitBytes) refuseFormat(BackupError::payloadTooLarge);
    std::vector<std::uint8_t> file;
    file.reserve(4 + 512 + kNonceBytes + plaintext.size() + kTagBytes);
    const FileChunkWriter append = [&](std::string_view bytes) { file.insert(file.end(), bytes.begin(), bytes.end()); };
    ExportSealer sealer(key, header, append);
    sealer.update(plaintext);
    sealer.finish();
    return file;
}

void DatabaseBackupManager::writeExportFile(const std::filesystem::path& destination, const PlaintextProducer& produce,
                                            const SecretBytes& key, const ExportHeader& header,
                                            const std::function<void(const std::filesystem::path&)>& temporaryCreated) {
    writeFileAtomicallyStreamed(
        destination,
        [&](const FileChunkWriter& out) {
            ExportSealer sealer(key, header, out);
            produce([&](ByteView plaintext) { sealer.update(plaintext); });
            sealer.finish();
        },
        0600, temporaryCreated);
}

// --- reading

std::uint32_t DatabaseBackupManager::readExportHeaderLength(ByteView file) {
    return headerLengthOf(memorySource(file));
}

ExportHeader DatabaseBackupManager::readExportHeader(ByteView file) { return headerOf(memorySource(file)); }

ExportHeader DatabaseBackupManager::readExportHeader(const std::filesystem::path& source) {
    return headerOf(FileSource(source).source());
}

std::vector<std::uint8_t> DatabaseBackupManager::openExportPayload(ByteView file, const SecretBytes& key) {
    std::vector<std::uint8_t> plaintext;
    try {
        openPayloadOf(memorySource(file), key, [&](ByteView chunk) {
            if (plaintext.capacity() < plaintext.size() + chunk.size()) {
                // Grown by hand, so that no copy is left behind unwiped.
                std::vector<std::uint8_t> larger;
                larger.reserve(std::max(file.size(), plaintext.size() + chunk.size()));
                larger.assign(plaintext.begin(), plaintext.end());
                OPENSSL_cleanse(plaintext.data(), plaintext.size());
                plaintext.swap(larger);
            }
            plaintext.insert(plaintext.end(), chunk.begin(), chunk.end());
        });
    } catch (...) {
        // Unauthenticated bytes never leave this function.
        OPENSSL_cleanse(plaintext.data(), plaintext.size());
        throw;
    }
    return plaintext;
}

void DatabaseBackupManager::openExportPayload(const std::filesystem::path& source, const SecretBytes& key,
                                              const std::filesystem::path& sealedImage) {
    const FileSource file(source);
    SealedScratchFile image(sealedImage, /*create=*/true);
    openPayloadOf(file.source(), key, [&](ByteView chunk) { image.append(chunk); });
}

// --- checking an image

void DatabaseBackupManager::validateImportedDatabase(ByteView plaintext) {
    if (static_cast<std::int64_t>(plaintext.size()) > kPlaintextLimitBytes) refuseFormat(BackupError::payloadTooLarge);
    if (plaintext.size() < kSqliteHeaderBytes) refuseFormat(BackupError::invalidSQLite);
    if (!std::equal(kSqliteMagic, kSqliteMagic + sizeof kSqliteMagic, plaintext.begin())) {
        refuseFormat(BackupError::invalidSQLite);
    }
    Connection connection(":memory:", Connection::OpenMode::readWriteCreate);
    if (!connection.isOpen()) refuseFormat(BackupError::invalidSQLite);
    // Our own buffer, wiped once the connection that reads it is closed.
    std::unique_ptr<unsigned char[]> buffer(new (std::nothrow) unsigned char[plaintext.size()]);
    if (!buffer) refuseFormat(BackupError::invalidSQLite);
    std::copy(plaintext.begin(), plaintext.end(), buffer.get());
    const auto wipe = [&] { OPENSSL_cleanse(buffer.get(), plaintext.size()); };
    std::exception_ptr error;
    try {
        // Nothing in the file may run code of its own.
        if (!connection.deserializeUntrustedImage(buffer.get(), plaintext.size())) {
            refuseFormat(BackupError::invalidSQLite);
        }
        const auto integrity = database_backup_manager_format_queries::integrityCheck(connection);
        if (!integrity || *integrity != "ok") refuseFormat(BackupError::invalidSQLite);
    } catch (const DatabaseError&) {
        // A damaged page can fail the check itself rather than be reported by it.
        error = std::make_exception_ptr(BackupFailure(BackupError::invalidSQLite));
    } catch (...) {
        error = std::current_exception();
    }
    try {
        connection.close();
    } catch (const std::exception& closeError) {
        logCaughtError("database_backup_manager_format.close_validation", closeError);
    }
    wipe();
    if (error) std::rethrow_exception(error);
}

void DatabaseBackupManager::validateImportedDatabase(const std::filesystem::path& sealedImage) {
    {
        const SealedScratchFile image(sealedImage, /*create=*/false);
        if (image.size() < kSqliteHeaderBytes) refuseFormat(BackupError::invalidSQLite);
        std::uint8_t head[sizeof kSqliteMagic];
        image.read(0, head);
        const bool magic = std::equal(kSqliteMagic, kSqliteMagic + sizeof kSqliteMagic, head);
        OPENSSL_cleanse(head, sizeof head);
        if (!magic) refuseFormat(BackupError::invalidSQLite);
    }
    try {
        if (ImageIntegrityCheck::run(sealedImage) != "ok") refuseFormat(BackupError::invalidSQLite);
    } catch (const DatabaseError&) {
        // A damaged page can fail the check itself rather than be reported by it.
        refuseFormat(BackupError::invalidSQLite);
    }
}

// --- small helpers

bool DatabaseBackupManager::constantTimeEquals(ByteView a, ByteView b) {
    if (a.size() != b.size()) return false;
    std::uint8_t difference = 0;
    for (std::size_t i = 0; i < a.size(); ++i) difference |= static_cast<std::uint8_t>(a[i] ^ b[i]);
    return difference == 0;
}

std::string DatabaseBackupManager::fileStamp(std::int64_t ms) {
    const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d-%H%M%S", &local);
    return text;
}

std::string DatabaseBackupManager::exportFileName(std::chrono::system_clock::time_point date) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(date);
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &local);
    return std::string("tarnwick-export-") + text + kFileExtension;
}

}  // namespace tarnwick
