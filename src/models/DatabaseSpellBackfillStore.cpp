#include "models/DatabaseSpellBackfillStore.hpp"

#include <algorithm>

#include "capture/SqliteSpellBackfillStore.hpp"
#include "models/DatabaseManager.hpp"
#include "models/records/SettingsRecords.hpp"

namespace tarnwick {
namespace {

// Calls `update(db, slice)` for each slice of `words` small enough for one
// statement and returns the word events the slices changed in all.
template <typename F>
std::int64_t updateInSlices(Connection& db, const std::vector<std::string>& words, F&& update) {
    std::int64_t changed = 0;
    for (std::size_t start = 0; start < words.size(); start += SqliteSpellBackfillStore::kWordsPerStatement) {
        const std::size_t end = std::min(words.size(), start + SqliteSpellBackfillStore::kWordsPerStatement);
        update(db, std::vector<std::string>(words.begin() + static_cast<std::ptrdiff_t>(start),
                                            words.begin() + static_cast<std::ptrdiff_t>(end)));
        changed += *db.fetchOne<std::int64_t>("SELECT changes()");
    }
    return changed;
}

std::vector<std::string> readWords(Connection& reader, const std::string& sql, const std::vector<std::string>& arguments) {
    auto statement = reader.prepare(sql);
    for (std::size_t i = 0; i < arguments.size(); ++i) statement.bind(static_cast<int>(i + 1), arguments[i]);
    std::vector<std::string> words;
    while (statement.step()) {
        if (statement.columnType(0) == Statement::ValueType::text) words.push_back(statement.columnText(0));
    }
    return words;
}

}  // namespace

std::optional<std::string> DatabaseSpellBackfillStore::settingValue(const std::string& key) {
    return manager_->scheduledRead([&](Connection& reader) { return fetchSettingValue(reader, key); });
}

void DatabaseSpellBackfillStore::setSettingValue(const std::string& value, const std::string& key) {
    manager_->withCountedPool(
        [&](DatabasePool& pool) { pool.write([&](Connection& db) { saveSettingValue(db, key, value); }); });
}

std::vector<std::string> DatabaseSpellBackfillStore::selectMisspellingCandidates(
    const std::vector<std::string>& excludedBundleIds) {
    const std::string sql = SqliteSpellBackfillStore::misspellingSelectionSql(excludedBundleIds.size());
    return manager_->scheduledRead([&](Connection& reader) { return readWords(reader, sql, excludedBundleIds); });
}

std::vector<std::string> DatabaseSpellBackfillStore::selectFalsePositiveCandidates() {
    const std::string sql = SqliteSpellBackfillStore::falsePositiveSelectionSql();
    return manager_->scheduledRead([&](Connection& reader) { return readWords(reader, sql, {}); });
}

std::int64_t DatabaseSpellBackfillStore::markMisspelled(const std::vector<std::string>& words,
                                                        const std::vector<std::string>& excludedBundleIds) {
    if (words.empty()) return 0;
    return manager_->withCountedPool([&](DatabasePool& pool) {
        return pool.write([&](Connection& db) {
            const auto changed = updateInSlices(db, words, [&](Connection& writer, const std::vector<std::string>& slice) {
                auto statement =
                    writer.prepare(SqliteSpellBackfillStore::misspellingUpdateSql(slice.size(), excludedBundleIds.size()));
                int index = 0;
                for (const auto& word : slice) statement.bind(++index, word);
                for (const auto& bundleId : excludedBundleIds) statement.bind(++index, bundleId);
                statement.run();
            });
            db.execute(SqliteSpellBackfillStore::dailyRecountSql());
            return changed;
        });
    });
}

std::int64_t DatabaseSpellBackfillStore::clearMisspelled(const std::vector<std::string>& words) {
    if (words.empty()) return 0;
    return manager_->withCountedPool([&](DatabasePool& pool) {
        return pool.write([&](Connection& db) {
            const auto changed = updateInSlices(db, words, [](Connection& writer, const std::vector<std::string>& slice) {
                DatabaseManager::clearMisspelledFlags(writer, slice);
            });
            db.execute(SqliteSpellBackfillStore::dailyRecountSql());
            return changed;
        });
    });
}

}  // namespace tarnwick
