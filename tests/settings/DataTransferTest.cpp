#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "models/db/StorageSpace.hpp"
#include "shared/AtomicFile.hpp"
#include "shared/FaultInjection.hpp"
#include "tests/settings/BackupTestSupport.hpp"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using test::backupErrorOf;
using test::kPassphrase;
using Bytes = std::vector<std::uint8_t>;

class DataTransferTest : public ::testing::Test, public test::BackupFixture {
protected:
    fs::path exported() {
        const fs::path file = dir / "export.tarnwick";
        if (!fs::exists(file)) backups->exportDatabase(kPassphrase, file);
        return file;
    }
    Bytes fileBytes(const fs::path& file) {
        const auto text = readFile(file);
        return Bytes(text.begin(), text.end());
    }
    // Scratch images left beside the database.
    std::vector<std::string> scratchFiles() {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(manager->databasePath().parent_path())) {
            if (entry.path().filename().string().find(".sealed") != std::string::npos) {
                names.push_back(entry.path().filename().string());
            }
        }
        return names;
    }
    fs::path writeCopy(const std::string& name, const Bytes& bytes) {
        writeFileAtomically(dir / name, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        return dir / name;
    }
};

TEST_F(DataTransferTest, AnExportOpensToTheDatabaseImageAndImportsInPlaceOfNewerData) {
    const fs::path file = exported();
    EXPECT_EQ(fs::status(file).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    const Bytes contents = fileBytes(file);
    const auto header = DatabaseBackupManager::readExportHeader(contents);
    const auto key = DatabaseBackupManager::deriveBackupKey(kPassphrase, *DatabaseBackupManager::decodeSalt(header.salt));
    EXPECT_EQ(DatabaseBackupManager::openExportPayload(contents, key), manager->exportPlaintextDatabaseBytes());

    insertWord(*manager, "delta");
    nowMs = 1700000000000;
    backups->importDatabase(file, "  " + std::string(kPassphrase) + "\n");
    EXPECT_EQ(words(*manager), (std::vector<std::string>{"alpha", "beta", "gamma"}));

    // The database as it was before the import, copied aside at rest.
    const std::string stamp = DatabaseBackupManager::fileStamp(nowMs);
    const auto copies = fileNames(safetyFolder());
    EXPECT_TRUE(copies.count(stamp + "-tarnwick.sqlite")) << ::testing::PrintToString(copies);
    // A second import in the same second keeps the first one's copies.
    backups->importDatabase(file, kPassphrase);
    const auto after = fileNames(safetyFolder());
    EXPECT_TRUE(after.count(stamp + "-2-tarnwick.sqlite")) << ::testing::PrintToString(after);
    EXPECT_EQ(after.size(), 2 * copies.size());
}

// Every refusal leaves the words where they were and takes no safety copy.
TEST_F(DataTransferTest, RefusedImportsChangeNothing) {
    const Bytes good = fileBytes(exported());
    insertWord(*manager, "delta");
    const auto before = words(*manager);
    const auto length = DatabaseBackupManager::readExportHeaderLength(good);
    Bytes flipped = good;
    flipped[4 + length + 20] ^= 0x80;
    auto headerWith = [&](const char* key, nlohmann::json value) {
        auto header = nlohmann::json::parse(good.begin() + 4, good.begin() + 4 + length);
        header[key] = value;
        const std::string json = header.dump();
        // Sized at once: growing a four-byte vector draws a false -Warray-bounds from GCC 12.
        Bytes file(4 + json.size());
        for (int i = 0; i < 4; ++i) file[std::size_t(i)] = static_cast<std::uint8_t>(json.size() >> (24 - 8 * i));
        std::copy(json.begin(), json.end(), file.begin() + 4);
        file.insert(file.end(), good.begin() + 4 + length, good.end());
        return file;
    };
    const Bytes fifteenByteSalt(15, 3);
    // The passphrase is checked only after the header: a short one meets the
    // header's own error first.
    struct Case {
        const char* name;
        Bytes file;
        std::string passphrase;
        BackupError expected;
    };
    const std::vector<Case> cases = {
        {"wrong passphrase", good, "not the passphrase", BackupError::wrongPassphrase},
        {"cut inside the header", Bytes(good.begin(), good.begin() + 20), kPassphrase, BackupError::truncatedFile},
        {"flipped ciphertext byte", flipped, kPassphrase, BackupError::truncatedFile},
        {"cut in the middle", Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2)),
         kPassphrase, BackupError::truncatedFile},
        {"cut in the middle, wrong passphrase",
         Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2)), "not the passphrase",
         BackupError::wrongPassphrase},
        {"newer schema, short passphrase",
         headerWith("schema_version", DatabaseBackupManager::currentSchemaVersion() + 1), "short",
         BackupError::newerSchema},
        {"header not JSON, short passphrase", Bytes{0, 0, 0, 2, '{', '{', 1, 2, 3}, "short", BackupError::invalidHeader},
        {"15-byte salt", headerWith("salt", DatabaseBackupManager::encodeSalt(fifteenByteSalt)), kPassphrase,
         BackupError::invalidSalt},
        {"salt not base64", headerWith("salt", "***"), kPassphrase, BackupError::invalidSalt},
        {"short passphrase", good, "seven77", BackupError::invalidPassphrase},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = writeCopy("case.tarnwick", c.file);
        EXPECT_EQ(backupErrorOf([&] { backups->importDatabase(path, c.passphrase); }), c.expected);
        EXPECT_EQ(words(*manager), before);
    }
    EXPECT_EQ(description(BackupError::newerSchema),
              "This export is from a newer version of Tarnwick. Update the app first.");
    EXPECT_FALSE(fs::exists(safetyFolder()));
    EXPECT_EQ(scratchFiles(), std::vector<std::string>{});
}

// Files that are no export at all are told apart from an export cut short:
// other formats, the program's own database, a device; each changes nothing.
TEST_F(DataTransferTest, FilesThatAreNoExportAreCalledSoAndACutExportIncomplete) {
    const Bytes good = fileBytes(exported());
    const auto before = words(*manager);
    const auto bytesOf = [](std::string_view text, std::size_t size) {
        Bytes bytes(text.begin(), text.end());
        bytes.resize(std::max(size, bytes.size()), 0);
        return bytes;
    };
    const fs::path zero = dir / "zero.tarnwick";
    fs::create_symlink("/dev/zero", zero);
    const fs::path pipe = dir / "pipe.tarnwick";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    struct Case {
        const char* name;
        fs::path file;
        BackupError expected;
    };
    const std::vector<Case> cases = {
        {"a PNG picture", writeCopy("picture.png", bytesOf("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 600)),
         BackupError::unsupportedFormat},
        {"a ZIP archive", writeCopy("archive.zip", bytesOf("PK\x03\x04\x14\0\0\0\x08\0", 600)),
         BackupError::unsupportedFormat},
        {"a plain SQLite database", writeCopy("plain.sqlite", bytesOf(std::string_view("SQLite format 3\0", 16), 8192)),
         BackupError::unsupportedFormat},
        {"the program's own database file", manager->databasePath(), BackupError::unsupportedFormat},
        {"a link to /dev/zero", zero, BackupError::unsupportedFormat},
        {"a named pipe", pipe, BackupError::unsupportedFormat},
        {"an export cut after 12 bytes", writeCopy("cut.tarnwick", Bytes(good.begin(), good.begin() + 12)),
         BackupError::truncatedFile},
        {"an export cut after 5 bytes", writeCopy("cut5.tarnwick", Bytes(good.begin(), good.begin() + 5)),
         BackupError::truncatedFile},
        {"an export cut in half", writeCopy("half.tarnwick", Bytes(good.begin(), good.begin() + good.size() / 2)),
         BackupError::truncatedFile},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(backupErrorOf([&] { backups->importDatabase(c.file, kPassphrase); }), c.expected);
        EXPECT_EQ(words(*manager), before);
    }
    EXPECT_EQ(description(BackupError::unsupportedFormat), "This is not a valid Tarnwick export file.");
    // A folder is still named as one.
    try {
        backups->importDatabase(dir.path(), kPassphrase);
        ADD_FAILURE() << "a folder was imported";
    } catch (const std::system_error& error) {
        EXPECT_EQ(error.code(), std::errc::is_a_directory);
    }
    EXPECT_EQ(scratchFiles(), std::vector<std::string>{});
}

// A reset or another computer leaves the export's installation behind: it
// imports all the same and becomes this installation's own.
TEST_F(DataTransferTest, AnExportOfAnotherInstallationImportsAsThisOnesOwn) {
    test::BackupFixture other;
    insertWord(*other.manager, "theirs");
    const fs::path file = dir / "theirs.tarnwick";
    other.backups->exportDatabase(kPassphrase, file);

    backups->importDatabase(file, kPassphrase);
    const std::vector<std::string> theirs{"alpha", "beta", "gamma", "theirs"};
    EXPECT_EQ(words(*manager), theirs);
    manager->shutdown();
    manager->openDatabase(true);  // the identity it was given verifies
    EXPECT_EQ(words(*manager), theirs);
}

// A database of several cipher chunks streams out and back in whole, and the
// scratch images it passed through are gone.
TEST_F(DataTransferTest, AManyChunkDatabaseRoundTripsThroughTheStream) {
    manager->requireWriter()->write([](Connection& db) {
        for (int i = 0; i < 40000; ++i) {
            db.run("INSERT INTO word_events (word) VALUES (?)", "streamed" + std::to_string(i) + std::string(40, 'q'));
        }
    });
    const auto before = words(*manager);
    const fs::path file = exported();
    EXPECT_GT(fs::file_size(file), 3u << 20);
    EXPECT_EQ(scratchFiles(), std::vector<std::string>{});
    // No row reaches the export file in the clear.
    EXPECT_EQ(readFile(file).find("streamed123"), std::string::npos);

    insertWord(*manager, "after the export");
    backups->importDatabase(file, kPassphrase);
    EXPECT_EQ(words(*manager), before);
    EXPECT_EQ(manager->requireReader()->read([](Connection& db) {
        return db.fetchOne<std::string>("PRAGMA integrity_check").value_or("");
    }), "ok");
    EXPECT_EQ(scratchFiles(), std::vector<std::string>{});
}

TEST_F(DataTransferTest, ImportRefusesOversizedMissingAndFolderSourcesBeforeReading) {
    const fs::path huge = dir / "huge.tarnwick";
    {
        std::ofstream create(huge);
    }
    fs::resize_file(huge, DatabaseBackupManager::kFileLimitBytes + 1);  // sparse: nothing is written
    EXPECT_EQ(backupErrorOf([&] { backups->importDatabase(huge, kPassphrase); }), BackupError::fileTooLarge);
    EXPECT_THROW(backups->importDatabase(dir / "missing.tarnwick", kPassphrase), fs::filesystem_error);
    EXPECT_THROW(backups->importDatabase(dir.path(), kPassphrase), std::system_error);
    EXPECT_EQ(words(*manager), (std::vector<std::string>{"alpha", "beta", "gamma"}));
}

TEST_F(DataTransferTest, AnImageThatIsNoSoundDatabaseIsRefusedBeforeTheSwap) {
    const Bytes salt(16, 9);
    const auto key = DatabaseBackupManager::deriveBackupKey(kPassphrase, salt);
    const auto header = DatabaseBackupManager::makeExportHeader(salt, nowMs);
    Bytes notSQLite(4096, 'x');
    const fs::path path = writeCopy("bad.tarnwick", DatabaseBackupManager::writeExportFile(notSQLite, key, header));
    EXPECT_EQ(backupErrorOf([&] { backups->importDatabase(path, kPassphrase); }), BackupError::invalidSQLite);
    EXPECT_EQ(description(BackupError::invalidSQLite), "Imported database is corrupted.");
    EXPECT_FALSE(fs::exists(safetyFolder()));
    EXPECT_EQ(words(*manager).size(), 3u);
    EXPECT_EQ(scratchFiles(), std::vector<std::string>{});
}

// A sound file whose image disagrees with itself only past what a quick
// check reads (an index that missed a change) is refused.
TEST_F(DataTransferTest, AnImageWhoseIndexDisagreesWithItsTableIsRefused) {
    const Bytes sound = manager->exportPlaintextDatabaseBytes();
    const fs::path copy = writeCopy("inconsistent.sqlite", sound);
    std::string index;
    std::int64_t root = 0;
    std::string sql;
    std::string column;
    {
        // The index is hidden from the schema while a row changes.
        Connection db(copy.string(), Connection::OpenMode::readWrite);
        index = db.fetchOne<std::string>("SELECT name FROM sqlite_master WHERE type = 'index' AND "
                                         "tbl_name = 'word_events' AND sql IS NOT NULL")
                    .value_or("");
        ASSERT_FALSE(index.empty());
        root = *db.fetchOne<std::int64_t>("SELECT rootpage FROM sqlite_master WHERE name = ?", index);
        sql = *db.fetchOne<std::string>("SELECT sql FROM sqlite_master WHERE name = ?", index);
        column = *db.fetchOne<std::string>("SELECT name FROM pragma_index_info(?)", index);
        db.execute("PRAGMA writable_schema = ON");
        db.run("DELETE FROM sqlite_master WHERE name = ?", index);
    }
    {
        Connection db(copy.string(), Connection::OpenMode::readWrite);
        const std::string quoted = "\"" + column + "\"";
        db.execute("UPDATE word_events SET " + quoted + " = coalesce(" + quoted + ", '') || 'x' WHERE word = 'beta'");
        db.execute("PRAGMA writable_schema = ON");
        db.run("INSERT INTO sqlite_master VALUES ('index', ?, 'word_events', ?, ?)", index, root, sql);
    }
    {
        Connection check(copy.string(), Connection::OpenMode::readOnly);
        ASSERT_EQ(check.fetchOne<std::string>("PRAGMA quick_check"), "ok");
        ASSERT_NE(check.fetchOne<std::string>("PRAGMA integrity_check"), "ok");
    }
    const Bytes salt(16, 9);
    const auto key = DatabaseBackupManager::deriveBackupKey(kPassphrase, salt);
    const auto header = DatabaseBackupManager::makeExportHeader(salt, nowMs);
    const fs::path path =
        writeCopy("inconsistent.tarnwick", DatabaseBackupManager::writeExportFile(fileBytes(copy), key, header));
    EXPECT_EQ(backupErrorOf([&] { backups->importDatabase(path, kPassphrase); }), BackupError::invalidSQLite);
    EXPECT_FALSE(fs::exists(safetyFolder()));
    EXPECT_EQ(words(*manager), (std::vector<std::string>{"alpha", "beta", "gamma"}));
    EXPECT_EQ(scratchFiles(), std::vector<std::string>{});
}

TEST_F(DataTransferTest, AShortExportPassphraseWritesNoFile) {
    const fs::path file = dir / "short.tarnwick";
    EXPECT_EQ(backupErrorOf([&] { backups->exportDatabase("seven77", file); }), BackupError::invalidPassphrase);
    EXPECT_FALSE(fs::exists(file));
}

// A launch after a process killed in the middle of an export or a backup
// removes the half-written files: the export's, wherever its note says it
// was going, and the backups folder's; nothing else.
TEST_F(DataTransferTest, HalfWrittenExportsAndBackupsOfAKilledProcessAreRemovedAtTheNextLaunch) {
    const fs::path data = manager->databasePath().parent_path();
    const fs::path destinations = dir / "exports";
    fs::create_directories(destinations);
    fs::create_directories(backupsFolder());
    const auto write = [](const fs::path& path, const std::string& text = "half") { std::ofstream(path) << text; };
    const auto note = [&](const char* digits, const fs::path& destination, const fs::path& temporary) {
        const fs::path path = data / (std::string("export-destination-") + digits + ".note");
        write(path, destination.string() + "\n" + temporary.string() + "\n");
        return path;
    };
    const fs::path halfExport = destinations / ".mine.tarnwick.a1B2c3";
    const fs::path notOurs = destinations / "mine.tarnwick";  // a name the writer never gives
    const fs::path elsewhere = dir / ".mine.tarnwick.a1B2c3";   // not in the destination's folder
    for (const auto& path : {halfExport, notOurs, elsewhere}) write(path);
    const std::vector<fs::path> notes = {note("0123456789abcdef", destinations / "mine.tarnwick", halfExport),
                                         note("1123456789abcdef", destinations / "mine.tarnwick", notOurs),
                                         note("2123456789abcdef", destinations / "mine.tarnwick", elsewhere),
                                         note("3123456789abcdef", destinations / "mine.tarnwick", "")};
    const fs::path halfBackup = backupsFolder() / ".tarnwick-backup-2024-05-01-101500.tarnwick.Zx81Qa";
    const fs::path halfConfig = backupsFolder() / ".config.json.Zx81Qb";
    const fs::path aBackup = backupsFolder() / "tarnwick-backup-2024-05-01-101500.tarnwick";
    const fs::path otherHidden = backupsFolder() / ".keep.Zx81Qa";
    for (const auto& path : {halfBackup, halfConfig, aBackup, otherHidden}) write(path);

    // While the database is open nothing goes: a transfer may be running.
    backups->drain();
    EXPECT_TRUE(backups->removeLeftoverScratchFiles().empty());
    EXPECT_TRUE(fs::exists(halfExport));
    manager->shutdown();

    const auto removed = backups->removeLeftoverScratchFiles();
    EXPECT_EQ(std::set<fs::path>(removed.begin(), removed.end()).size(), 3 + notes.size());
    for (const auto& path : {halfExport, halfBackup, halfConfig}) EXPECT_FALSE(fs::exists(path)) << path;
    for (const auto& path : notes) EXPECT_FALSE(fs::exists(path)) << path;
    for (const auto& path : {notOurs, elsewhere, aBackup, otherHidden}) EXPECT_TRUE(fs::exists(path)) << path;
    manager->openDatabase(true);
}

// An export that finishes, or fails, leaves no note and no half-written file.
TEST_F(DataTransferTest, AnExportLeavesNoNoteBehind) {
    exported();
    const auto notes = [&] {
        std::vector<std::string> found;
        for (const auto& name : fileNames(manager->databasePath().parent_path())) {
            if (name.starts_with("export-destination-")) found.push_back(name);
        }
        return found;
    };
    EXPECT_EQ(notes(), std::vector<std::string>{});
    EXPECT_THROW(backups->exportDatabase(kPassphrase, dir / "no-such-folder" / "x.tarnwick"), std::exception);
    EXPECT_EQ(notes(), std::vector<std::string>{});
    EXPECT_EQ(scratchFiles(), std::vector<std::string>{});
}


// An export over an earlier one that the disk fails at any step, of the
// scratch image or of the file itself: a full disk is told by the folder that
// is full, the earlier export stays whole under its name, nothing
// half-written is left beside it or the database, and the next export, with
// room again, replaces it.
TEST_F(DataTransferTest, AnExportTheDiskFailsKeepsTheEarlierExportAndLeavesNoHalfFile) {
    enum class Told { databaseFolderFull, destinationFull, otherFailure };
    struct Case {
        FileOperation operation;
        FileFault fault;
        const char* pathPart;
        Told told;
    };
    const Case cases[] = {
        {FileOperation::write, FileFault::noSpace, ".sealed", Told::databaseFolderFull},  // the scratch image
        {FileOperation::read, FileFault::ioError, ".sealed", Told::otherFailure},         // reading it back
        {FileOperation::write, FileFault::noSpace, "export.tarnwick", Told::destinationFull},
        {FileOperation::write, FileFault::shortWrite, "export.tarnwick", Told::destinationFull},
        {FileOperation::sync, FileFault::ioError, "export.tarnwick", Told::otherFailure},
        {FileOperation::rename, FileFault::noSpace, "export.tarnwick", Told::destinationFull},
    };
    const fs::path file = exported();
    const Bytes earlier = fileBytes(file);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.pathPart) + " " + std::to_string(static_cast<int>(c.operation)));
        FaultInjection::failNext(c.operation, c.fault, FaultInjection::kUntilDisarmed, c.pathPart);
        // A disk full under the database is full to its free-space check too:
        // SQLite's export names the error only in its text.
        if (c.told == Told::databaseFolderFull) {
            FaultInjection::failNext(FileOperation::freeSpace, FileFault::noSpace, FaultInjection::kUntilDisarmed,
                                     manager->databasePath().parent_path().string());
        }
        std::optional<Told> told;
        try {
            backups->exportDatabase(kPassphrase, file);
        } catch (const OutOfSpaceError& error) {
            told = error.folder() == manager->databasePath().parent_path() ? Told::databaseFolderFull
                   : error.folder() == file.parent_path()                  ? Told::destinationFull
                                                                           : Told::otherFailure;
            EXPECT_NE(std::string(error.what()).find("Your typing history is unchanged."), std::string::npos);
        } catch (const std::exception&) {
            told = Told::otherFailure;
        }
        FaultInjection::disarm();
        EXPECT_EQ(told, c.told);
        EXPECT_EQ(fileBytes(file), earlier);
        for (const auto& name : fileNames(file.parent_path()))
            EXPECT_FALSE(isAtomicWriteTemporary(name, "export.tarnwick")) << name;
        EXPECT_EQ(scratchFiles(), std::vector<std::string>{});
    }
    insertWord(*manager, "delta");
    backups->exportDatabase(kPassphrase, file);
    EXPECT_NE(fileBytes(file), earlier);
    backups->importDatabase(file, kPassphrase);
    EXPECT_EQ(words(*manager), (std::vector<std::string>{"alpha", "beta", "gamma", "delta"}));
}

}  // namespace
}  // namespace tarnwick
