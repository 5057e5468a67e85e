#include "models/migrations/NewDatabaseSchema.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <memory>

#include "models/db/Connection.hpp"
#include "models/db/DatabaseError.hpp"

namespace tarnwick {

namespace {

constexpr std::string_view kHeader =
    "-- A new database: the schema and the rows the migrations leave in an empty one.\n"
    "-- Rendered from them by scripts/make-new-database-schema; do not edit.\n"
    "-- :now_ms is the moment the database is made.\n\n";

std::string quotedName(std::string_view name) {
    std::string quoted = "\"";
    for (const char c : name) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

bool isStamp(const std::string& digits, std::int64_t from, std::int64_t to) {
    if (digits.empty() || digits.size() > 18) return false;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    return error == std::errc() && end == digits.data() + digits.size() && value >= from && value <= to;
}

// One value as a literal of the script: the creation time's parameter where
// it is a stamp, SQLite's own quoting otherwise.
std::string literal(const std::string& type, const std::string& quoted, const std::string& text, std::int64_t nowFrom,
                    std::int64_t nowTo) {
    if (type == "integer" && isStamp(text, nowFrom, nowTo)) return NewDatabaseSchema::kNowParameter;
    if (type == "text" && isStamp(text, nowFrom, nowTo)) {
        return std::string("CAST(") + NewDatabaseSchema::kNowParameter + " AS TEXT)";
    }
    return quoted;
}

void renderRows(Connection& connection, const std::string& table, std::int64_t nowFrom, std::int64_t nowTo,
                std::string& out) {
    const auto columns =
        connection.fetchColumn<std::string>("SELECT name FROM pragma_table_info(?) ORDER BY cid", table);
    if (columns.empty()) return;
    std::string select = "SELECT ";
    std::string names;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const std::string column = quotedName(columns[i]);
        if (i) {
            select += ", ";
            names += ", ";
        }
        select += "typeof(" + column + "), quote(" + column + "), " + column;
        names += column;
    }
    // Without ORDER BY a table is read in the order of its key, which is the
    // order of its rows in either database.
    auto rows = connection.prepare(select + " FROM " + quotedName(table));
    while (rows.step()) {
        out += "INSERT INTO " + quotedName(table) + " (" + names + ") VALUES (";
        for (std::size_t i = 0; i < columns.size(); ++i) {
            const int at = static_cast<int>(i) * 3;
            if (i) out += ", ";
            const std::string text = rows.isNull(at + 2) ? std::string() : rows.columnText(at + 2);
            out += literal(rows.columnText(at), rows.columnText(at + 1), text, nowFrom, nowTo);
        }
        out += ");\n";
    }
}

struct StatementDeleter {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};

[[noreturn]] void fail(sqlite3* handle, std::string_view sql) {
    throw DatabaseError(sqlite3_extended_errcode(handle), sqlite3_errmsg(handle), std::string(sql));
}

}  // namespace

std::string NewDatabaseSchema::render(Connection& connection, std::int64_t nowFrom, std::int64_t nowTo) {
    std::string out(kHeader);
    // The engine's own tables (sqlite_sequence) and automatic indexes come
    // with the objects that need them.
    auto objects = connection.prepare(
        "SELECT type, sql FROM sqlite_master WHERE sql IS NOT NULL AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' "
        "ORDER BY rowid");
    // A table the database may hold already (see the header) is kept as it is.
    constexpr std::string_view kCreateTable = "CREATE TABLE ";
    while (objects.step()) {
        std::string sql = objects.columnText(1);
        if (objects.columnText(0) == "table" && sql.starts_with(kCreateTable)) {
            sql.insert(kCreateTable.size(), "IF NOT EXISTS ");
        }
        out += sql + ";\n\n";
    }
    // The rows come last, after the triggers: the migrations leave rows only
    // in tables that no trigger watches.
    for (const auto& table : connection.fetchColumn<std::string>(
             "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_stat%' ESCAPE '\\' "
             "ORDER BY rowid")) {
        renderRows(connection, table, nowFrom, nowTo, out);
    }
    return out;
}

void NewDatabaseSchema::apply(Connection& connection, std::string_view script, std::int64_t nowMs) {
    sqlite3* handle = connection.handle();
    const char* next = script.data();
    const char* const end = script.data() + script.size();
    while (next < end) {
        const char* start = next;
        sqlite3_stmt* raw = nullptr;
        if (sqlite3_prepare_v2(handle, start, static_cast<int>(end - start), &raw, &next) != SQLITE_OK) {
            fail(handle, std::string_view(start, std::min<std::size_t>(end - start, 200)));
        }
        const std::unique_ptr<sqlite3_stmt, StatementDeleter> statement(raw);
        if (!statement) continue;  // only comments or white space were left
        if (const int now = sqlite3_bind_parameter_index(raw, kNowParameter)) sqlite3_bind_int64(raw, now, nowMs);
        if (sqlite3_step(raw) != SQLITE_DONE) fail(handle, sqlite3_sql(raw));
    }
}

}  // namespace tarnwick
