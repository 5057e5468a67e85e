#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <regex>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <unicode/timezone.h>

#include "capture/SqliteSpellBackfillStore.hpp"
#include "models/DatabaseManager.hpp"
#include "models/OverviewSpanQueries.hpp"
#include "models/WordEventSummaries.hpp"
#include "models/queries/OverviewSourceQueries.hpp"
#include "models/queries/ResetStatistics.hpp"
#include "models/queries/WordAccuracyQueries.hpp"
#include "models/queries/WordEventInsertQueries.hpp"
#include "models/records/SettingsRecords.hpp"
#include "models/records/TypingBurst.hpp"
#include "models/records/WordEvent.hpp"
#include "tests/support/MigrationTestSupport.hpp"
#include "tests/support/RecordTestSupport.hpp"

namespace tarnwick {
namespace overview_words_test {

constexpr std::int64_t kStart = 1'741'219'200'000;  // 2025-03-06 00:00 UTC
constexpr std::int64_t kDay = 86'400'000;
constexpr int kGroups = 100;                         // bursts of six words, 113 minutes apart: eight days
constexpr std::int64_t kGroupSpacing = 113 * 60'000;

// One time zone for ICU, the C library and SQLite's 'localtime'; back to UTC after.
class ScopedZone {
public:
    explicit ScopedZone(const char* zone) {
        setenv("TZ", zone, 1);
        tzset();
        icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone(zone));
    }
    ~ScopedZone() { test::pinLocalTimeZoneToUtc(); }
    ScopedZone(const ScopedZone&) = delete;
    ScopedZone& operator=(const ScopedZone&) = delete;
};

std::string utcDay(std::int64_t ms) {
    const std::time_t seconds = ms / 1000;
    std::tm tm{};
    gmtime_r(&seconds, &tm);
    char text[11];
    std::strftime(text, sizeof text, "%Y-%m-%d", &tm);
    return text;
}

// Groups of six words with a burst around each (dated by UTC, so in another
// zone a burst's date and its words' local day part near midnight): two
// sources and rows without one, every application case, passive, drill and
// unclassified rows, the typing domains, learned words in two spellings.
void storeHistory(Connection& db, int firstGroup, int groups) {
    static const char* const kWords[] = {"there", "There", "other", "their", "tell", "café", "hello", "x1"};
    static const char* const kApps[] = {"com.a", "com.b", "com.a", "", "com.tarnwick.drill", "com.c"};
    static const char* const kDomains[] = {"prose", "code", "terminal", nullptr, "chat"};
    static int attempts = 0;  // unique among passive rows
    for (int g = firstGroup; g < firstGroup + groups; ++g) {
        const std::int64_t groupStart = kStart + g * kGroupSpacing;
        const char* source = g % 9 == 4 ? "Y" : "X";
        for (int i = 0; i < 6; ++i) {
            const int n = g * 6 + i;
            WordEvent event;
            event.timestamp = groupStart + i * 4'000;
            event.finalWord = event.firstAttempt = kWords[n % 8];
            if (n % 23 != 5) event.inputSourceId = source;
            const char* app = kApps[n % 6];
            if (n % 13 != 7) event.appBundleId = app;
            event.wasCorrected = n % 5 == 0;
            event.wasMisspelled = n % 7 == 0;
            event.isRealWord = n % 10 == 3 ? 0 : 1;
            if (const char* domain = kDomains[n % 5]) event.typingDomain = domain;
            switch (n % 11) {
                case 0:
                    event.eventSource = "drill";
                    event.appBundleId = "com.tarnwick.drill";
                    break;
                case 1: event.classificationSource = "pipeline_v1"; break;  // unclassified, not passive
                case 2: break;                                            // a legacy row, passive
                default:
                    event.eventSource = "passive";
                    event.attemptId = "attempt-" + std::to_string(++attempts);
            }
            word_event_insert_queries::insertWordEvent(event, db);
        }
        TypingBurst burst{std::nullopt, utcDay(groupStart), groupStart - 500, groupStart + 21'000 + (g % 3) * 5'000,
                          40, 50.0 + g % 17 + 0.25, std::string(source)};
        insertRecord(db, burst);
    }
}

// Typing, deletions and repairs that touch each column the copy keeps, words
// stored into bursts already stored, bursts moved and deleted.
void changeHistory(Connection& db, int seed) {
    storeHistory(db, kGroups + seed % 7, 2);
    for (int i = 0; i < 3; ++i) {
        WordEvent late;
        late.timestamp = kStart + (seed + i * 13) % kGroups * kGroupSpacing + 9'000 + i;
        late.finalWord = late.firstAttempt = "late";
        late.inputSourceId = "X";
        late.appBundleId = i == 2 ? "com.b" : "com.a";
        word_event_insert_queries::insertWordEvent(late, db);
    }
    db.run("UPDATE typing_bursts SET end_ts = end_ts + 40000 WHERE id % 13 = ?", seed % 13);
    db.run("UPDATE typing_bursts SET start_ts = start_ts + 6000 WHERE id % 11 = ?", seed % 11);
    db.run("DELETE FROM typing_bursts WHERE id % 17 = ?", seed % 17);
    db.run("DELETE FROM word_events WHERE id % 23 = ?", seed % 23);
    db.run("UPDATE word_events SET input_source_id = 'Y' WHERE id % 29 = ?", seed % 29);
    db.run("UPDATE word_events SET was_misspelled = 1 - was_misspelled, is_real_word = 1 WHERE id % 19 = ?", seed % 19);
    db.run("UPDATE word_events SET was_corrected = 1 - was_corrected WHERE id % 17 = ?", seed % 17);
    db.run("UPDATE word_events SET app_bundle_id = CASE app_bundle_id WHEN 'com.a' THEN 'com.b' ELSE 'com.a' END "
           "WHERE id % 31 = ? AND event_source IS NOT 'drill'",
           seed % 31);
    db.run("UPDATE word_events SET final_word = 'Other', timestamp = timestamp + 3600000 WHERE id % 37 = ?", seed % 37);
    db.run("UPDATE word_events SET typing_domain = 'code' WHERE id % 41 = ?", seed % 41);
    db.run("UPDATE word_events SET classification_source = 'pipeline_v1' WHERE event_source IS NULL AND id % 43 = ?",
           seed % 43);
}

void learnWords(Connection& db) {
    db.execute("INSERT INTO learned_words (word, first_seen_date, learned_at) VALUES "
               "('there', '2025-03-01', 1), ('hello', '2025-03-01', NULL)");
}

std::string number(double value) {
    char text[40];
    std::snprintf(text, sizeof text, "%.10g", value);
    return text;
}

// Every read the copy serves, of one source, line by line.
std::vector<std::string> readAll(Connection& db, const std::string& source) {
    std::vector<std::string> out;
    std::vector<std::string> days;
    for (int d = -1; d <= 10; ++d) days.push_back(utcDay(kStart + d * kDay));
    const auto appLine = [](const char* kind, const OverviewProjectionAppDayRow& row) {
        return std::string(kind) + " " + row.date + " " + row.appBundleId + " " + std::to_string(row.wordCount) +
               " " + std::to_string(row.cleanWordCount) + " " + number(row.weightedWpmNumerator) + " " +
               number(row.weightedWpmDenominator);
    };
    // The application rows day by day, and the days read together.
    for (const auto& excluded : {std::set<std::string>{}, std::set<std::string>{"com.b"}}) {
        for (const auto& day : days) {
            for (const auto& row : overview_source_queries::computeOverviewAppDayRows(db, source, day, excluded))
                out.push_back(appLine("app", row));
        }
        for (const auto& row : fetchOverviewAppDayRows(db, source, days, excluded)) out.push_back(appLine("apps", row));
    }
    for (const auto& day : days) {
        if (const auto row = overview_source_queries::computeOverviewDayRow(db, source, day)) {
            out.push_back("day " + day + " " + number(row->weightedWpmNumerator) + " " +
                          number(row->weightedWpmDenominator) + " " + number(row->peakBurstWpm) + " " +
                          std::to_string(row->burstCount));
        }
    }
    const auto spans = {std::pair<std::optional<std::string>, std::optional<std::string>>{},
                        {days[3], days[6]}};
    for (const auto& [first, last] : spans) {
        for (const auto& row : fetchOverviewBurstDayRows(db, source, first, last)) {
            out.push_back("bursts " + row.date + " " + number(row.weightedWpmNumerator) + " " +
                          number(row.peakBurstWpm) + " " + std::to_string(row.burstCount));
        }
    }
    const std::vector<std::pair<std::optional<std::int64_t>, std::optional<std::int64_t>>> windows{
        {}, {kStart + 2 * kDay + 3'600'000, std::nullopt}, {kStart + kDay, kStart + 4 * kDay}};
    for (const auto& [start, end] : windows) {
        const auto counts = word_accuracy_queries::fetchGradableWordCounts(db, source, start, end);
        out.push_back("graded " + std::to_string(counts.gradableWords) + " " + std::to_string(counts.firstPassMisses));
    }
    std::sort(out.begin(), out.end());  // rows of equal counts come in no set order
    return out;
}

// What the reads give over the words themselves, the copy set aside.
std::vector<std::string> readSlowly(Connection& db, const std::string& source) {
    const auto ready = fetchSettingValue(db, overview_words::kReadyKey);
    db.run("DELETE FROM settings WHERE key = ?", std::string(overview_words::kReadyKey));
    auto reading = readAll(db, source);
    if (ready) saveSettingValue(db, overview_words::kReadyKey, *ready);
    return reading;
}

// The same reads from the copy and from the words, in zones that move the
// local days: whole hours with a clock change inside the history, half hours.
void expectCopyReadsAsTheWords(Connection& db) {
    ASSERT_TRUE(overview_words::ready(db));
    for (const char* zone : {"UTC", "America/New_York", "Asia/Kolkata"}) {
        ScopedZone scoped(zone);
        for (const char* source : {"X", "Y", "Z"}) {
            const auto fast = readAll(db, source);
            EXPECT_EQ(fast, readSlowly(db, source)) << zone << " " << source;
            if (std::string(source) == "X") {
                EXPECT_GT(fast.size(), 30u);
            }
        }
    }
}

// An upgrade: history stored before the migration, then typing, deletions
// and repairs while the fill runs in small batches.
TEST(OverviewWordsTest, FilledCopyReadsAsTheWordsDo) {
    test::MigratedDatabase database;
    Connection& db = database.db();
    database.migrateThrough("v95_drill_word_summaries");
    learnWords(db);
    storeHistory(db, 0, kGroups);
    database.migrateAll();
    EXPECT_EQ(database.row("SELECT filled_through_id, fill_ceiling_id FROM overview_word_fill"), "0|600");
    EXPECT_FALSE(overview_words::ready(db));

    changeHistory(db, 1000);
    int batches = 0;
    while (!overview_words::fillBatch(db, 150)) changeHistory(db, 2000 + ++batches * 100);
    EXPECT_EQ(batches, 3);  // 600 ids in spans of 150, the progress kept between writes
    changeHistory(db, 9000);
    expectCopyReadsAsTheWords(db);

    // The triggers kept what a fill from scratch makes.
    const auto copy = [&] {
        return database.rows("SELECT * FROM overview_words ORDER BY input_source_id, timestamp, word_event_id") +
               database.rows("SELECT * FROM overview_word_grades ORDER BY input_source_id, word_key") +
               database.rows("SELECT * FROM overview_app_quarters ORDER BY input_source_id, quarter, app_bundle_id") +
               database.rows("SELECT * FROM overview_burst_app_quarters ORDER BY burst_id, quarter, app_bundle_id") +
               database.rows("SELECT * FROM overview_burst_words ORDER BY burst_id");
    };
    const auto kept = copy();
    db.execute("DELETE FROM overview_words; UPDATE overview_word_fill SET filled_through_id = 0,"
               " fill_ceiling_id = (SELECT MAX(id) FROM word_events);");
    EXPECT_EQ(database.row("SELECT (SELECT COUNT(*) FROM overview_word_grades) +"
                           " (SELECT COUNT(*) FROM overview_app_quarters) +"
                           " (SELECT COUNT(*) FROM overview_burst_app_quarters) +"
                           " (SELECT COUNT(*) FROM overview_burst_words)"),
              "0");
    db.run("DELETE FROM settings WHERE key = ?", std::string(overview_words::kReadyKey));
    while (!overview_words::fillBatch(db, 1000)) {
    }
    EXPECT_EQ(copy(), kept);
    EXPECT_EQ(database.row("SELECT COUNT(*) FROM overview_words WHERE input_source_id IS NULL"), "0");
}

// Every summary the word events' triggers keep, row by row.
std::string summaryTables(test::MigratedDatabase& database) {
    return database.rows("SELECT * FROM overview_words ORDER BY input_source_id, timestamp, word_event_id") +
           database.rows("SELECT * FROM overview_word_grades ORDER BY input_source_id, word_key") +
           database.rows("SELECT * FROM overview_app_quarters ORDER BY input_source_id, quarter, app_bundle_id") +
           database.rows("SELECT * FROM overview_burst_app_quarters ORDER BY burst_id, quarter, app_bundle_id") +
           database.rows("SELECT * FROM overview_burst_words ORDER BY burst_id") +
           database.rows("SELECT * FROM drill_word_summaries ORDER BY input_source_id, final_word");
}

// The overview's copy, the drill word summaries, the word event summaries and
// the corrected counts filled again from the words.
void refillSummaries(Connection& db) {
    db.execute("DELETE FROM overview_words; DELETE FROM drill_word_summaries;"
               " DELETE FROM word_event_hourly_words; DELETE FROM word_event_source_counts;"
               " DELETE FROM word_corrected_counts;");
    for (const char* fill :
         {"overview_word_fill", "drill_word_summary_fill", "word_event_summary_fill", "word_corrected_count_fill"}) {
        db.execute(std::string("UPDATE ") + fill +
                   " SET filled_through_id = 0, fill_ceiling_id = (SELECT MAX(id) FROM word_events)");
    }
    db.run("DELETE FROM settings WHERE key IN (?, ?, ?, ?)", std::string(overview_words::kReadyKey),
           std::string(drill_word_summaries::kReadyKey), std::string(word_event_summaries::kReadyKey),
           std::string(word_corrected_counts::kReadyKey));
    for (const auto fillBatch : {&overview_words::fillBatch, &drill_word_summaries::fillBatch,
                                 &word_event_summaries::fillBatch, &word_corrected_counts::fillBatch}) {
        while (!fillBatch(db, 1000)) {
        }
    }
}

// One passive word of source X typed as prose in com.a.
WordEvent passiveProseWord(const char* word, int real, std::int64_t timestamp, std::string attemptId) {
    WordEvent event;
    event.timestamp = timestamp;
    event.finalWord = event.firstAttempt = word;
    event.inputSourceId = "X";
    event.appBundleId = "com.a";
    event.typingDomain = "prose";
    event.isRealWord = real;
    event.eventSource = "passive";
    event.attemptId = std::move(attemptId);
    return event;
}

// A change of only the spelling flags adjusts the summaries in place; with
// any other column the word is filed again in full. Both keep what a fill
// from the words makes.
TEST(OverviewWordsTest, SpellingFlagChangesKeepWhatAFillFromTheWordsMakes) {
    test::MigratedDatabase database;
    Connection& db = database.db();
    database.migrateAll();
    learnWords(db);
    storeHistory(db, 0, kGroups);
    // Flagged words whose clearing moves a word's latest wrong time in an
    // application back, or takes its only gradable rows out of its graded counts.
    std::vector<std::int64_t> alwaysCleared, keptFlagged;
    for (const auto& [word, real, at] : {std::tuple{"quokka", 1, 2}, std::tuple{"quokka", 1, 5},
                                         std::tuple{"Quokka", 1, 7}, std::tuple{"wombat", 0, 4}}) {
        auto event =
            passiveProseWord(word, real, kStart + at * kDay, std::string("flagged-") + word + std::to_string(at));
        event.wasMisspelled = true;
        const auto id = word_event_insert_queries::insertWordEvent(event, db).id;
        (at == 2 ? keptFlagged : alwaysCleared).push_back(id.value());
    }
    // Marked below: a corrected word that was not gradable, so that it enters the grades while
    // its application's clean words stay, and a word whose drill summary has no wrong time yet.
    std::vector<std::int64_t> marked;
    for (const auto& [word, real, corrected] : {std::tuple{"gnus", 0, true}, std::tuple{"newt", 1, false}}) {
        auto event = passiveProseWord(word, real, kStart + 6 * kDay, std::string("marked-") + word);
        event.wasCorrected = corrected;
        marked.push_back(word_event_insert_queries::insertWordEvent(event, db).id.value());
    }
    const auto stored = summaryTables(database);

    // The misspelling repairs' writes: words marked outside one application, others cleared.
    std::vector<std::int64_t> cleared;
    for (const auto id : db.fetchColumn<std::int64_t>("SELECT id FROM word_events ORDER BY id")) {
        if (std::ranges::find(keptFlagged, id) != keptFlagged.end()) continue;
        if (std::ranges::find(marked, id) != marked.end()) continue;
        if (std::ranges::find(alwaysCleared, id) != alwaysCleared.end()) cleared.push_back(id);
        else if (id % 3 == 0) marked.push_back(id);
        else if (id % 4 == 1) cleared.push_back(id);
    }
    EXPECT_GT(SqliteSpellBackfillStore::applyFlagChange(db, true, marked, {"com.c"}, "progress", 1), 50);
    EXPECT_GT(SqliteSpellBackfillStore::applyFlagChange(db, false, cleared, {}, "progress", 2), 5);
    // What the repairs' flag changes leave is what the words make.
    const auto repaired = summaryTables(database);
    EXPECT_NE(repaired, stored);
    EXPECT_EQ(database.rows("SELECT app_real_wrong, app_real_wrong_last_ms - " + std::to_string(kStart) +
                            " FROM drill_word_summaries WHERE final_word = 'quokka'"),
              "1|" + std::to_string(2 * kDay) + "\n");
    EXPECT_EQ(database.rows("SELECT COUNT(*) FROM overview_word_grades WHERE word_key = 'wombat'"), "0\n");
    refillSummaries(db);
    EXPECT_EQ(summaryTables(database), repaired);
    // The language re-score sets both flags; an update may name columns it leaves as they were.
    db.run("UPDATE word_events SET was_misspelled = 1 - was_misspelled, is_real_word = 1 - is_real_word "
           "WHERE id % 5 = 2");
    db.run("UPDATE word_events SET was_misspelled = 1 - was_misspelled, app_bundle_id = app_bundle_id, "
           "final_word = final_word, timestamp = timestamp WHERE id % 6 = 1");
    db.run("UPDATE word_events SET was_misspelled = was_misspelled, is_real_word = is_real_word WHERE id % 8 = 3");
    // A word's only gradable row leaves its graded counts, another's first one enters them.
    for (const auto& [word, real] : {std::pair{"zebra", 1}, std::pair{"yak", 0}}) {
        word_event_insert_queries::insertWordEvent(
            passiveProseWord(word, real, kStart + 3 * kDay, std::string("only-") + word), db);
    }
    EXPECT_EQ(database.rows("SELECT word_key FROM overview_word_grades WHERE word_key IN ('zebra', 'yak')"), "zebra\n");
    db.run("UPDATE word_events SET is_real_word = 0 WHERE final_word = 'zebra'");
    db.run("UPDATE word_events SET was_misspelled = 1 WHERE final_word = 'yak'");
    EXPECT_EQ(database.rows("SELECT word_key FROM overview_word_grades WHERE word_key IN ('zebra', 'yak')"), "yak\n");
    const auto flagged = summaryTables(database);
    EXPECT_NE(flagged, stored);
    refillSummaries(db);
    EXPECT_EQ(summaryTables(database), flagged);

    db.run("UPDATE word_events SET was_misspelled = 1 - was_misspelled, was_corrected = 1 - was_corrected "
           "WHERE id % 7 = 3");
    db.run("UPDATE word_events SET was_misspelled = 1, final_word = 'Other' WHERE id % 11 = 4");
    db.run("UPDATE word_events SET is_real_word = 0, typing_domain = 'code' WHERE id % 13 = 5");
    db.run("UPDATE word_events SET was_misspelled = 1 - was_misspelled, timestamp = timestamp + 60000 "
           "WHERE id % 17 = 6");
    db.run("UPDATE word_events SET was_misspelled = 0, app_bundle_id = 'com.b' "
           "WHERE id % 19 = 7 AND event_source IS NOT 'drill'");
    db.run("UPDATE word_events SET was_misspelled = 1, input_source_id = 'Y' WHERE id % 23 = 8");
    const auto changed = summaryTables(database);
    EXPECT_NE(changed, flagged);
    expectCopyReadsAsTheWords(db);
    refillSummaries(db);
    EXPECT_EQ(summaryTables(database), changed);
}

// The classification stamps set `classification_source` on every corrected
// word; a row counts by it only when stored as 'legacy' or with no source.
// Stamping any other row writes nothing to the summaries; a flag changed
// beside it is still filed, and a legacy row's stamp files the row again.
// Either way they stay what a fill from the words makes.
TEST(OverviewWordsTest, AClassificationStampMovesTheSummariesOnlyWhereItsSourceCounts) {
    test::MigratedDatabase database;
    Connection& db = database.db();
    database.migrateAll();
    learnWords(db);
    storeHistory(db, 0, kGroups);
    const auto summaries = [&] {
        return summaryTables(database) +
               database.rows("SELECT * FROM word_event_hourly_words ORDER BY input_source_id, timestamp, word_event_id") +
               database.rows("SELECT * FROM word_event_source_counts ORDER BY input_source_id") +
               database.rows("SELECT * FROM word_corrected_counts ORDER BY final_word");
    };
    const auto refill = [&] {
        refillSummaries(db);
        return summaries();
    };
    // Every write the triggers make to a summary table.
    db.execute("CREATE TEMP TABLE summary_writes (n INTEGER NOT NULL); INSERT INTO summary_writes VALUES (0);");
    for (const char* table : {"overview_words", "overview_word_grades", "overview_app_quarters", "drill_word_summaries",
                              "word_event_hourly_words", "word_event_source_counts", "word_corrected_counts"}) {
        for (const char* event : {"INSERT", "UPDATE", "DELETE"}) {
            db.execute(std::string("CREATE TEMP TRIGGER count_") + event + "_" + table + " AFTER " + event + " ON main." +
                       table + " BEGIN UPDATE summary_writes SET n = n + 1; END;");
        }
    }
    const auto writesOf = [&](const std::string& sql) {
        db.execute("UPDATE summary_writes SET n = 0");
        db.execute(sql);
        return database.row("SELECT n FROM summary_writes");
    };
    const std::string stamp = "UPDATE word_events SET classification_source = 'pipeline_v1', error_types = '[]'";
    const auto stored = summaries();

    const std::string unstamped = " WHERE event_source = 'passive' AND classification_source = 'legacy_detect'";
    EXPECT_EQ(writesOf(stamp + unstamped + " AND id % 3 != 0"), "0");
    EXPECT_GT(db.fetchOne<std::int64_t>("SELECT changes()").value_or(0), 200);
    EXPECT_EQ(summaries(), stored);
    db.execute("UPDATE word_events SET was_misspelled = 1 - was_misspelled, is_real_word = 1,"
               " classification_source = 'pipeline_v1'" + unstamped);
    EXPECT_GT(db.fetchOne<std::int64_t>("SELECT changes()").value_or(0), 100);
    const auto flagged = summaries();
    EXPECT_NE(flagged, stored);
    EXPECT_EQ(refill(), flagged);

    db.execute("UPDATE word_events SET event_source = 'legacy', classification_source = 'legacy_detect'"
               " WHERE event_source = 'passive' AND id % 4 = 1");
    EXPECT_NE(writesOf(stamp + " WHERE event_source = 'legacy'"), "0");
    const auto legacy = summaries();
    EXPECT_EQ(refill(), legacy);
}

// Words marked while the summaries are filled from the words: those not filled
// yet are left to the fills, which read them marked.
TEST(OverviewWordsTest, WordsMarkedWhileTheFillsRunAreLeftToThem) {
    test::MigratedDatabase database;
    Connection& db = database.db();
    database.migrateAll();
    learnWords(db);
    storeHistory(db, 0, kGroups);
    const std::int64_t last = db.fetchOne<std::int64_t>("SELECT MAX(id) FROM word_events").value();
    db.execute("DELETE FROM overview_words; DELETE FROM drill_word_summaries;");
    db.run("UPDATE overview_word_fill SET filled_through_id = 0, fill_ceiling_id = ?", last);
    db.run("UPDATE drill_word_summary_fill SET filled_through_id = 0, fill_ceiling_id = ?", last);
    db.run("DELETE FROM settings WHERE key IN (?, ?)", std::string(overview_words::kReadyKey),
           std::string(drill_word_summaries::kReadyKey));
    ASSERT_FALSE(overview_words::fillBatch(db, last / 2));
    ASSERT_FALSE(drill_word_summaries::fillBatch(db, last / 3));
    std::vector<std::int64_t> marked;
    for (std::int64_t id = 1; id <= last; id += 2) marked.push_back(id);
    EXPECT_GT(SqliteSpellBackfillStore::applyFlagChange(db, true, marked, {}, "progress", 1), 50);
    while (!overview_words::fillBatch(db, 1000)) {
    }
    while (!drill_word_summaries::fillBatch(db, 1000)) {
    }
    const auto filled = summaryTables(database);
    refillSummaries(db);
    EXPECT_EQ(summaryTables(database), filled);
}

// The misspelling repair marks words with the triggers off and keeps what
// the flag triggers keep itself; the word triggers that fire on other column
// changes do nothing when the flag alone turns. A trigger added on the flag
// has to be kept there too.
TEST(OverviewWordsTest, TheTriggersOnTheMisspellingFlagAreTheOnesTheRepairKeeps) {
    test::MigratedDatabase database;
    Connection& db = database.db();
    database.migrateAll();
    const std::regex header(R"(\b(BEFORE|AFTER|INSTEAD\s+OF)\s+UPDATE(\s+OF\s+([\s\S]*?))?\s+ON\s+word_events\b)",
                            std::regex::icase);
    const std::regex separator(R"([\s,]+)");
    std::vector<std::string> firing;
    for (const auto& name : db.fetchColumn<std::string>(
             "SELECT name FROM sqlite_master WHERE type = 'trigger' AND tbl_name = 'word_events' ORDER BY name")) {
        const auto sql = db.fetchOne<std::string>("SELECT sql FROM sqlite_master WHERE name = ?", name).value();
        std::smatch match;
        if (!std::regex_search(sql, match, header)) continue;
        bool fires = !match[2].matched;  // without a column list: on every change
        const std::string columns = match[3].str();
        for (std::sregex_token_iterator column(columns.begin(), columns.end(), separator, -1), end;
             column != end; ++column) {
            fires = fires || column->str() == "was_misspelled";
        }
        if (fires) firing.push_back(name);
    }
    EXPECT_EQ(firing, (std::vector<std::string>{"trg_drill_word_summaries_flags_update",
                                                "trg_drill_word_summaries_update", "trg_overview_words_flags_update",
                                                "trg_overview_words_update", "trg_weakness_tally_days_update"}));
}

TEST(OverviewWordsTest, NewDatabaseIsReadyAndResetStatisticsKeepsItTrue) {
    test::RecordDatabase database;
    Connection& db = database.db();
    EXPECT_TRUE(overview_words::ready(db));
    learnWords(db);
    storeHistory(db, 0, 40);
    expectCopyReadsAsTheWords(db);

    reset_statistics::resetStatistics(db);
    EXPECT_EQ(database.row("SELECT COUNT(*) FROM overview_words"), "0");
    EXPECT_EQ(database.row("SELECT COUNT(*) FROM overview_word_grades"), "0");
    EXPECT_EQ(database.row("SELECT COUNT(*) FROM overview_app_quarters"), "0");
    EXPECT_EQ(database.row("SELECT COUNT(*) FROM overview_burst_app_quarters"), "0");
    EXPECT_EQ(database.row("SELECT COUNT(*) FROM overview_burst_words"), "0");
    EXPECT_TRUE(overview_words::ready(db));
    storeHistory(db, 10, 40);
    expectCopyReadsAsTheWords(db);
}

}  // namespace overview_words_test
}  // namespace tarnwick
