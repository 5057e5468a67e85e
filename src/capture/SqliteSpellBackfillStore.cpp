#include "capture/SqliteSpellBackfillStore.hpp"

#include <algorithm>
#include <functional>
#include <memory>
#include <stdexcept>

#include <sqlite3.h>

namespace tarnwick {
namespace {

class SqliteError : public std::runtime_error {
public:
    SqliteError(sqlite3* db, const std::string& what)
        : std::runtime_error(what + ": " + (db ? sqlite3_errmsg(db) : "no connection")) {}
};

using BackfillStatement = std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)>;

BackfillStatement prepare(sqlite3* db, const std::string& sql, const std::vector<std::string>& arguments) {
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &raw, nullptr) != SQLITE_OK) {
        throw SqliteError(db, "prepare failed");
    }
    BackfillStatement statement(raw, &sqlite3_finalize);
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (sqlite3_bind_text(raw, static_cast<int>(i + 1), arguments[i].data(), static_cast<int>(arguments[i].size()),
                              SQLITE_TRANSIENT) != SQLITE_OK) {
            throw SqliteError(db, "bind failed");
        }
    }
    return statement;
}

void execute(sqlite3* db, const std::string& sql, const std::vector<std::string>& arguments = {}) {
    auto statement = prepare(db, sql, arguments);
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) throw SqliteError(db, "statement failed");
}

std::vector<std::string> readTexts(sqlite3* db, const std::string& sql, const std::vector<std::string>& arguments) {
    auto statement = prepare(db, sql, arguments);
    std::vector<std::string> out;
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW) {
        const auto* text = sqlite3_column_text(statement.get(), 0);
        const int length = sqlite3_column_bytes(statement.get(), 0);
        if (text != nullptr) out.emplace_back(reinterpret_cast<const char*>(text), static_cast<std::size_t>(length));
    }
    if (rc != SQLITE_DONE) throw SqliteError(db, "query failed");
    return out;
}

std::string placeholders(std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) out += i == 0 ? "?" : ",?";
    return out;
}

}  // namespace

const std::string& SqliteSpellBackfillStore::passiveEventPredicate() {
    static const std::string predicate =
        "(\n  event_source = 'passive'\n"
        "  OR (event_source = 'legacy' AND classification_source IN ('legacy_detect', 'pipeline_v1'))\n"
        "  OR (event_source IS NULL AND classification_source = 'legacy_detect')\n)\n"
        "AND (app_bundle_id IS NULL OR app_bundle_id != 'com.tarnwick.drill')";
    return predicate;
}

const std::string& SqliteSpellBackfillStore::dailyRecountSql() {
    static const std::string sql =
        "UPDATE daily_stats SET misspelled_words = counts.misspelled\n"
        "FROM (\n"
        "  SELECT date(timestamp / 1000, 'unixepoch', 'localtime') AS day,\n"
        "         COALESCE(input_source_id, '') AS source,\n"
        "         SUM(CASE WHEN was_misspelled = 1 THEN 1 ELSE 0 END) AS misspelled\n"
        "  FROM word_events\n"
        "  WHERE " + passiveEventPredicate() + "\n"
        "  GROUP BY day, source\n"
        ") AS counts\n"
        "WHERE daily_stats.date = counts.day AND daily_stats.input_source_id = counts.source";
    return sql;
}

std::optional<std::string> SqliteSpellBackfillStore::settingValue(const std::string& key) {
    auto values = readTexts(db_, "SELECT value FROM settings WHERE key = ?", {key});
    if (values.empty()) return std::nullopt;
    return values.front();
}

void SqliteSpellBackfillStore::setSettingValue(const std::string& value, const std::string& key) {
    execute(db_, "INSERT OR REPLACE INTO settings (key, value) VALUES (?, ?)", {key, value});
}

std::vector<std::string> SqliteSpellBackfillStore::selectMisspellingCandidates(
    const std::vector<std::string>& excludedBundleIds) {
    const std::string sql =
        "SELECT DISTINCT final_word FROM word_events\nWHERE was_misspelled = 0\n  AND LENGTH(final_word) >= 3\n  AND " +
        passiveEventPredicate() + "\n  AND (app_bundle_id IS NULL OR app_bundle_id NOT IN (" +
        placeholders(excludedBundleIds.size()) + "))";
    return readTexts(db_, sql, excludedBundleIds);
}

std::vector<std::string> SqliteSpellBackfillStore::selectFalsePositiveCandidates() {
    return readTexts(db_,
                     "SELECT DISTINCT final_word FROM word_events\nWHERE was_misspelled = 1\n  AND " +
                         passiveEventPredicate(),
                     {});
}

std::int64_t SqliteSpellBackfillStore::updateAndRecount(
    const std::vector<std::string>& words, const std::function<std::string(std::size_t)>& sqlForCount,
    const std::vector<std::string>& trailingArguments) {
    execute(db_, "BEGIN IMMEDIATE");
    try {
        // Within SQLite's limit of bound arguments per statement.
        std::int64_t changed = 0;
        for (std::size_t start = 0; start < words.size(); start += kWordsPerStatement) {
            const std::size_t end = std::min(words.size(), start + kWordsPerStatement);
            std::vector<std::string> arguments(words.begin() + static_cast<std::ptrdiff_t>(start),
                                               words.begin() + static_cast<std::ptrdiff_t>(end));
            arguments.insert(arguments.end(), trailingArguments.begin(), trailingArguments.end());
            execute(db_, sqlForCount(end - start), arguments);
            changed += sqlite3_changes64(db_);
        }
        execute(db_, dailyRecountSql());
        execute(db_, "COMMIT");
        return changed;
    } catch (...) {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

std::int64_t SqliteSpellBackfillStore::markMisspelled(const std::vector<std::string>& words,
                                                      const std::vector<std::string>& excludedBundleIds) {
    if (words.empty()) return 0;
    return updateAndRecount(
        words,
        [&](std::size_t count) {
            return "UPDATE word_events SET was_misspelled = 1\nWHERE final_word IN (" + placeholders(count) +
                   ")\n  AND was_misspelled = 0\n  AND " + passiveEventPredicate() +
                   "\n  AND (app_bundle_id IS NULL OR app_bundle_id NOT IN (" +
                   placeholders(excludedBundleIds.size()) + "))";
        },
        excludedBundleIds);
}

std::int64_t SqliteSpellBackfillStore::clearMisspelled(const std::vector<std::string>& words) {
    if (words.empty()) return 0;
    return updateAndRecount(
        words,
        [](std::size_t count) {
            return "UPDATE word_events SET was_misspelled = 0\nWHERE final_word IN (" + placeholders(count) +
                   ")\n  AND was_misspelled = 1\n  AND " + passiveEventPredicate();
        },
        {});
}

}  // namespace tarnwick
