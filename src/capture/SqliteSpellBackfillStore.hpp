#pragma once

#include <functional>
#include <string>

#include "capture/SpellBackfillStore.hpp"

struct sqlite3;

namespace tarnwick {

// The repairs' reads and writes as SQL on one open connection of the database
// (the `settings`, `word_events` and `daily_stats` tables). Borrows the
// connection, which must outlive this object and be used by one thread at a
// time. Every argument is bound; the statements are fixed texts.
class SqliteSpellBackfillStore final : public SpellBackfillStore {
public:
    explicit SqliteSpellBackfillStore(sqlite3* connection) : db_(connection) {}

    // The condition of a passively typed word event (no table alias).
    static const std::string& passiveEventPredicate();
    // Sets `misspelled_words` of each day and input source that has passive
    // word events to the count of its misspelled ones; days whose flags were
    // all cleared go back to 0, and days without word events keep their count.
    static const std::string& dailyRecountSql();
    // The statements of the repairs, for `bundleCount` excluded applications
    // and `wordCount` words (one placeholder each, words first).
    static std::string misspellingSelectionSql(std::size_t bundleCount);
    static std::string misspellingUpdateSql(std::size_t wordCount, std::size_t bundleCount);
    static std::string falsePositiveSelectionSql();
    static std::string falsePositiveUpdateSql(std::size_t wordCount);
    // Words bound by one update, within SQLite's limit of bound arguments.
    static constexpr std::size_t kWordsPerStatement = 500;

    std::optional<std::string> settingValue(const std::string& key) override;
    void setSettingValue(const std::string& value, const std::string& key) override;
    std::vector<std::string> selectMisspellingCandidates(const std::vector<std::string>& excludedBundleIds) override;
    std::vector<std::string> selectFalsePositiveCandidates() override;
    std::int64_t markMisspelled(const std::vector<std::string>& words,
                                const std::vector<std::string>& excludedBundleIds) override;
    std::int64_t clearMisspelled(const std::vector<std::string>& words) override;

private:
    std::int64_t updateAndRecount(const std::vector<std::string>& words,
                                  const std::function<std::string(std::size_t)>& sqlForCount,
                                  const std::vector<std::string>& trailingArguments);

    sqlite3* db_;
};

}  // namespace tarnwick
