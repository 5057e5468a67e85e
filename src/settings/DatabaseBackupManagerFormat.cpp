// The export file format: the key of a passphrase, the header, and sealing and
// opening the database image.

#include <argon2.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sqlite3.h>
#include <unicode/brkiter.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <ctime>
#include <limits>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>

#include "models/db/Connection.hpp"
#include "models/db/DatabaseMigrator.hpp"
#include "models/migrations/AppMigrations.hpp"
#include "settings/DatabaseBackupManager.hpp"
#include "shared/BuildInfo.hpp"
#include "shared/UnicodeText.hpp"

namespace tarnwick {

namespace {

constexpr std::size_t kSqliteHeaderBytes = 100;
constexpr char kSqliteMagic[] = "SQLite format 3";  // with its zero byte: 16 bytes

[[noreturn]] void refuseFormat(BackupError error) { throw BackupFailure(error); }

// The passphrase without white space and line breaks at either end, in memory
// that is wiped when it goes.
SecretText trimmedPassphrase(std::string_view passphrase) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(passphrase.data());
    const auto length = static_cast<std::int32_t>(passphrase.size());
    std::int32_t begin = -1;
    std::int32_t end = 0;
    for (std::int32_t offset = 0; offset < length;) {
        const std::int32_t start = offset;
        UChar32 c = 0;
        U8_NEXT(bytes, offset, length, c);
        if (c >= 0 && text::isSpaceOrNewline(static_cast<char32_t>(c))) continue;
        if (begin < 0) begin = start;
        end = offset;
    }
    if (begin < 0) return {};
    return SecretText(passphrase.data() + begin, static_cast<std::size_t>(end - begin));
}

// User-perceived characters, counted over the UTF-8 in place (no copy to wipe).
std::size_t graphemeCount(const SecretText& text) {
    UErrorCode status = U_ZERO_ERROR;
    UText* utext = utext_openUTF8(nullptr, text.data(), static_cast<std::int64_t>(text.size()), &status);
    std::unique_ptr<icu::BreakIterator> iterator(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !iterator) {
        utext_close(utext);
        return text::characterCount(std::string_view(text.data(), text.size()));
    }
    iterator->setText(utext, status);
    std::size_t count = 0;
    if (U_SUCCESS(status)) {
        iterator->first();
        while (iterator->next() != icu::BreakIterator::DONE) ++count;
    }
    iterator.reset();
    utext_close(utext);
    return count;
}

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

std::optional<ExportHeader> decodeHeader(ByteView bytes) {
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

// AES-GCM processes at most INT_MAX bytes per update call.
constexpr std::size_t kCipherChunk = 1u << 30;

bool cipherUpdate(EVP_CIPHER_CTX* context, bool encrypt, const std::uint8_t* in, std::size_t size, std::uint8_t* out) {
    for (std::size_t done = 0; done < size;) {
        const std::size_t chunk = std::min(kCipherChunk, size - done);
        int written = 0;
        const int ok = encrypt ? EVP_EncryptUpdate(context, out + done, &written, in + done, static_cast<int>(chunk))
                               : EVP_DecryptUpdate(context, out + done, &written, in + done, static_cast<int>(chunk));
        if (ok != 1 || static_cast<std::size_t>(written) != chunk) return false;
        done += chunk;
    }
    return true;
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
    const SecretText trimmed = trimmedPassphrase(passphrase);
    if (graphemeCount(trimmed) < 8) refuseFormat(BackupError::invalidPassphrase);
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
        } catch (const std::exception&) {
            version = 0;
        }
    });
    return version;
}

// --- writing

std::vector<std::uint8_t> DatabaseBackupManager::writeExportFile(ByteView plaintext, const SecretBytes& key,
                                                                 const ExportHeader& header) {
    if (static_cast<std::int64_t>(plaintext.size()) > kPlaintextLimitBytes) refuseFormat(BackupError::payloadTooLarge);
    const std::string json = encodeHeader(header);
    if (json.size() > std::numeric_limits<std::uint32_t>::max()) refuseFormat(BackupError::invalidHeader);
    if (key.size() != kKeyBytes) throw std::runtime_error("The backup key is not 32 bytes long.");

    const std::size_t boxSize = kNonceBytes + plaintext.size() + kTagBytes;
    std::vector<std::uint8_t> file(4 + json.size() + boxSize);
    const auto length = static_cast<std::uint32_t>(json.size());
    file[0] = static_cast<std::uint8_t>(length >> 24);
    file[1] = static_cast<std::uint8_t>(length >> 16);
    file[2] = static_cast<std::uint8_t>(length >> 8);
    file[3] = static_cast<std::uint8_t>(length);
    std::copy(json.begin(), json.end(), file.begin() + 4);

    std::uint8_t* nonce = file.data() + 4 + json.size();
    std::uint8_t* ciphertext = nonce + kNonceBytes;
    std::uint8_t* tag = ciphertext + plaintext.size();
    const SecretBytes random = [] {
        SecretBytes bytes(kNonceBytes, 0);
        if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
            throw std::runtime_error("No random nonce could be drawn.");
        }
        return bytes;
    }();
    std::copy(random.begin(), random.end(), nonce);

    CipherContext cipher;
    int finalLength = 0;
    if (EVP_EncryptInit_ex(cipher.context, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(cipher.context, EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(kNonceBytes), nullptr) != 1 ||
        EVP_EncryptInit_ex(cipher.context, nullptr, nullptr, key.data(), nonce) != 1 ||
        !cipherUpdate(cipher.context, true, plaintext.data(), plaintext.size(), ciphertext) ||
        EVP_EncryptFinal_ex(cipher.context, tag, &finalLength) != 1 ||
        EVP_CIPHER_CTX_ctrl(cipher.context, EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagBytes), tag) != 1) {
        throw std::runtime_error("The database could not be encrypted.");
    }
    return file;
}

// --- reading

std::uint32_t DatabaseBackupManager::readExportHeaderLength(ByteView file) {
    if (file.size() < 4) refuseFormat(BackupError::truncatedFile);
    return (static_cast<std::uint32_t>(file[0]) << 24) | (static_cast<std::uint32_t>(file[1]) << 16) |
           (static_cast<std::uint32_t>(file[2]) << 8) | static_cast<std::uint32_t>(file[3]);
}

ExportHeader DatabaseBackupManager::readExportHeader(ByteView file) {
    const std::uint64_t length = readExportHeaderLength(file);
    if (file.size() < 4 + length) refuseFormat(BackupError::truncatedFile);
    const auto header = decodeHeader(file.subspan(4, length));
    if (!header) refuseFormat(BackupError::invalidHeader);
    if (header->formatVersion >= 2) refuseFormat(BackupError::unsupportedFormat);
    return *header;
}

std::vector<std::uint8_t> DatabaseBackupManager::openExportPayload(ByteView file, const SecretBytes& key) {
    const ExportHeader header = readExportHeader(file);
    if (header.formatVersion != 1) refuseFormat(BackupError::unsupportedFormat);
    const std::uint64_t length = readExportHeaderLength(file);
    // The box needs its nonce, its tag and at least one byte between them.
    if (file.size() <= length + 32) refuseFormat(BackupError::truncatedFile);
    const ByteView box = file.subspan(4 + length);
    const ByteView nonce = box.first(kNonceBytes);
    const ByteView rest = box.subspan(kNonceBytes);
    if (rest.size() < kTagBytes) refuseFormat(BackupError::truncatedFile);
    const ByteView ciphertext = rest.first(rest.size() - kTagBytes);
    const ByteView tag = rest.last(kTagBytes);
    if (key.size() != kKeyBytes) refuseFormat(BackupError::wrongPassphrase);

    std::vector<std::uint8_t> plaintext(ciphertext.size());
    CipherContext cipher;
    int finalLength = 0;
    std::uint8_t tagCopy[kTagBytes];
    std::copy(tag.begin(), tag.end(), tagCopy);
    const bool opened =
        EVP_DecryptInit_ex(cipher.context, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
        EVP_CIPHER_CTX_ctrl(cipher.context, EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(kNonceBytes), nullptr) == 1 &&
        EVP_DecryptInit_ex(cipher.context, nullptr, nullptr, key.data(), nonce.data()) == 1 &&
        cipherUpdate(cipher.context, false, ciphertext.data(), ciphertext.size(), plaintext.data()) &&
        EVP_CIPHER_CTX_ctrl(cipher.context, EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagBytes), tagCopy) == 1 &&
        EVP_DecryptFinal_ex(cipher.context, plaintext.data() + plaintext.size(), &finalLength) == 1;
    if (!opened) {
        // Unauthenticated bytes never leave this function.
        OPENSSL_cleanse(plaintext.data(), plaintext.size());
        refuseFormat(BackupError::wrongPassphrase);
    }
    return plaintext;
}

// --- checking an image

void DatabaseBackupManager::validateImportedDatabase(ByteView plaintext) {
    if (static_cast<std::int64_t>(plaintext.size()) > kPlaintextLimitBytes) refuseFormat(BackupError::payloadTooLarge);
    if (plaintext.size() < kSqliteHeaderBytes) refuseFormat(BackupError::invalidSQLite);
    if (!std::equal(kSqliteMagic, kSqliteMagic + sizeof kSqliteMagic, plaintext.begin())) {
        refuseFormat(BackupError::invalidSQLite);
    }
    Connection connection(":memory:", Connection::OpenMode::readWriteCreate);
    sqlite3* db = connection.handle();
    if (!db) refuseFormat(BackupError::invalidSQLite);
    // Our own buffer, wiped once the connection that reads it is closed.
    std::unique_ptr<unsigned char[]> buffer(new (std::nothrow) unsigned char[plaintext.size()]);
    if (!buffer) refuseFormat(BackupError::invalidSQLite);
    std::copy(plaintext.begin(), plaintext.end(), buffer.get());
    const auto wipe = [&] { OPENSSL_cleanse(buffer.get(), plaintext.size()); };
    std::exception_ptr error;
    try {
        // Nothing in the file may run code of its own.
        sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
        sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
        const auto size = static_cast<sqlite3_int64>(plaintext.size());
        if (sqlite3_deserialize(db, "main", buffer.get(), size, size, SQLITE_DESERIALIZE_READONLY) != SQLITE_OK) {
            refuseFormat(BackupError::invalidSQLite);
        }
        const auto integrity = connection.fetchOne<std::string>("PRAGMA integrity_check");
        if (!integrity || *integrity != "ok") refuseFormat(BackupError::invalidSQLite);
    } catch (const DatabaseError&) {
        // A damaged page can fail the check itself rather than be reported by it.
        error = std::make_exception_ptr(BackupFailure(BackupError::invalidSQLite));
    } catch (...) {
        error = std::current_exception();
    }
    try {
        connection.close();
    } catch (...) {
    }
    wipe();
    if (error) std::rethrow_exception(error);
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
