#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "models/db/Connection.hpp"
#include "models/db/DatabaseError.hpp"
#include "models/db/SealedScratchFile.hpp"
#include "shared/AtomicFile.hpp"
#include "settings/BackupError.hpp"
#include "settings/DatabaseBackupManager.hpp"
#include "tests/support/TempHome.hpp"
#include "tests/settings/BackupTestSupport.hpp"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using test::backupErrorOf;
using Bytes = std::vector<std::uint8_t>;

const SecretBytes kKey(32, 0x5a);
const Bytes kSalt(16, 0x11);

Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

Bytes validFile(const Bytes& plaintext) {
    return DatabaseBackupManager::writeExportFile(plaintext, kKey,
                                                  DatabaseBackupManager::makeExportHeader(kSalt, 1700000000000));
}

// The file with its header replaced by `json` (the box stays as it was).
Bytes withHeader(const Bytes& file, const std::string& json) {
    const auto length = DatabaseBackupManager::readExportHeaderLength(file);
    // Sized at once: GCC 12 misreads an insert after a four-byte vector as out of bounds.
    Bytes result(4 + json.size() + (file.size() - 4 - length));
    for (int i = 0; i < 4; ++i) result[i] = static_cast<std::uint8_t>(json.size() >> (24 - 8 * i));
    const auto tail = std::copy(json.begin(), json.end(), result.begin() + 4);
    std::copy(file.begin() + 4 + static_cast<std::ptrdiff_t>(length), file.end(), tail);
    return result;
}

nlohmann::json headerJson(const Bytes& file) {
    const auto length = DatabaseBackupManager::readExportHeaderLength(file);
    return nlohmann::json::parse(file.begin() + 4, file.begin() + 4 + length);
}

TEST(ExportFileFormat, WritesTheLayoutAndOpensByteForByte) {
    Bytes plaintext(5000);
    for (std::size_t i = 0; i < plaintext.size(); ++i) plaintext[i] = static_cast<std::uint8_t>(i * 31);
    const Bytes file = validFile(plaintext);
    const auto header = DatabaseBackupManager::readExportHeader(file);
    EXPECT_EQ(header.formatVersion, 1);
    EXPECT_EQ(header.schemaVersion, DatabaseBackupManager::currentSchemaVersion());
    EXPECT_GT(header.schemaVersion, 0);
    EXPECT_EQ(header.exportTimestamp, 1700000000000);
    EXPECT_EQ(header.salt, "EREREREREREREREREREREQ==");
    EXPECT_EQ(headerJson(file).size(), 8u);
    const auto length = DatabaseBackupManager::readExportHeaderLength(file);
    EXPECT_EQ(file.size(), 4 + length + 12 + plaintext.size() + 16);
    EXPECT_EQ(DatabaseBackupManager::openExportPayload(file, kKey), plaintext);
    // A fresh nonce each time.
    EXPECT_NE(validFile(plaintext), file);
}

// The readers' refusals, in the order they check.
TEST(ExportFileFormat, ReadersRefuseDamagedFilesWithTheirOwnError) {
    const Bytes file = validFile(bytesOf("a small database image"));
    const auto length = DatabaseBackupManager::readExportHeaderLength(file);
    const std::size_t box = 4 + length;
    auto flipped = [&](std::size_t offset) {
        Bytes copy = file;
        copy[offset] ^= 0x01;
        return copy;
    };
    auto header = headerJson(file);
    auto headerWith = [&](const char* key, nlohmann::json value) {
        auto changed = header;
        if (value.is_null()) changed.erase(key);
        else changed[key] = value;
        return withHeader(file, changed.dump());
    };
    Bytes lengthPastEnd = file;
    lengthPastEnd[0] = 0x01;
    Bytes emptyCiphertext(file.begin(), file.begin() + box + 28);

    struct Case {
        const char* name;
        Bytes file;
        std::optional<BackupError> fromHeader;  // none: the header reads
        std::optional<BackupError> fromPayload;
        SecretBytes key = kKey;
    };
    const std::vector<Case> cases = {
        {"3-byte file", Bytes{0, 0, 1}, BackupError::truncatedFile, BackupError::truncatedFile},
        {"length past the end", lengthPastEnd, BackupError::truncatedFile, BackupError::truncatedFile},
        {"empty header", withHeader(file, ""), BackupError::invalidHeader, BackupError::invalidHeader},
        {"header not JSON", withHeader(file, "{not json"), BackupError::invalidHeader, BackupError::invalidHeader},
        {"file of zeros", Bytes(4096, 0), BackupError::invalidHeader, BackupError::invalidHeader},
        {"header nested 150,000 deep",
         withHeader(file, "{\"a\": " + std::string(150000, '[') + std::string(150000, ']') + "}"),
         BackupError::invalidHeader, BackupError::invalidHeader},
        {"header without salt", headerWith("salt", nullptr), BackupError::invalidHeader, BackupError::invalidHeader},
        {"salt not a string", headerWith("salt", 7), BackupError::invalidHeader, BackupError::invalidHeader},
        {"format 2", headerWith("format_version", 2), BackupError::unsupportedFormat, BackupError::unsupportedFormat},
        {"format 0", headerWith("format_version", 0), std::nullopt, BackupError::unsupportedFormat},
        {"format -1", headerWith("format_version", -1), std::nullopt, BackupError::unsupportedFormat},
        {"ends after the header", Bytes(file.begin(), file.begin() + box), std::nullopt, BackupError::truncatedFile},
        {"box of 28 bytes", emptyCiphertext, std::nullopt, BackupError::truncatedFile},
        {"flipped nonce byte", flipped(box + 3), std::nullopt, BackupError::wrongPassphrase},
        {"flipped ciphertext byte", flipped(box + 14), std::nullopt, BackupError::wrongPassphrase},
        {"flipped tag byte", flipped(file.size() - 1), std::nullopt, BackupError::wrongPassphrase},
        {"wrong key", file, std::nullopt, BackupError::wrongPassphrase, SecretBytes(32, 0x5b)},
    };
    // The readers of a file on disk refuse each file alike.
    const test::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(backupErrorOf([&] { DatabaseBackupManager::readExportHeader(c.file); }), c.fromHeader);
        EXPECT_EQ(backupErrorOf([&] { DatabaseBackupManager::openExportPayload(c.file, c.key); }), c.fromPayload);
        const auto path = dir / "case.tarnwick";
        writeFileAtomically(path, std::string_view(reinterpret_cast<const char*>(c.file.data()), c.file.size()));
        EXPECT_EQ(backupErrorOf([&] { DatabaseBackupManager::readExportHeader(path); }), c.fromHeader);
        EXPECT_EQ(backupErrorOf([&] { DatabaseBackupManager::openExportPayload(path, c.key, dir / "image"); }),
                  c.fromPayload);
    }
    EXPECT_EQ(description(BackupError::truncatedFile), "The export file is incomplete or corrupted.");
    EXPECT_EQ(description(BackupError::invalidHeader),
              "This file is not a Tarnwick export, or it is damaged. Choose an export that Tarnwick made.");
    EXPECT_EQ(description(BackupError::wrongPassphrase), "Incorrect passphrase. Try again.");
}

// An image opened with the right key but cut short or damaged says so; only a
// key that does not decrypt its header reads as a wrong passphrase.
// What the engine says when a transfer fails ("SQLite error 10: disk I/O error
// - while executing `COMMIT TRANSACTION`") stays in the log: the user reads
// plain words and what to do.
TEST(ExportFileFormat, DatabaseFailuresReadInPlainWords) {
    const struct {
        DatabaseError error;
        BackupError expected;
    } cases[] = {
        {DatabaseError(10, "disk I/O error", "COMMIT TRANSACTION"), BackupError::diskError},
        {DatabaseError(266 /* SQLITE_IOERR_READ */, "disk I/O error", "SELECT 1", 5), BackupError::diskError},
        {DatabaseError(11, "database disk image is malformed"), BackupError::databaseError},
        {DatabaseError(1, "no such table: word_events", "SELECT * FROM word_events"), BackupError::databaseError},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error.what());
        EXPECT_EQ(backupErrorFor(c.error), c.expected);
        const std::string text(description(backupErrorFor(c.error)));
        for (const char* engine : {"SQLite", "error 1", "COMMIT", "SELECT", "malformed"}) {
            EXPECT_EQ(text.find(engine), std::string::npos) << text;
        }
        EXPECT_NE(text.find("Your typing history was not changed."), std::string::npos) << text;
        EXPECT_TRUE(text.find("try again") != std::string::npos || text.find("Try again") != std::string::npos) << text;
    }
}

TEST(ExportFileFormat, ADamagedImageIsToldApartFromAWrongPassphrase) {
    Bytes image = bytesOf(std::string("SQLite format 3") + '\0');
    image.resize(8192, 0x42);
    const Bytes file = validFile(image);
    const std::size_t box = 4 + DatabaseBackupManager::readExportHeaderLength(file);
    auto flipped = [&](std::size_t offset) {
        Bytes copy = file;
        copy[offset] ^= 0x01;
        return copy;
    };
    const std::pair<const char*, Bytes> damaged[] = {
        {"cut in the middle", Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(file.size() / 2))},
        {"cut by one byte", Bytes(file.begin(), file.end() - 1)},
        {"cut after 40 bytes of the image", Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(box + 12 + 40))},
        {"flipped byte of the header's magic", flipped(box + 12 + 3)},
        {"flipped byte deep inside", flipped(box + 12 + 5000)},
        {"flipped tag byte", flipped(file.size() - 1)},
    };
    for (const auto& [name, bytes] : damaged) {
        SCOPED_TRACE(name);
        EXPECT_EQ(backupErrorOf([&] { DatabaseBackupManager::openExportPayload(bytes, kKey); }), BackupError::truncatedFile);
        EXPECT_EQ(backupErrorOf([&] { DatabaseBackupManager::openExportPayload(bytes, SecretBytes(32, 0x5b)); }),
                  BackupError::wrongPassphrase);
    }
    EXPECT_EQ(DatabaseBackupManager::openExportPayload(file, kKey), image);
}

// Streamed in uneven pieces, the file is the one the in-memory writer makes
// (bar the nonce), and opens back into a sealed image byte for byte.
TEST(ExportFileFormat, TheStreamedWriterAndReaderMatchTheInMemoryOnes) {
    Bytes plaintext((3u << 20) + 4321);
    for (std::size_t i = 0; i < plaintext.size(); ++i) plaintext[i] = static_cast<std::uint8_t>(i * 7 + i / 4099);
    const test::TempDir dir;
    const auto header = DatabaseBackupManager::makeExportHeader(kSalt, 1700000000000);
    DatabaseBackupManager::writeExportFile(
        dir / "streamed.tarnwick",
        [&](const DatabaseBackupManager::PlaintextSink& sink) {
            for (std::size_t at = 0, step = 1; at < plaintext.size(); at += step, step = step * 3 + 1) {
                sink(ByteView(plaintext).subspan(at, std::min(step, plaintext.size() - at)));
            }
        },
        kKey, header);
    const std::string text = readFile(dir / "streamed.tarnwick");
    const Bytes file(text.begin(), text.end());
    EXPECT_EQ(fs::status(dir / "streamed.tarnwick").permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(file.size(), validFile(plaintext).size());
    EXPECT_EQ(DatabaseBackupManager::readExportHeader(dir / "streamed.tarnwick"), header);
    EXPECT_EQ(DatabaseBackupManager::openExportPayload(file, kKey), plaintext);

    DatabaseBackupManager::openExportPayload(dir / "streamed.tarnwick", kKey, dir / "image");
    Bytes opened;
    SealedScratchFile(dir / "image", false).readAll([&](ByteView chunk) { opened.insert(opened.end(), chunk.begin(), chunk.end()); });
    EXPECT_EQ(opened, plaintext);
    // On disk the image is sealed: not one 64-byte run of it is there as it is.
    const std::string onDisk = readFile(dir / "image");
    EXPECT_EQ(onDisk.size(), plaintext.size());
    for (std::size_t at = 0; at + 64 <= plaintext.size(); at += 65536) {
        EXPECT_EQ(onDisk.find(std::string(plaintext.begin() + at, plaintext.begin() + at + 64)), std::string::npos);
    }

    // A producer that fails leaves no file.
    EXPECT_THROW(DatabaseBackupManager::writeExportFile(
                     dir / "failed.tarnwick",
                     [](const DatabaseBackupManager::PlaintextSink& sink) {
                         sink(bytesOf("partial"));
                         throw std::runtime_error("the database went away");
                     },
                     kKey, header),
                 std::runtime_error);
    EXPECT_FALSE(fs::exists(dir / "failed.tarnwick"));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);
}

TEST(ExportFileFormat, InformationalHeaderFieldsDoNotStopOpening) {
    const Bytes plaintext = bytesOf("image bytes");
    const Bytes file = validFile(plaintext);
    auto header = headerJson(file);
    header["app_version"] = "9.9";
    header["export_timestamp"] = 1;
    header["argon2_memory_kb"] = 8;
    header["argon2_iterations"] = 1;
    header["extra"] = true;
    EXPECT_EQ(DatabaseBackupManager::openExportPayload(withHeader(file, header.dump()), kKey), plaintext);
}

TEST(ExportFileFormat, PlaintextAboveTheLimitIsRefusedBeforeAnythingIsRead) {
    // The limit is checked on the length alone; the bytes are never touched.
    const std::uint8_t byte = 0;
    const ByteView tooLarge(&byte, DatabaseBackupManager::kPlaintextLimitBytes + 1);
    const auto header = DatabaseBackupManager::makeExportHeader(kSalt, 0);
    EXPECT_EQ(backupErrorOf([&] { DatabaseBackupManager::writeExportFile(tooLarge, kKey, header); }),
              BackupError::payloadTooLarge);
    EXPECT_EQ(backupErrorOf([&] { DatabaseBackupManager::validateImportedDatabase(tooLarge); }),
              BackupError::payloadTooLarge);
}

// Trimming and grapheme counting decide; the key is argon2id of the trimmed text.
TEST(ExportFileFormat, PassphraseKeysTrimAndCountCharacters) {
    const auto key = [](std::string_view passphrase) { return DatabaseBackupManager::deriveBackupKey(passphrase, kSalt); };
    const SecretBytes plain = key("abcdefgh");
    EXPECT_EQ(plain.size(), 32u);
    EXPECT_EQ(key(" \n abcdefgh\t\u2028"), plain);
    EXPECT_NE(key("abcdefgi"), plain);
    // Eight emoji of several code points each are eight characters.
    EXPECT_NO_THROW(key("👍🏽👍🏽👍🏽👍🏽👨‍👩‍👧👨‍👩‍👧🇩🇪🇩🇪"));
    for (const char* tooShort : {"abcdefg", "   abcdefg   ", "\n\nabc def", "👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽", ""}) {
        SCOPED_TRACE(tooShort);
        EXPECT_EQ(backupErrorOf([&] { key(tooShort); }), BackupError::invalidPassphrase);
    }
    EXPECT_EQ(description(BackupError::invalidPassphrase), "Passphrase must be at least 8 characters.");
}

TEST(ExportFileFormat, SaltsAreSixteenBytesOfPaddedBase64) {
    EXPECT_EQ(DatabaseBackupManager::decodeSalt(DatabaseBackupManager::encodeSalt(kSalt)).value(),
              SecretBytes(kSalt.begin(), kSalt.end()));
    const Bytes fifteen(15, 1), seventeen(17, 1);
    for (const std::string& bad : {DatabaseBackupManager::encodeSalt(fifteen), DatabaseBackupManager::encodeSalt(seventeen),
                                  std::string("not base64!"), std::string(""), std::string("ERERERERERERERERERERERE")}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(DatabaseBackupManager::decodeSalt(bad));
    }
}

TEST(ExportFileFormat, OnlyASoundSQLiteImageValidates) {
    test::TempDir dir;
    {
        Connection db((dir / "sound.sqlite").string(), Connection::OpenMode::readWriteCreate);
        db.execute("CREATE TABLE t (x TEXT); INSERT INTO t VALUES ('one'), ('two');");
    }
    const std::string image = readFile(dir / "sound.sqlite");
    const Bytes sound(image.begin(), image.end());
    EXPECT_NO_THROW(DatabaseBackupManager::validateImportedDatabase(sound));

    Bytes damagedPage = sound;
    for (std::size_t i = 4096 + 8; i < damagedPage.size(); ++i) damagedPage[i] = 0xff;
    const Bytes shortImage(sound.begin(), sound.begin() + 99);
    Bytes notSQLite = sound;
    notSQLite[0] = 'X';
    for (const Bytes* bad : std::vector<const Bytes*>{&shortImage, &notSQLite, &damagedPage}) {
        EXPECT_EQ(backupErrorOf([&] { DatabaseBackupManager::validateImportedDatabase(*bad); }),
                  BackupError::invalidSQLite);
    }
}

TEST(ExportFileFormat, ConstantTimeEqualsComparesLengthsAndEveryByte) {
    const Bytes a(32, 1), b(31, 1);
    Bytes c = a;
    c[31] = 2;
    EXPECT_TRUE(DatabaseBackupManager::constantTimeEquals(a, Bytes(32, 1)));
    EXPECT_FALSE(DatabaseBackupManager::constantTimeEquals(a, b));
    EXPECT_FALSE(DatabaseBackupManager::constantTimeEquals(a, c));
}

TEST(ExportFileFormat, ExportNameCarriesTheLocalDate) {
    const auto name = DatabaseBackupManager::exportFileName(std::chrono::system_clock::from_time_t(1'767'614'400));  // noon, 2026-01-05 UTC
    EXPECT_TRUE(name.starts_with("tarnwick-export-")) << name;
    EXPECT_TRUE(name.ends_with(".tarnwick")) << name;
    EXPECT_EQ(name.size(), std::string("tarnwick-export-2026-01-01.tarnwick").size());
}

}  // namespace
}  // namespace tarnwick
