// The query plans of recorded statements on the current schema with the
// planner statistics of a populated database, and which indexes they use.
//
//   tarnwick_query_plans --stats <fixture.sqlite | stat1.txt> --queries <trace> [--key x'..'] [--dump-stats <out>]
//
// The schema comes from the program's migrations on a private in-memory
// database; the planner statistics (sqlite_stat1) are copied from the fixture
// (keyed with the bulk fixtures' key unless --key says otherwise) or from a
// stat1 text file (tbl TAB idx TAB stat per line), so the plans are those the
// populated file would get. Plans depend only on the schema and these
// statistics, not on the rows. bench/query_plans.sh records the statements.

#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../OneYearFixture.hpp"
#include "models/DayKeySqlFunction.hpp"
#include "models/db/Connection.hpp"
#include "models/db/DatabaseMigrator.hpp"
#include "models/migrations/AppMigrations.hpp"

using namespace tarnwick;

namespace {

struct StatRow {
    std::string table, index, stat;
};

std::vector<StatRow> statsFromDatabase(const std::string& path, const std::string& key) {
    Connection db(path, Connection::OpenMode::readOnly);
    db.key(key);
    std::vector<StatRow> rows;
    auto statement = db.prepare("SELECT tbl, coalesce(idx, ''), stat FROM sqlite_stat1");
    while (statement.step())
        rows.push_back({statement.column<std::string>(0), statement.column<std::string>(1),
                        statement.column<std::string>(2)});
    return rows;
}

std::vector<StatRow> statsFromText(const std::string& path) {
    std::ifstream in(path);
    std::vector<StatRow> rows;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        StatRow row;
        if (std::getline(fields, row.table, '\t') && std::getline(fields, row.index, '\t') &&
            std::getline(fields, row.stat))
            rows.push_back(row);
    }
    return rows;
}

std::vector<std::string> recordedStatements(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> texts;
    std::set<std::string> seen;
    std::string text;
    while (std::getline(in, text, '\0'))
        if (!text.empty() && seen.insert(text).second) texts.push_back(text);
    return texts;
}

bool isExplainable(const std::string& sql) {
    static const std::regex skipped(
        R"(^\s*(PRAGMA|BEGIN|COMMIT|END|ROLLBACK|SAVEPOINT|RELEASE|CREATE|DROP|ALTER|ANALYZE|ATTACH|DETACH|VACUUM|REINDEX|--))",
        std::regex::icase);
    return !std::regex_search(sql, skipped);
}

std::string oneLine(std::string text) {
    for (char& c : text)
        if (c == '\n' || c == '\t') c = ' ';
    text = std::regex_replace(text, std::regex(" +"), " ");
    return text.size() > 220 ? text.substr(0, 220) + "..." : text;
}

}  // namespace

int main(int argc, char** argv) {
    std::string statsPath, queriesPath, dumpPath, key = bench::kBulkFixtureKeyText;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--stats") statsPath = argv[i + 1];
        else if (option == "--queries") queriesPath = argv[i + 1];
        else if (option == "--key") key = argv[i + 1];
        else if (option == "--dump-stats") dumpPath = argv[i + 1];
    }
    if (statsPath.empty() || queriesPath.empty()) {
        std::fprintf(stderr, "usage: %s --stats <fixture.sqlite|stat1.txt> --queries <trace> [--key x'..'] "
                             "[--dump-stats <out>]\n", argv[0]);
        return 2;
    }
    const bool statsAreText = statsPath.ends_with(".txt");
    const auto stats = statsAreText ? statsFromText(statsPath) : statsFromDatabase(statsPath, key);
    if (!dumpPath.empty()) {
        std::ofstream out(dumpPath);
        for (const auto& row : stats) out << row.table << '\t' << row.index << '\t' << row.stat << '\n';
    }

    Connection db(":memory:", Connection::OpenMode::readWriteCreate);
    registerDayKeySqlFunction(db);
    DatabaseMigrator migrator;
    AppMigrations::registerMigrations(migrator, [] { return std::optional<AppMigrations::WordSet>(); });
    AppMigrations::migrate(db, migrator);
    db.execute("ANALYZE; DELETE FROM sqlite_stat1");
    {
        auto insert = db.prepare("INSERT INTO sqlite_stat1(tbl, idx, stat) VALUES (?1, nullif(?2, ''), ?3)");
        for (const auto& row : stats) {
            insert.reset();
            insert.bindAll(row.table, row.index, row.stat);
            insert.run();
        }
    }
    db.execute("ANALYZE sqlite_schema");

    // index -> table, and table -> rows (the first figure of a table's stat row)
    std::map<std::string, std::string> indexTable;
    {
        auto statement = db.prepare("SELECT name, tbl_name FROM sqlite_schema WHERE type = 'index'");
        while (statement.step()) indexTable[statement.column<std::string>(0)] = statement.column<std::string>(1);
    }
    std::map<std::string, long long> tableRows;
    for (const auto& row : stats) tableRows[row.table] = std::max(tableRows[row.table], std::atoll(row.stat.c_str()));

    std::map<std::string, int> uses;
    const std::regex usedIndex(R"(USING (?:COVERING )?INDEX (\w+))");
    const std::regex fullScan(R"(^SCAN (\w+)(?: AS \w+)?$)");
    int explained = 0, failed = 0;
    for (const auto& sql : recordedStatements(queriesPath)) {
        if (!isExplainable(sql)) continue;
        sqlite3_stmt* plan = nullptr;
        const std::string explain = "EXPLAIN QUERY PLAN " + sql;
        if (sqlite3_prepare_v2(db.handle(), explain.c_str(), -1, &plan, nullptr) != SQLITE_OK) {
            ++failed;
            std::printf("-- not explained (%s): %s\n\n", sqlite3_errmsg(db.handle()), oneLine(sql).c_str());
            sqlite3_finalize(plan);
            continue;
        }
        ++explained;
        std::printf("%s\n", oneLine(sql).c_str());
        while (sqlite3_step(plan) == SQLITE_ROW) {
            const std::string detail = reinterpret_cast<const char*>(sqlite3_column_text(plan, 3));
            std::smatch match;
            std::string note;
            if (std::regex_search(detail, match, usedIndex)) ++uses[match[1]];
            if (std::regex_match(detail, match, fullScan) && tableRows[match[1]] >= 100000)
                note = "   <-- full scan of " + std::to_string(tableRows[match[1]]) + " rows";
            std::printf("    %s%s\n", detail.c_str(), note.c_str());
        }
        sqlite3_finalize(plan);
        std::printf("\n");
    }

    std::printf("== %d statements explained, %d not explained\n== index uses (index, table, statements)\n",
                explained, failed);
    for (const auto& [index, table] : indexTable) {
        if (index.starts_with("sqlite_autoindex")) continue;
        std::printf("%-55s %-32s %d%s\n", index.c_str(), table.c_str(), uses[index],
                    uses[index] == 0 ? "   UNUSED" : "");
    }
    return 0;
}
