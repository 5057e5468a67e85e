#include <gtest/gtest.h>
#include <sqlite3.h>

#include "models/DatabaseOpenSteps.hpp"
#include "models/UnclassifiedWordsIndex.hpp"
#include "models/db/SealedScratchFile.hpp"
#include "shared/AtomicFile.hpp"
#include "tests/support/ManagerTestSupport.hpp"

using namespace tarnwick;
using namespace tarnwick::test;
namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

std::string errorMessage(const std::function<void()>& action) {
    try {
        action();
    } catch (const DatabaseError& error) {
        return error.message();
    }
    return "(no error)";
}

class PlaintextTransferTest : public ::testing::Test, public ManagerFixture {
protected:
    void SetUp() override {
        manager_ = openManager();
        manager_->requireWriter()->write([](Connection& db) {
            db.execute(
                "INSERT INTO word_events (word, typed_at_ms) VALUES ('alpha', 1), ('beta', 2);"
                "INSERT INTO daily_stats VALUES ('2026-01-01', 2);"
                "INSERT INTO excluded_apps VALUES ('com.example.vault', 'Vault', 5);"
                "INSERT INTO data_repairs (status) VALUES ('requires_review');");
        });
    }
    void TearDown() override { manager_->shutdown(); }

    // Every row of every table we create, as text.
    std::vector<std::string> contents(DatabaseManager& manager) {
        return manager.requireReader()->read([](Connection& db) {
            std::vector<std::string> rows;
            for (const char* table : {"word_events", "daily_stats", "excluded_apps", "data_repairs",
                                      "schema_migrations", "local_install_identity"}) {
                auto statement = db.prepare(std::string("SELECT * FROM ") + table + " ORDER BY 1");
                while (statement.step()) {
                    std::string row = table;
                    for (int i = 0; i < statement.columnCount(); ++i) row += "|" + statement.columnText(i);
                    rows.push_back(row);
                }
            }
            return rows;
        });
    }

    // An exported image changed through a plain connection.
    Bytes editedImage(const Bytes& image, const std::string& sql) {
        const auto file = dir / "edit.sqlite";
        fs::remove(file);
        writeFileAtomically(file, std::string(image.begin(), image.end()));
        {
            Connection db(file.string(), Connection::OpenMode::readWrite);
            db.execute(sql);
            db.close();
        }
        const std::string edited = readFile(file);
        return Bytes(edited.begin(), edited.end());
    }

    std::string expectRefusedAndUntouched(const Bytes& bytes, const std::string& expectedMessagePart) {
        const auto before = contents(*manager_);
        const auto message = errorMessage([&] { manager_->importDatabaseBytes(bytes); });
        EXPECT_NE(message.find(expectedMessagePart), std::string::npos) << message;
        EXPECT_EQ(message.find("SQLite"), std::string::npos) << message;  // no engine prefix, code or statement
        EXPECT_EQ(manager_->lifecycleState(), DatabaseManager::LifecycleState::running);
        EXPECT_EQ(contents(*manager_), before);
        EXPECT_FALSE(fs::exists(withSuffix(".pre-import")));
        return message;
    }

    std::shared_ptr<DatabaseManager> manager_;
};

TEST_F(PlaintextTransferTest, ExportThenImportRoundTripsEveryTable) {
    const auto before = contents(*manager_);
    const Bytes image = manager_->exportPlaintextDatabaseBytes();  // the last inserts are still in the WAL
    ASSERT_GE(image.size(), 16u);
    EXPECT_EQ(std::string(image.begin(), image.begin() + 15), "SQLite format 3");

    manager_->requireWriter()->write([](Connection& db) {
        db.execute("DELETE FROM word_events; DELETE FROM daily_stats; INSERT INTO word_events (word) VALUES ('later')");
    });
    manager_->importDatabaseBytes(image);
    EXPECT_EQ(manager_->lifecycleState(), DatabaseManager::LifecycleState::running);
    EXPECT_EQ(contents(*manager_), before);
    EXPECT_EQ(manager_->requireReader()->read([](Connection& db) {
        return db.fetchColumn<std::string>("SELECT word FROM word_search WHERE word_search MATCH 'beta'");
    }),
              std::vector<std::string>{"beta"});
    for (const char* suffix : {".importing", ".pre-import", ".pre-import-wal", ".importing-wal"}) {
        EXPECT_FALSE(fs::exists(withSuffix(suffix))) << suffix;
    }
    // Imported and encrypted again: no plaintext on disk.
    manager_->shutdown();
    EXPECT_FALSE(database_open::isPlaintextDatabaseFile(databasePath()));
    EXPECT_FALSE(fileContains(databasePath(), "com.example.vault"));
    manager_->openDatabase(true);
}

// The hook sees the files at rest with the pool closed; when it fails, the
// current database opens again with nothing swapped.
TEST_F(PlaintextTransferTest, TheStepBeforeTheSwapSeesTheClosedFilesAndItsFailureKeepsTheDatabase) {
    const auto before = contents(*manager_);
    const Bytes image = manager_->exportPlaintextDatabaseBytes();
    manager_->requireWriter()->write([](Connection& db) { db.execute("INSERT INTO word_events (word) VALUES ('later')"); });
    const auto current = contents(*manager_);
    std::vector<DatabaseManager::LifecycleState> seen;
    auto closedCopy = [&](const fs::path& path) {
        seen.push_back(manager_->lifecycleState());
        EXPECT_EQ(path, databasePath());
        throw std::runtime_error("copy failed");
    };
    EXPECT_THROW(manager_->importDatabaseBytes(image, closedCopy), std::runtime_error);
    EXPECT_EQ(seen, std::vector<DatabaseManager::LifecycleState>{DatabaseManager::LifecycleState::closed});
    EXPECT_EQ(manager_->lifecycleState(), DatabaseManager::LifecycleState::running);
    EXPECT_EQ(contents(*manager_), current);
    EXPECT_FALSE(fs::exists(withSuffix(".importing")));

    manager_->importDatabaseBytes(image, [&](const fs::path&) { seen.push_back(manager_->lifecycleState()); });
    EXPECT_EQ(contents(*manager_), before);
    EXPECT_EQ(seen.size(), 2u);
}

TEST_F(PlaintextTransferTest, BadFilesAreRefusedAndNothingIsLost) {
    const Bytes image = manager_->exportPlaintextDatabaseBytes();
    const Bytes truncated(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(image.size() / 2));
    Bytes foreign;
    {
        const auto file = dir / "foreign.sqlite";
        Connection db(file.string(), Connection::OpenMode::readWriteCreate);
        db.execute("CREATE TABLE invoices (id INTEGER PRIMARY KEY, total REAL); INSERT INTO invoices VALUES (1, 9.5)");
        db.close();
        const auto text = readFile(file);
        foreign.assign(text.begin(), text.end());
    }
    struct Case {
        const char* name;
        Bytes bytes;
        const char* message;
    };
    const Case cases[] = {
        {"empty", {}, "not a Tarnwick database"},
        {"not SQLite", Bytes(8192, 0x42), "not a readable Tarnwick database"},
        {"truncated", truncated, "The imported"},
        {"foreign", foreign, "not a Tarnwick database"},
        {"newer schema",
         editedImage(image,
                     "INSERT INTO schema_migrations VALUES ('v99_from_the_future');"
                     "CREATE TABLE future_things (v INTEGER)"),
         "newer version of Tarnwick"},
        {"hostile trigger",
         editedImage(image, "CREATE TRIGGER sneaky AFTER INSERT ON word_events BEGIN DELETE FROM daily_stats; END"),
         "contains a trigger that Tarnwick does not create (sneaky)"},
        {"hostile view", editedImage(image, "CREATE VIEW extra AS SELECT 1"), "contains a view"},
        {"foreign index", editedImage(image, "CREATE INDEX idx_extra ON word_events(word)"),
         "contains an index that Tarnwick does not create (idx_extra)"},
        {"missing table", editedImage(image, "DROP TABLE data_repairs"), "missing parts of its schema"},
        {"history out of order", editedImage(image, "DELETE FROM schema_migrations WHERE identifier = 'v1_words'"),
         "schema history"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto message = expectRefusedAndUntouched(c.bytes, c.message);
        EXPECT_NE(message.find("Choose an export that this version of Tarnwick made."), std::string::npos) << message;
    }
}

// The classification sweep builds its index outside the migrations: an
// export of a database that has it (and its statistics) imports like one
// without it, where the words carry the columns it is made on.
TEST(PlaintextTransferSweepIndex, AnImageHoldingTheSweepsIndexImports) {
    ManagerFixture fixture;
    auto dependencies = fixture.dependencies();
    dependencies.registerMigrations = [](DatabaseMigrator& migrator) {
        registerTestMigrations(migrator);
        migrator.registerMigration("v4_classification_columns", [](Connection& db) {
            db.execute(
                "ALTER TABLE word_events ADD COLUMN timestamp INTEGER;"
                "ALTER TABLE word_events ADD COLUMN event_source TEXT;"
                "ALTER TABLE word_events ADD COLUMN was_corrected INTEGER;"
                "ALTER TABLE word_events ADD COLUMN classified_at_ms INTEGER;"
                "ALTER TABLE word_events ADD COLUMN classification_quarantined_at_ms INTEGER");
        });
    };
    auto manager = DatabaseManager::create(dependencies);
    manager->openDatabase(true);
    fixture.insertWord(*manager, "mine");
    manager->requireWriter()->write([](Connection& db) {
        db.execute("UPDATE word_events SET timestamp = 1, event_source = 'passive', was_corrected = 1");
        db.execute(unclassified_words_index::kCreate);
        db.execute(std::string("ANALYZE ") + unclassified_words_index::kName);
    });
    const Bytes image = manager->exportPlaintextDatabaseBytes();
    manager->importDatabaseBytes(image);
    EXPECT_EQ(manager->requireReader()->read(
                  [](Connection& db) { return db.fetchColumn<std::string>("SELECT word FROM word_events"); }),
              std::vector<std::string>{"mine"});
    manager->shutdown();
}

TEST_F(PlaintextTransferTest, OversizedPayloadIsRefusedBeforeAnyWork) {
    const Bytes huge(268435457, 0);
    expectRefusedAndUntouched(huge,
                              "Import payload too large for in-memory processing (268435457 bytes, limit 268435456).");
}

TEST_F(PlaintextTransferTest, AnImageOfAnotherInstallationIsRefusedAtReopenAndThePreviousDatabaseRestored) {
    ManagerFixture other;
    auto otherManager = other.openManager();
    other.insertWord(*otherManager, "theirs");
    const Bytes theirs = otherManager->exportPlaintextDatabaseBytes();
    otherManager->shutdown();

    const auto before = contents(*manager_);
    EXPECT_EQ(errorMessage([&] { manager_->importDatabaseBytes(theirs); }),
              "Imported database could not be reopened securely. The previous database was restored.");
    EXPECT_EQ(manager_->lifecycleState(), DatabaseManager::LifecycleState::running);
    EXPECT_EQ(contents(*manager_), before);
    const auto lines = AppLog::recentLines(50);
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        return line.find("import_reopen_failed_restoring_pre_import_database") != std::string::npos;
    }));
    EXPECT_FALSE(fs::exists(withSuffix(".pre-import")));
}

TEST_F(PlaintextTransferTest, AnImageWithoutIdentityIsSeededWithANewOne) {
    const Bytes image = editedImage(manager_->exportPlaintextDatabaseBytes(), "DELETE FROM local_install_identity");
    const auto oldSidecar = readFile(databasePath().parent_path() / "install_identity.json");
    manager_->importDatabaseBytes(image);
    EXPECT_NE(readFile(databasePath().parent_path() / "install_identity.json"), oldSidecar);
    EXPECT_EQ(words(*manager_), (std::vector<std::string>{"alpha", "beta"}));
    manager_->shutdown();
    manager_->openDatabase(true);  // the new identity verifies
}

TEST(PlaintextTransferRestore, APreviousDatabaseGetsItsOwnIdentityBackAfterARefusedImportSeededAnother) {
    // A later migration that refuses the imported data, after the open has
    // already seeded a new identity for it and before it quarantines it.
    ManagerFixture fixture;
    auto dependencies = fixture.dependencies();
    dependencies.registerMigrations = [](DatabaseMigrator& migrator) {
        registerTestMigrations(migrator);
        migrator.registerMigration("v4_check_words", [](Connection& db) {
            if (db.fetchOne<std::int64_t>("SELECT COUNT(*) FROM word_events WHERE word = 'poison'").value_or(0) > 0) {
                throw std::runtime_error("word_events holds a word it must not");
            }
        });
    };
    auto manager = DatabaseManager::create(dependencies);
    manager->openDatabase(true);
    fixture.insertWord(*manager, "mine");
    const auto sidecar = readFile(fixture.dir / "data" / "install_identity.json");

    Bytes image = manager->exportPlaintextDatabaseBytes();
    {
        const auto file = fixture.dir / "edit.sqlite";
        writeFileAtomically(file, std::string(image.begin(), image.end()));
        Connection db(file.string(), Connection::OpenMode::readWrite);
        db.execute(
            "DELETE FROM local_install_identity; INSERT INTO word_events (word) VALUES ('poison');"
            "DELETE FROM schema_migrations WHERE identifier = 'v4_check_words'");
        db.close();
        const auto text = readFile(file);
        image.assign(text.begin(), text.end());
    }
    EXPECT_EQ(errorMessage([&] { manager->importDatabaseBytes(image); }),
              "Imported database could not be reopened securely. The previous database was restored.");
    EXPECT_EQ(manager->lifecycleState(), DatabaseManager::LifecycleState::running);
    EXPECT_EQ(fixture.words(*manager), std::vector<std::string>{"mine"});
    EXPECT_EQ(readFile(fixture.dir / "data" / "install_identity.json"), sidecar);
    EXPECT_FALSE(fs::exists(fixture.dir / "data" / "cwe_quarantine.json"));
    manager->shutdown();
    manager->openDatabase(true);
    manager->shutdown();
}

TEST_F(PlaintextTransferTest, NeitherRunsWhileTheDatabaseIsClosed) {
    const Bytes image = manager_->exportPlaintextDatabaseBytes();
    manager_->shutdown();
    EXPECT_EQ(errorMessage([&] { manager_->exportPlaintextDatabaseBytes(); }), "Database not open");
    EXPECT_EQ(errorMessage([&] { manager_->importDatabaseBytes(image); }), "Database not open");
    manager_->openDatabase(true);
}

// A database written through the sealed VFS in small pages, changed in place
// and read back: SQLite sees a sound database, the disk holds none of it.
TEST(SealedScratchFile, SQLiteReadsBackWhatItWroteAndTheDiskHoldsNoneOfIt) {
    TempDir dir;
    const fs::path path = dir / "scratch.sealed";
    {
        Connection db(SealedScratchFile::uri(path, false), Connection::OpenMode::readWriteCreate);
        db.execute("PRAGMA page_size = 1024");
        db.execute("PRAGMA journal_mode = OFF");
        db.execute("CREATE TABLE t (id INTEGER PRIMARY KEY, text TEXT)");
        db.execute("BEGIN");
        for (int i = 0; i < 3000; ++i) db.run("INSERT INTO t (text) VALUES (?)", "plain row " + std::to_string(i));
        db.execute("COMMIT");
        db.execute("UPDATE t SET text = 'changed in place' WHERE id % 7 = 0");
        db.execute("DELETE FROM t WHERE id % 11 = 0");
    }
    const std::string onDisk = readFile(path);
    EXPECT_EQ(onDisk.find("SQLite format 3"), std::string::npos);
    EXPECT_EQ(onDisk.find("plain row"), std::string::npos);
    EXPECT_EQ(onDisk.find("changed in place"), std::string::npos);

    Connection image(SealedScratchFile::uri(path, true), Connection::OpenMode::readOnly);
    EXPECT_EQ(image.fetchOne<std::string>("PRAGMA integrity_check"), "ok");
    EXPECT_EQ(image.fetchOne<std::int64_t>("SELECT COUNT(*) FROM t"), 3000 - 3000 / 11);
    EXPECT_EQ(image.fetchOne<std::int64_t>("SELECT COUNT(*) FROM t WHERE text = 'changed in place'"),
              3000 / 7 - 3000 / 77);

    // Streamed out in order, the file is the SQLite image.
    std::string streamed;
    SealedScratchFile(path, false).readAll(
        [&](std::span<const std::uint8_t> chunk) { streamed.append(chunk.begin(), chunk.end()); }, 4000);
    EXPECT_EQ(streamed.size(), onDisk.size());
    EXPECT_EQ(streamed.rfind("SQLite format 3", 0), 0u);

    // Appends of any length read back whole.
    SealedScratchFile appended(dir / "appended.sealed", true);
    std::string expected;
    for (int i = 1; i < 40; ++i) {
        const std::string piece(static_cast<std::size_t>(i * 37), static_cast<char>('a' + i % 26));
        appended.append(std::span(reinterpret_cast<const std::uint8_t*>(piece.data()), piece.size()));
        expected += piece;
    }
    std::string back;
    appended.readAll([&](std::span<const std::uint8_t> chunk) { back.append(chunk.begin(), chunk.end()); }, 333);
    EXPECT_EQ(back, expected);
}

// A view shows its connection that connection's own uncommitted edits, and
// others the file; a commit that would write the file fails, and so does a
// view of a file that is not there.
TEST(SealedScratchFile, AViewKeepsItsEditsToItselfAndNeverWritesTheFile) {
    TempDir dir;
    const fs::path path = dir / "scratch.sealed";
    {
        Connection db(SealedScratchFile::uri(path, false), Connection::OpenMode::readWriteCreate);
        db.execute("PRAGMA journal_mode = OFF");
        db.execute("CREATE TABLE t (id INTEGER PRIMARY KEY, text TEXT); INSERT INTO t (text) VALUES ('kept');");
    }
    const std::string before = readFile(path);

    Connection view(SealedScratchFile::viewUri(path), Connection::OpenMode::readWrite);
    view.execute("PRAGMA journal_mode = MEMORY");
    view.execute("PRAGMA cache_spill = OFF");
    view.execute("BEGIN");
    view.execute("UPDATE t SET text = 'edited'");
    Connection other(SealedScratchFile::uri(path, true), Connection::OpenMode::readOnly);
    EXPECT_EQ(view.fetchOne<std::string>("SELECT text FROM t"), "edited");
    EXPECT_EQ(other.fetchOne<std::string>("SELECT text FROM t"), "kept");
    EXPECT_THROW(view.execute("COMMIT"), DatabaseError);
    if (!view.isAutocommit()) view.execute("ROLLBACK");
    EXPECT_EQ(view.fetchOne<std::string>("SELECT text FROM t"), "kept");
    EXPECT_TRUE(readFile(path) == before);
    EXPECT_FALSE(fs::exists(path.string() + "-journal"));

    EXPECT_THROW(Connection(SealedScratchFile::viewUri(dir / "missing.sealed"), Connection::OpenMode::readWrite)
                     .execute("SELECT * FROM sqlite_master"),
                 DatabaseError);
    EXPECT_FALSE(fs::exists(dir / "missing.sealed"));
}

}  // namespace
