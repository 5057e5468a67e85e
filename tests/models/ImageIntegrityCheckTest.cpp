#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "models/db/Connection.hpp"
#include "models/db/DatabaseError.hpp"
#include "models/db/ImageIntegrityCheck.hpp"
#include "models/db/SealedScratchFile.hpp"
#include "shared/AtomicFile.hpp"
#include "tests/support/LogRingMark.hpp"
#include "tests/support/TempHome.hpp"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

// A small database shaped like the one the check is built for: a table of
// many indexes (plain, descending, on an expression, partial, unique), a
// table of one index, one without rowid, one with a unique constraint.
void buildImage(const fs::path& path) {
    Connection db(path.string(), Connection::OpenMode::readWriteCreate);
    db.execute(R"sql(
        CREATE TABLE events (id INTEGER PRIMARY KEY, word TEXT NOT NULL, source TEXT, ts INTEGER,
                             attempt TEXT, kind TEXT);
        CREATE INDEX events_ts ON events(ts);
        CREATE INDEX events_source_ts ON events(source, ts DESC);
        CREATE INDEX events_key ON events(LOWER(REPLACE(word, '''', '')), ts) WHERE source IS NOT NULL;
        CREATE UNIQUE INDEX events_attempt ON events(attempt) WHERE kind = 'passive' AND attempt IS NOT NULL;
        CREATE TABLE bursts (id INTEGER PRIMARY KEY, day TEXT, wpm REAL);
        CREATE INDEX bursts_day ON bursts(day);
        CREATE TABLE totals (source TEXT, day TEXT, words INTEGER, PRIMARY KEY (source, day)) WITHOUT ROWID;
        CREATE TABLE settings (key TEXT UNIQUE, value TEXT);
        BEGIN;
    )sql");
    const char* words[] = {"the", "Quick", "don't", "brown", "fox", "it's", "lazy"};
    for (int i = 0; i < 3000; ++i) {
        const bool passive = i % 3 != 0;
        db.run("INSERT INTO events (word, source, ts, attempt, kind) VALUES (?, ?, ?, ?, ?)", words[i % 7],
               i % 5 == 0 ? std::optional<std::string>() : std::optional<std::string>(i % 2 ? "us" : "de"),
               (i * 7919) % 10007, passive ? std::optional<std::string>("a" + std::to_string(i)) : std::nullopt,
               passive ? "passive" : "drill");
    }
    for (int i = 0; i < 400; ++i) {
        db.run("INSERT INTO bursts (day, wpm) VALUES (?, ?)", "2025-01-" + std::to_string(i % 28 + 10), 40.0 + i % 30);
        db.run("INSERT INTO totals VALUES (?, ?, ?)", i % 2 ? "us" : "de", "day" + std::to_string(i), i);
    }
    db.execute("INSERT INTO settings VALUES ('a', '1'), ('b', '2'); COMMIT;");
}

// Runs `change` while `index` is hidden from the schema, so its entries miss it.
void changeBehindIndex(const fs::path& path, const std::string& index, const std::string& change) {
    std::int64_t root = 0;
    std::string table;
    std::string sql;
    {
        Connection db(path.string(), Connection::OpenMode::readWrite);
        root = *db.fetchOne<std::int64_t>("SELECT rootpage FROM sqlite_master WHERE name = ?", index);
        table = *db.fetchOne<std::string>("SELECT tbl_name FROM sqlite_master WHERE name = ?", index);
        sql = *db.fetchOne<std::string>("SELECT sql FROM sqlite_master WHERE name = ?", index);
        db.execute("PRAGMA writable_schema = ON");
        db.run("DELETE FROM sqlite_master WHERE name = ?", index);
    }
    Connection db(path.string(), Connection::OpenMode::readWrite);
    db.execute(change);
    db.execute("PRAGMA writable_schema = ON");
    db.run("INSERT INTO sqlite_master VALUES ('index', ?, ?, ?, ?)", index, table, root, sql);
}

void rewriteSchemaText(const fs::path& path, const std::string& name, const std::string& sql) {
    Connection db(path.string(), Connection::OpenMode::readWrite);
    db.execute("PRAGMA writable_schema = ON");
    db.run("UPDATE sqlite_master SET sql = ? WHERE name = ?", sql, name);
}

// Overwrites `count` bytes of page `page` (1-based) at `offset` with `byte`.
void scribble(const fs::path& path, std::int64_t page, int offset, int count, char byte) {
    std::string bytes = readFile(path);
    for (int i = 0; i < count; ++i) bytes[static_cast<std::size_t>((page - 1) * 4096 + offset + i)] = byte;
    writeFileAtomically(path, bytes);
}

std::int64_t rootPage(const fs::path& path, const std::string& name) {
    Connection db(path.string(), Connection::OpenMode::readOnly);
    return *db.fetchOne<std::int64_t>("SELECT rootpage FROM sqlite_master WHERE name = ?", name);
}

fs::path sealedCopy(const fs::path& plain, const fs::path& sealed) {
    const std::string bytes = readFile(plain);
    SealedScratchFile(sealed, true)
        .append(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    return sealed;
}

// "ok", or what refused the image: a verdict or an error of the engine.
template <typename F>
std::string outcome(F&& check) {
    try {
        return check();
    } catch (const DatabaseError& error) {
        return "error: " + error.message();
    }
}

// Each fault is one that `integrity_check` finds, and the split check finds
// it too, whichever connection checks the part it is in; a sound image
// passes. Every case runs the split path itself (no fallback to the pragma),
// and the image is only read.
TEST(ImageIntegrityCheck, RefusesWhatTheSinglePragmaRefusesAndPassesASoundImage) {
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> damage;
        bool sound;
    };
    const std::vector<Case> cases = {
        {"sound", [](const fs::path&) {}, true},
        {"a plain index of a split table missed a change",
         [](const fs::path& p) { changeBehindIndex(p, "events_ts", "UPDATE events SET ts = ts + 1 WHERE id = 10"); },
         false},
        {"an expression index missed a change",
         [](const fs::path& p) {
             changeBehindIndex(p, "events_key", "UPDATE events SET word = 'changed' WHERE id = 12");
         },
         false},
        {"a partial unique index missed a new row",
         [](const fs::path& p) {
             changeBehindIndex(p, "events_attempt",
                               "INSERT INTO events (word, ts, attempt, kind) VALUES ('x', 1, 'new', 'passive')");
         },
         false},
        {"an index keeps the entry of a deleted row",
         [](const fs::path& p) { changeBehindIndex(p, "events_source_ts", "DELETE FROM events WHERE id = 12"); },
         false},
        {"a unique index holds a key twice",
         [](const fs::path& p) {
             const std::string unique =
                 "CREATE UNIQUE INDEX events_attempt ON events(attempt) WHERE kind = 'passive' AND attempt IS NOT NULL";
             rewriteSchemaText(p, "events_attempt",
                               "CREATE INDEX events_attempt ON events(attempt) WHERE kind = 'passive' AND "
                               "attempt IS NOT NULL");
             {
                 Connection db(p.string(), Connection::OpenMode::readWrite);
                 db.execute("INSERT INTO events (word, ts, attempt, kind) VALUES ('x', 1, 'a1', 'passive')");
             }
             rewriteSchemaText(p, "events_attempt", unique);
         },
         false},
        {"the index of a table checked whole missed a change",
         [](const fs::path& p) { changeBehindIndex(p, "bursts_day", "UPDATE bursts SET day = 'x' WHERE id = 3"); },
         false},
        {"a unique constraint's index missed a change",
         [](const fs::path& p) {
             // The constraint goes with its index, or the schema would not load.
             const std::int64_t root = rootPage(p, "sqlite_autoindex_settings_1");
             {
                 Connection db(p.string(), Connection::OpenMode::readWrite);
                 db.execute("PRAGMA writable_schema = ON");
                 db.execute("UPDATE sqlite_master SET sql = 'CREATE TABLE settings (key TEXT, value TEXT)' "
                            "WHERE name = 'settings'");
                 db.execute("DELETE FROM sqlite_master WHERE name = 'sqlite_autoindex_settings_1'");
             }
             Connection db(p.string(), Connection::OpenMode::readWrite);
             db.execute("UPDATE settings SET key = 'c' WHERE key = 'a'");
             db.execute("PRAGMA writable_schema = ON");
             db.execute("UPDATE sqlite_master SET sql = 'CREATE TABLE settings (key TEXT UNIQUE, value TEXT)' "
                        "WHERE name = 'settings'");
             db.run("INSERT INTO sqlite_master VALUES ('index', 'sqlite_autoindex_settings_1', 'settings', ?, NULL)",
                    root);
         },
         false},
        {"an index left out of the schema with its pages",
         [](const fs::path& p) {
             Connection db(p.string(), Connection::OpenMode::readWrite);
             db.execute("PRAGMA writable_schema = ON");
             db.execute("DELETE FROM sqlite_master WHERE name = 'events_source_ts'");
         },
         false},
        {"a page of an index overwritten",
         [](const fs::path& p) { scribble(p, rootPage(p, "events_key"), 8, 200, '\x5a'); }, false},
        {"the free-page count in the header off by one",
         [](const fs::path& p) { scribble(p, 1, 36, 4, '\x01'); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        buildImage(dir / "image.sqlite");
        c.damage(dir / "image.sqlite");
        const fs::path image = sealedCopy(dir / "image.sqlite", dir / "image.sealed");
        const std::string before = readFile(image);

        const std::string single = outcome([&] { return ImageIntegrityCheck::runSingle(image, 2048); });
        EXPECT_EQ(single == "ok", c.sound) << single;
        for (const int workers : {1, 3}) {
            const test::LogRingMark mark;
            const std::string split = outcome([&] { return ImageIntegrityCheck::run(image, {workers, 1024}); });
            EXPECT_EQ(split == "ok", c.sound) << workers << " workers: " << split << " (the pragma: " << single << ")";
            for (const auto& line : mark.linesSince()) {
                EXPECT_EQ(line.find("fell_back_to_one_connection"), std::string::npos) << line;
            }
        }
        EXPECT_TRUE(readFile(image) == before) << "the image was written";
        EXPECT_EQ(fs::exists(image.string() + "-journal"), false);
    }
}

}  // namespace
}  // namespace tarnwick
