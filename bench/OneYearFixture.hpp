#pragma once

// A database of one year of heavy typing, for benchmarks.
//
//   #include "OneYearFixture.hpp"
//   const auto path = tarnwick::bench::ensureOneYearFixture();   // made once, then reused
//   auto db = tarnwick::bench::openOneYearFixture(path);          // keyed connection
//
// The first call writes the file (about an hour for the full year on a busy
// machine; the insert path runs for every word); later runs find it in
// `fixtures/` beside the benchmark programs (inside the build folder) and
// reuse it. `ensureOneYearFixture(path)` puts it elsewhere. The content is
// synthetic and deterministic: the calendar year 2025 (local day keys),
// about 5,500 words a day (~2 million word events of 3,000 common English
// words, 1% of them drill words, 4% corrected, 2% misspelled as the spelling
// checker tells) in bursts of 20 to 80 words over eight
// applications and two input sources, with the typing bursts, daily stats
// and the key, daily key, finger and key-pair statistics of every keystroke,
// all written through the records and the production inserts. The file is
// encrypted like the program's own with the fixed key `kOneYearFixtureKeyText`
// (synthetic data; never used for a real database). Benchmarks that write
// should do so inside a transaction they roll back, so the file stays as made.

#include <unistd.h>

#include <cstdlib>
#include <ctime>

#include <unicode/timezone.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <regex>
#include <set>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "learner/MasteryEngine.hpp"
#include "models/DatabaseManager.hpp"
#include "models/DatabaseOpenSteps.hpp"
#include "models/db/Connection.hpp"
#include "models/db/DatabaseMigrator.hpp"
#include "models/migrations/AppMigrations.hpp"
#include "models/queries/QueryConventions.hpp"
#include "models/queries/StatisticsBatchQueries.hpp"
#include "models/queries/WordEventInsertQueries.hpp"
#include "models/records/AggregateStatRecords.hpp"
#include "models/records/TypingBurst.hpp"
#include "models/records/WordEvent.hpp"
#include "platform/linux/HunspellSpellChecker.hpp"
#include "shared/Formatters.hpp"
#include "shared/ResourceDirectory.hpp"

namespace tarnwick::bench {

inline constexpr const char* kOneYearFixtureKeyText =
    "x'7461726e7769636b2d62656e63682d66697874757265206b65792d30303031'";
inline constexpr const char* kOneYearFixtureFileName = "one-year-v2.sqlite";
// The bulk fixtures' key: 32 raw bytes as the program's own keys are, so that
// opening a connection costs what it costs the program (a key of another
// length is taken for a passphrase and stretched at every open).
inline constexpr const char* kBulkFixtureKeyText =
    "x'7461726e7769636b2d62756c6b2d666978747572652d6b65792d303030303031'";
inline constexpr std::int64_t kOneYearFixtureStartMs = 1'735'689'600'000;  // 2025-01-01 00:00 UTC
inline constexpr int kOneYearFixtureDays = 365;
inline constexpr const char* kOneYearFixturePrimarySource = "com.apple.keylayout.US";
inline constexpr const char* kOneYearFixtureSecondarySource = "com.apple.keylayout.German";

// Day keys of the fixture are UTC days: both calls below pin the process's
// time zone (TZ and ICU's default) to UTC, so benchmarks see the same days.
inline void pinOneYearFixtureTimeZone() {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone("UTC"));
}

// `fixtures/one-year-v2.sqlite` beside the running program; for fewer days
// `fixtures/one-year-v2-<days>d.sqlite`.
inline std::filesystem::path defaultOneYearFixturePath(int days = kOneYearFixtureDays) {
    std::error_code error;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
    const auto folder = error ? std::filesystem::current_path() : exe.parent_path();
    if (days == kOneYearFixtureDays) return folder / "fixtures" / kOneYearFixtureFileName;
    return folder / "fixtures" / ("one-year-v2-" + std::to_string(days) + "d.sqlite");
}

// A bulk fixture's file name: "bulk-v4-<days>d.sqlite" (v3: the words are
// real words; older fixtures stored made-up ones the spelling checker rejects;
// v4: no mastery daily rows older than the recompute keeps).
inline std::string bulkFixtureFileName(int days) { return "bulk-v4-" + std::to_string(days) + "d.sqlite"; }

inline std::unique_ptr<Connection> openOneYearFixture(const std::filesystem::path& path) {
    pinOneYearFixtureTimeZone();
    auto db = std::make_unique<Connection>(path.string(), Connection::OpenMode::readWrite);
    database_open::applyCipherKey(*db, kOneYearFixtureKeyText);
    return db;
}

namespace one_year_detail {

// The 3,000 most frequent words of the program's English word list (words
// the spelling checker accepts), most frequent first: a history whose stored
// spelling flags agree with the checker, as capture leaves one.
inline std::vector<std::string> vocabulary() {
    const auto path = resourceDirectory() / "wordlist-en.txt";
    std::ifstream in(path);
    std::vector<std::string> words;
    for (std::string line; words.size() < 3000 && std::getline(in, line);)
        if (!line.empty()) words.push_back(line);
    if (words.size() < 3000) throw std::runtime_error("the fixture's words: too few in " + path.string());
    return words;
}

// A misspelling of `word` that the spelling checker rejects, as capture
// flags one: its middle, last or first letter typed twice, or a stray "q"
// after its first letter, whichever is first neither a word of the
// program's common English list nor accepted by the English dictionary
// (typed twice, "to" is "too" and "a" is "aa", both words).
inline std::string misspelled(const std::string& word) {
    static const std::set<std::string> common = [] {
        std::set<std::string> words;
        std::ifstream in(resourceDirectory() / "common-en-top75k.txt");
        for (std::string line; std::getline(in, line);) words.insert(line);
        return words;
    }();
    static HunspellSpellChecker checker;
    static const SpellChecker::DocumentTag tag = checker.uniqueDocumentTag();
    const std::size_t middle = word.size() / 2;
    for (std::string typed : {word.substr(0, middle) + word[middle] + word.substr(middle), word + word.back(),
                              word.front() + word, word.substr(0, 1) + "q" + word.substr(1)}) {
        if (!common.contains(typed) && checker.checkWord(typed, std::string("en_US"), tag) != true) return typed;
    }
    return word + "qq";
}

inline std::int64_t keycodeOf(char c) { return c >= 'a' && c <= 'z' ? c - 'a' : 49; }

struct DayStats {
    std::vector<statistics_batch_queries::KeyStatBatchInput> keys;
    std::vector<statistics_batch_queries::KeyStatDailyBatchInput> dailyKeys;
    std::vector<statistics_batch_queries::FingerStatBatchInput> fingers;
    std::vector<statistics_batch_queries::TransitionBatchInput> transitions;
    std::map<std::string, DailyStat> daily;  // by source
};

inline void writeDay(Connection& db, int dayIndex, const std::vector<std::string>& words, std::mt19937_64& rng,
                     std::int64_t startMs = kOneYearFixtureStartMs) {
    static const char* const apps[] = {"com.apple.Safari", "com.microsoft.VSCode", "com.tinyspeck.slackmacgap",
                                       "com.apple.mail",   "org.mozilla.firefox",  "com.apple.Terminal",
                                       "com.apple.Notes",  "com.google.Chrome"};
    static const char* const domains[] = {"prose", "code", "chat", "prose", "prose", "terminal", "prose", "chat"};
    std::uniform_int_distribution<int> wordsToday(4980, 5980), burstLength(20, 80), gapMs(250, 600),
        percent(0, 99), appPick(0, 7);
    // Zipf-like choice: common words far more often than rare ones.
    std::exponential_distribution<double> rank(1.0 / 300.0);
    const std::int64_t dayStart = startMs + static_cast<std::int64_t>(dayIndex) * 86'400'000;

    DayStats stats;
    int remaining = wordsToday(rng);
    std::int64_t clock = dayStart + 8 * 3'600'000;  // typing from 08:00
    const std::int64_t spacing = 14 * 3'600'000 / (remaining / 50 + 1);
    while (remaining > 0) {
        const int length = std::min(remaining, burstLength(rng));
        remaining -= length;
        const int app = appPick(rng);
        const bool drill = percent(rng) == 0;
        const std::string source =
            percent(rng) < 90 ? kOneYearFixturePrimarySource : kOneYearFixtureSecondarySource;
        const std::int64_t burstStart = clock;
        std::int64_t chars = 0;
        for (int i = 0; i < length; ++i) {
            const auto& intended = words[std::min<std::size_t>(words.size() - 1, static_cast<std::size_t>(rank(rng)))];
            const int gap = gapMs(rng);
            clock += gap;
            const int roll = percent(rng);
            const bool corrected = roll < 4 && intended.size() > 1;
            // A misspelling left standing is what was typed and kept.
            const std::string word = !corrected && roll < 6 ? misspelled(intended) : intended;
            WordEvent event;
            event.timestamp = clock;
            event.appBundleId = drill ? std::string(query_conventions::kDrillBundleId) : std::string(apps[app]);
            event.inputSourceId = source;
            event.finalWord = word;
            event.firstAttempt = word;
            event.isRealWord = 1;
            event.durationMs = gap;
            event.typingDomain = std::string(domains[app]);
            if (corrected) {  // a transposition at the start, corrected
                event.wasCorrected = true;
                std::swap(event.firstAttempt[0], event.firstAttempt[1]);
                event.errorPositions = "[0,1]";
                event.errorTypes = "[\"transposition\"]";
            } else if (roll < 6) {
                event.wasMisspelled = true;
                event.isRealWord = 0;
            }
            word_event_insert_queries::insertWordEvent(event, db);
            chars += static_cast<std::int64_t>(word.size()) + 1;

            const std::string date = formatDayKey(std::chrono::system_clock::time_point(std::chrono::milliseconds(clock)));
            auto& daily = stats.daily[source];
            daily.date = date;
            daily.inputSourceId = source;
            daily.totalWords += 1;
            daily.correctWords += event.wasCorrected || event.wasMisspelled ? 0 : 1;
            daily.totalKeystrokes = daily.totalKeystrokes.value_or(0) + static_cast<std::int64_t>(word.size()) + 1;
            if (event.wasCorrected) {
                daily.correctionKeystrokes = daily.correctionKeystrokes.value_or(0) + 4;
                daily.backspaceCount = daily.backspaceCount.value_or(0) + 2;
                daily.transpositionCount = daily.transpositionCount.value_or(0) + 1;
            }
            if (event.wasMisspelled) daily.misspelledWords = daily.misspelledWords.value_or(0) + 1;
            if (drill) continue;
            const double flight = static_cast<double>(gap) / static_cast<double>(word.size());
            for (std::size_t c = 0; c < word.size(); ++c) {
                const std::string ch(1, word[c]);
                const bool correct = !(event.wasCorrected && c < 2);
                stats.keys.push_back({ch, keycodeOf(word[c]), source, correct, true, flight, 0});
                stats.dailyKeys.push_back({date, keycodeOf(word[c]), ch, source, correct, true, flight});
                stats.fingers.push_back({keycodeOf(word[c]) % 8, "finger", correct, source});
                if (c > 0) stats.transitions.push_back({std::string(1, word[c - 1]), ch, !correct, source, flight, date});
            }
        }
        const double minutes = static_cast<double>(clock - burstStart) / 60'000.0;
        TypingBurst burst;
        burst.date = formatDayKey(std::chrono::system_clock::time_point(std::chrono::milliseconds(clock)));
        burst.startTs = burstStart;
        burst.endTs = clock;
        burst.charCount = chars;
        burst.wpm = minutes > 0 ? static_cast<double>(chars) / 5.0 / minutes : 0;
        burst.inputSourceId = source;
        insertRecord(db, burst);
        clock += spacing;
    }
    const std::int64_t now = dayStart + 86'399'000;
    statistics_batch_queries::upsertKeyStatsBatch(stats.keys, now, db, 500.0);
    statistics_batch_queries::upsertKeyStatsDailyBatch(stats.dailyKeys, db, 500.0);
    statistics_batch_queries::upsertFingerStatsBatch(stats.fingers, db);
    statistics_batch_queries::upsertLetterTransitionBatch(stats.transitions, now, db);
    for (auto& [source, daily] : stats.daily) {
        daily.accuracyPct = 100.0 * static_cast<double>(daily.correctWords) / static_cast<double>(daily.totalWords);
        saveRecord(db, daily);
    }
}

// The file a fixture is built in before it is renamed into place; what an
// interrupted build left there is removed.
inline std::filesystem::path partialFixturePath(const std::filesystem::path& path) {
    std::filesystem::create_directories(path.parent_path());
    auto partial = path;
    partial += ".partial-" + std::to_string(::getpid());
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) std::filesystem::remove(partial.string() + suffix);
    return partial;
}

// Keys `db` with `keyText` and gives it the program's schema. Nothing to
// recover: an unfinished file is never renamed into place, so writes skip the
// journal.
inline void prepareEmptyFixture(Connection& db, const char* keyText) {
    database_open::applyCipherKey(db, keyText);
    db.execute("PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF; PRAGMA temp_store = MEMORY;"
               "PRAGMA cache_size = -524288");
    DatabaseMigrator migrator;
    AppMigrations::registerMigrations(migrator, [] { return std::optional<AppMigrations::WordSet>(); });
    AppMigrations::migrate(db, migrator);
}

}  // namespace one_year_detail

// The fixture at `path`, made first when it does not exist. Returns `path`.
// Fewer `days` make a smaller fixture of the same shape (from 1 January).
inline std::filesystem::path ensureOneYearFixture(const std::filesystem::path& path = defaultOneYearFixturePath(),
                                                  int days = kOneYearFixtureDays) {
    namespace fs = std::filesystem;
    pinOneYearFixtureTimeZone();
    if (fs::exists(path)) return path;
    const auto partial = one_year_detail::partialFixturePath(path);
    {
        Connection db(partial.string(), Connection::OpenMode::readWriteCreate);
        one_year_detail::prepareEmptyFixture(db, kOneYearFixtureKeyText);
        std::mt19937_64 rng(20250101);
        const auto words = one_year_detail::vocabulary();
        std::fprintf(stderr, "Building the one-year fixture at %s\n", path.c_str());
        for (int day = 0; day < days; ++day) {
            db.execute("BEGIN");
            one_year_detail::writeDay(db, day, words, rng);
            db.execute("COMMIT");
            if (day % 30 == 29) std::fprintf(stderr, "  %d of %d days\n", day + 1, days);
        }
        db.execute("ANALYZE");
    }
    fs::rename(partial, path);  // whole or not at all
    return path;
}

namespace one_year_detail {

// Copies the first `templateDays` days of the file (their rows are all there
// is) forward, one block of days at a time, until `days` days are filled: the
// rows of every table that has a day key or a time column, shifted by whole
// days; all-time aggregates keep their template rows. Pure SQL, no capture path.
inline void replicateDays(Connection& db, int templateDays, int days) {
    struct Table {
        std::string name, columns, shifted;
    };
    // Summaries kept by triggers follow the copied rows by themselves: copying
    // them too would count every copied day twice (and a WITHOUT ROWID one
    // cannot be copied by rowid). The pattern also picks up a few keywords of
    // the triggers' heads; only table names are looked up in the set.
    std::set<std::string> triggerKept;
    const std::regex written(R"re((?:INSERT(?:\s+OR\s+\w+)?\s+INTO|UPDATE(?:\s+OR\s+\w+)?|DELETE\s+FROM)\s+"?(\w+)"?)re",
                             std::regex::icase);
    for (const auto& sql : db.fetchColumn<std::string>("SELECT sql FROM sqlite_master WHERE type = 'trigger'")) {
        for (std::sregex_iterator it(sql.begin(), sql.end(), written), end; it != end; ++it)
            triggerKept.insert((*it)[1].str());
    }
    std::vector<Table> tables;
    for (const auto& name : db.fetchColumn<std::string>(
             "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' ORDER BY name")) {
        if (!db.fetchOne<std::int64_t>("SELECT EXISTS (SELECT 1 FROM \"" + name + "\")").value_or(0)) continue;
        if (triggerKept.contains(name)) continue;
        Table table{name, "", ""};
        bool dated = false;
        auto info = db.prepare("SELECT name, pk FROM pragma_table_info(?)");
        info.bind(1, name);
        while (info.step()) {
            const std::string column = info.columnText(0);
            if (info.columnInt64(1) > 0 && column == "id") continue;
            const std::string quoted = "\"" + column + "\"";
            std::string expression = quoted;
            if (column == "date" || column == "day" || column == "day_key") {
                expression = "date(" + quoted + ", '+' || ?1 || ' days')";
                dated = true;
            } else if (column == "attempt_id") {
                expression = "CASE WHEN " + quoted + " IS NULL THEN NULL ELSE " + quoted + " || '-' || ?1 END";
            } else if (column == "timestamp" || column.ends_with("_ms") || column.ends_with("_ts") ||
                       column == "start_ts" || column == "end_ts") {
                expression = "CASE WHEN typeof(" + quoted + ") = 'integer' AND " + quoted +
                             " > 1000000000000 THEN " + quoted + " + ?1 * 86400000 ELSE " + quoted + " END";
                dated = dated || column == "timestamp" || column.ends_with("_ts");
            }
            table.columns += (table.columns.empty() ? "" : ", ") + quoted;
            table.shifted += (table.shifted.empty() ? "" : ", ") + expression;
        }
        if (dated) tables.push_back(std::move(table));
    }
    std::map<std::string, std::int64_t> templateRows;
    for (const auto& table : tables)
        templateRows[table.name] = db.fetchOne<std::int64_t>("SELECT MAX(rowid) FROM \"" + table.name + "\"").value_or(0);
    for (int offset = templateDays; offset < days; offset += templateDays) {
        db.execute("BEGIN");
        for (const auto& table : tables) {
            auto copy = db.prepare("INSERT OR IGNORE INTO \"" + table.name + "\" (" + table.columns + ") SELECT " +
                                   table.shifted + " FROM \"" + table.name + "\" WHERE rowid <= ?2");
            copy.bind(1, static_cast<std::int64_t>(offset));
            copy.bind(2, templateRows[table.name]);
            copy.run();
        }
        db.execute("COMMIT");
        if ((offset / templateDays) % 26 == 0) std::fprintf(stderr, "  %d of %d days\n", offset, days);
    }
}

}  // namespace one_year_detail

// A fixture of `days` days (rounded up to whole weeks) of the same shape,
// made in minutes: one week is written through the production inserts, the
// rest copied from it in bulk SQL. Five years: `ensureBulkFixture(path, 1825)`.
// Its first day is the UTC day of `startMs`, by default 2025-01-01.
// Encrypted with `kBulkFixtureKeyText`; `openBulkFixture` opens it.
inline std::filesystem::path ensureBulkFixture(const std::filesystem::path& path, int days,
                                               std::int64_t startMs = kOneYearFixtureStartMs) {
    namespace fs = std::filesystem;
    constexpr int kTemplateDays = 7;
    pinOneYearFixtureTimeZone();
    if (fs::exists(path)) return path;
    const auto partial = one_year_detail::partialFixturePath(path);
    {
        Connection db(partial.string(), Connection::OpenMode::readWriteCreate);
        one_year_detail::prepareEmptyFixture(db, kBulkFixtureKeyText);
        std::mt19937_64 rng(20250101);
        const auto words = one_year_detail::vocabulary();
        std::fprintf(stderr, "Building a %d-day fixture at %s\n", days, path.c_str());
        db.execute("BEGIN");
        for (int day = 0; day < std::min(days, kTemplateDays); ++day)
            one_year_detail::writeDay(db, day, words, rng, startMs);
        db.execute("COMMIT");
        one_year_detail::replicateDays(db, kTemplateDays, days);
        // The mastery recompute at every start keeps only its last days of
        // daily rows: a history the program used up to its last day holds no
        // older ones.
        const std::int64_t endMs = startMs / 86'400'000 * 86'400'000 + std::int64_t(days + 6) / 7 * 7 * 86'400'000;
        const std::string cutoff = MasteryEngine::dayKey(MasteryEngine::kPruneDays, endMs - 1);
        for (const char* table : {"letter_transitions_daily", "user_word_mastery_daily"})
            db.run(std::string("DELETE FROM ") + table + " WHERE date < ?", cutoff);
        db.execute("ANALYZE");
        db.execute("PRAGMA journal_mode = WAL");
    }
    fs::rename(partial, path);
    return path;
}

inline std::unique_ptr<Connection> openBulkFixture(const std::filesystem::path& path) {
    pinOneYearFixtureTimeZone();
    auto db = std::make_unique<Connection>(path.string(), Connection::OpenMode::readWrite);
    database_open::applyCipherKey(*db, kBulkFixtureKeyText);
    return db;
}

}  // namespace tarnwick::bench
