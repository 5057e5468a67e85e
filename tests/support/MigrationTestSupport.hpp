#pragma once

#include <gtest/gtest.h>
#include <unicode/timezone.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "models/db/Connection.hpp"
#include "models/db/DatabaseMigrator.hpp"
#include "models/migrations/AppMigrations.hpp"
#include "shared/AtomicFile.hpp"

namespace tarnwick::test {

// Day keys are local-calendar: tests that look at them pin the zone to UTC,
// for the C library and for ICU alike.
inline void pinLocalTimeZoneToUtc() {
    setenv("TZ", "UTC", 1);
    tzset();
    icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone("UTC"));
}

// The small word list the migration tests use in place of the real one.
inline AppMigrations::WordSetProvider smallWordSet(AppMigrations::WordSet words = {"the", "hello", "world", "éclair",
                                                                                     "cat"}) {
    return [words] { return std::optional<AppMigrations::WordSet>(words); };
}

inline DatabaseMigrator appMigrator(AppMigrations::WordSetProvider wordSets = smallWordSet()) {
    DatabaseMigrator migrator;
    AppMigrations::registerMigrations(migrator, std::move(wordSets));
    return migrator;
}

// A private in-memory database and the application's migrator.
class MigratedDatabase {
public:
    explicit MigratedDatabase(AppMigrations::WordSetProvider wordSets = smallWordSet())
        : db_(std::make_unique<Connection>(":memory:", Connection::OpenMode::readWriteCreate)),
          migrator_(appMigrator(std::move(wordSets))) {}

    Connection& db() { return *db_; }
    const DatabaseMigrator& migrator() const { return migrator_; }

    // Applies the migrations up to and including `identifier`.
    void migrateThrough(const std::string& identifier) {
        const auto ids = migrator_.identifiers();
        const auto found = std::find(ids.begin(), ids.end(), identifier);
        ASSERT_NE(found, ids.end()) << identifier;
        AppMigrations::migrate(*db_, migrator_, static_cast<std::size_t>(found - ids.begin()) + 1);
    }
    void migrateAll() { AppMigrations::migrate(*db_, migrator_); }

    std::vector<std::string> applied() { return DatabaseMigrator::appliedIdentifiers(*db_); }

    // The first row of `sql` as "a|b|c", NULL written as "NULL"; "<no row>" when empty.
    std::string row(const std::string& sql) {
        auto statement = db_->prepare(sql);
        if (!statement.step()) return "<no row>";
        return render(statement);
    }
    // Every row, each rendered as by `row`, one per line.
    std::string rows(const std::string& sql) {
        auto statement = db_->prepare(sql);
        std::string out;
        while (statement.step()) out += render(statement) + "\n";
        return out;
    }

private:
    static std::string render(Statement& statement) {
        std::string out;
        for (int i = 0; i < statement.columnCount(); ++i) {
            if (i) out += "|";
            out += statement.isNull(i) ? "NULL" : statement.columnText(i);
        }
        return out;
    }

    std::unique_ptr<Connection> db_;
    DatabaseMigrator migrator_;
};

// Every schema object in sqlite_master order: tables with their columns,
// indexes with their columns, triggers and views with their statements.
inline std::string schemaDump(Connection& db) {
    std::string out;
    auto objects = db.prepare("SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY rowid");
    while (objects.step()) {
        const std::string type = objects.columnText(0);
        const std::string name = objects.columnText(1);
        out += type + " " + name + " on " + objects.columnText(2) + "\n";
        if (!objects.isNull(3)) out += objects.columnText(3) + "\n";
        if (type == "table" || type == "view") {
            auto columns = db.prepare(
                "SELECT name, type, \"notnull\", COALESCE(dflt_value, 'NULL'), pk FROM pragma_table_xinfo(?)");
            columns.bindAll(name);
            while (columns.step()) {
                out += "  column " + columns.columnText(0) + " " + columns.columnText(1) + " notnull=" +
                       columns.columnText(2) + " default=" + columns.columnText(3) + " pk=" + columns.columnText(4) +
                       "\n";
            }
        } else if (type == "index") {
            auto columns = db.prepare("SELECT COALESCE(name, '<expr>'), \"desc\" FROM pragma_index_xinfo(?) WHERE key = 1");
            columns.bindAll(name);
            while (columns.step()) out += "  key " + columns.columnText(0) + (columns.columnInt64(1) ? " desc" : "") + "\n";
        }
    }
    return out;
}

// From the build's absolute path: __FILE__ may be relative to the build
// folder (the compiler cache rewrites include paths), which tests do not run in.
inline std::filesystem::path migrationTestData(const std::string& name) {
    return std::filesystem::path(TARNWICK_MODELS_TEST_DATA_DIR) / name;
}

}  // namespace tarnwick::test
