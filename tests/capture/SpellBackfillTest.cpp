#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <stop_token>

#include "tests/capture/ForwardingSpellBackfillStore.hpp"
#include "tests/capture/SpellingFixture.hpp"
#include "capture/SqliteSpellBackfillStore.hpp"
#include "models/db/Connection.hpp"
#include "models/db/DatabaseError.hpp"
#include "diagnostics/AppLog.hpp"
#include "tests/support/LogRingMark.hpp"

namespace tarnwick {
namespace {

using test::codes;

constexpr std::int64_t kDay1 = 1'700'000'000'000;  // two instants a day apart
constexpr std::int64_t kDay2 = kDay1 + 86'400'000;

// An in-memory database with the columns the repairs use.
class BackfillDatabase {
public:
    BackfillDatabase() {
        exec("CREATE TABLE settings (key TEXT PRIMARY KEY, value TEXT);"
             "CREATE TABLE word_events (id INTEGER PRIMARY KEY, final_word TEXT, was_misspelled INTEGER NOT NULL DEFAULT 0,"
             " timestamp INTEGER, app_bundle_id TEXT, event_source TEXT, classification_source TEXT, input_source_id TEXT,"
             " was_corrected INTEGER NOT NULL DEFAULT 0, is_real_word INTEGER, typing_domain TEXT);"
             // No fill bounds: the summaries the repair keeps of marked words are
             // not there to keep.
             "CREATE TABLE overview_word_fill (filled_through_id INTEGER, fill_ceiling_id INTEGER);"
             "CREATE TABLE drill_word_summary_fill (filled_through_id INTEGER, fill_ceiling_id INTEGER);"
             "CREATE TABLE daily_stats (date TEXT, input_source_id TEXT, misspelled_words INTEGER,"
             " PRIMARY KEY (date, input_source_id));"
             "CREATE TABLE insight_app_daily (date TEXT, input_source_id TEXT, app_bundle_id TEXT,"
             " correct_words INTEGER, PRIMARY KEY (date, input_source_id, app_bundle_id));"
             "CREATE TABLE insight_word_length_daily (date TEXT, input_source_id TEXT, length_bucket TEXT,"
             " correct_words INTEGER, PRIMARY KEY (date, input_source_id, length_bucket));");
    }

    void exec(const std::string& sql) {
        char* error = nullptr;
        ASSERT_EQ(sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    }
    std::string query(const std::string& sql) {
        std::string out;
        sqlite3_exec(
            db_, sql.c_str(),
            [](void* target, int columns, char** values, char**) {
                auto& text = *static_cast<std::string*>(target);
                for (int i = 0; i < columns; ++i) text += std::string(i ? "|" : "") + (values[i] ? values[i] : "NULL");
                text += ";";
                return 0;
            },
            &out, nullptr);
        return out;
    }
    void addEvent(const std::string& word, int misspelled, std::int64_t timestamp = kDay1,
                  const std::string& app = "org.example.Editor", const std::string& source = "us",
                  const std::string& eventSource = "passive") {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db_,
                           "INSERT INTO word_events (final_word, was_misspelled, timestamp, app_bundle_id, event_source,"
                           " classification_source, input_source_id) VALUES (?, ?, ?, ?, ?, 'pipeline_v2', ?)",
                           -1, &statement, nullptr);
        sqlite3_bind_text(statement, 1, word.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(statement, 2, misspelled);
        sqlite3_bind_int64(statement, 3, timestamp);
        sqlite3_bind_text(statement, 4, app.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(statement, 5, eventSource.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(statement, 6, source.c_str(), -1, SQLITE_TRANSIENT);
        EXPECT_EQ(sqlite3_step(statement), SQLITE_DONE);
        sqlite3_finalize(statement);
    }
    void addDailyStats(std::int64_t timestamp, const std::string& source, int misspelled) {
        exec("INSERT INTO daily_stats VALUES (date(" + std::to_string(timestamp) + " / 1000, 'unixepoch', 'localtime'), '" +
             source + "', " + std::to_string(misspelled) + ")");
    }
    std::string misspelledWords() {
        return query("SELECT final_word FROM word_events WHERE was_misspelled = 1 ORDER BY id");
    }
    std::string dailyCounts() { return query("SELECT input_source_id, misspelled_words FROM daily_stats ORDER BY date, input_source_id"); }

    Connection connection{":memory:", Connection::OpenMode::readWriteCreate};
    sqlite3* db_ = connection.handle();
};

std::vector<std::string> eventsSince(const test::LogRingMark& mark) {
    std::vector<std::string> out;
    for (const auto& line : mark.linesSince()) {
        const auto at = line.find("event=capture.spell_check_engine.");
        if (at == std::string::npos) continue;
        const auto name = line.substr(at + 33);
        out.push_back(name.substr(0, name.find(' ')));
    }
    return out;
}

TEST(SpellBackfill, NothingToCheckWritesTheMarker) {
    test::SpellingFixture f;
    BackfillDatabase db;
    SqliteSpellBackfillStore store(db.connection);
    db.addEvent("ab", 0);
    const test::LogRingMark before;
    f.engine().runMisspellingBackfill(store);
    EXPECT_EQ(eventsSince(before),
              (std::vector<std::string>{"starting_spell_check_backfill_for_existing_word_events",
                                        "backfill_unique_words_to_check", "backfill_misspelled_words_found",
                                        "backfill_complete_no_misspelled_words_found"}));
    EXPECT_EQ(store.settingValue("spell_backfill_v1_done").value_or(""), "1");
    const test::LogRingMark again;
    f.engine().runMisspellingBackfill(store);
    EXPECT_TRUE(eventsSince(again).empty());
}

TEST(SpellBackfill, MarksRejectedPassiveWordsAndRecountsEachInputSource) {
    test::SpellingFixture f;
    f.setTypingLanguages(codes({"en"}));
    BackfillDatabase db;
    db.addEvent("hosue", 0);
    db.addEvent("hosue ", 0, kDay1, "org.example.Editor", "de");   // judged trimmed, stored form updated
    db.addEvent("colour", 0);
    db.addEvent("hosue", 0, kDay1, "com.microsoft.VSCode");         // a code editor: left alone
    db.addEvent("hosue", 0, kDay1, "com.tarnwick.drill");           // drills are never passive
    db.addEvent("hosue", 0, kDay1, "org.example.Editor", "us", "drill");
    db.addEvent("abc1", 0);
    db.addEvent("file_name", 0);
    db.addEvent("don't", 0);
    db.addEvent("дом", 0);                                          // no Russian dictionary: cannot be judged
    db.addEvent("   ", 0);                                          // nothing left to judge
    db.addDailyStats(kDay1, "us", 0);
    db.addDailyStats(kDay1, "de", 0);
    SqliteSpellBackfillStore store(db.connection);
    const test::LogRingMark before;
    f.engine().runMisspellingBackfill(store);
    EXPECT_EQ(db.misspelledWords(), "hosue;hosue ;don't;");
    EXPECT_EQ(db.dailyCounts(), "de|1;us|2;");
    const auto events = eventsSince(before);
    ASSERT_EQ(events.size(), 5u);
    EXPECT_EQ(events[3], "backfill_marked_word_events_as_misspelled");
    EXPECT_NE(AppLog::recentLines(10).back().find("spell_check_backfill_complete"), std::string::npos);
    EXPECT_EQ(store.settingValue("spell_backfill_v1_done").value_or(""), "1");
}

TEST(SpellBackfill, ClearsFalsePositivesAndResetsDaysLeftWithoutMisspellings) {
    test::SpellingFixture f;
    f.learned.setWords({"tarnwick"});
    f.engine().reloadLearnedWords();
    f.setTypingLanguages(codes({"en", "de"}));
    BackfillDatabase db;
    db.addEvent("haus", 1);                   // German accepts it
    db.addEvent("house", 1, kDay1, "org.example.Editor", "de");
    db.addEvent("zebra", 1, kDay2);           // the system word list
    db.addEvent("tarnwick", 1, kDay2);        // a learned word
    db.addEvent("hosue", 1, kDay2);           // stays misspelled
    db.addDailyStats(kDay1, "us", 1);
    db.addDailyStats(kDay1, "de", 1);
    db.addDailyStats(kDay2, "us", 3);
    db.addDailyStats(kDay2 + 86'400'000, "us", 7);  // a day without word events keeps its count
    SqliteSpellBackfillStore store(db.connection);
    f.engine().runFalsePositiveBackfill(store, "spell_backfill_v2_done");
    EXPECT_EQ(db.misspelledWords(), "hosue;");
    EXPECT_EQ(db.dailyCounts(), "de|0;us|0;us|1;us|7;");
    EXPECT_EQ(store.settingValue("spell_backfill_v2_done").value_or(""), "1");
    EXPECT_FALSE(store.settingValue("spell_backfill_v3_done").has_value());
    EXPECT_NE(AppLog::recentLines(10).back().find("event=capture.spell_check_engine.backfill_complete"), std::string::npos);
}

// The real store; counts the pages of each kind of walk.
struct CountingStore : test::ForwardingSpellBackfillStore {
    explicit CountingStore(Connection& db) : ForwardingSpellBackfillStore(sqlite), sqlite(db) {}
    Page readMisspellingCandidates(std::int64_t after, const std::vector<std::string>& ids, PageBound bound) override {
        ++misspellingPages;
        return sqlite.readMisspellingCandidates(after, ids, bound);
    }
    Page readFalsePositiveCandidates(std::int64_t after, PageBound bound) override {
        ++falsePositivePages;
        return sqlite.readFalsePositiveCandidates(after, bound);
    }
    Page readRepairCandidates(std::int64_t after, const std::vector<std::string>& ids, PageBound bound) override {
        ++repairPages;
        return sqlite.readRepairCandidates(after, ids, bound);
    }
    SqliteSpellBackfillStore sqlite;  // what it forwards to
    int misspellingPages = 0, falsePositivePages = 0, repairPages = 0;
};

// The walks of the false-positive repair under two markers: one walk clears
// what both would, and writes both markers; a marker an earlier version
// wrote still leaves the later one its own walk.
TEST(SpellBackfill, OneWalkDoesTheLaterFalsePositiveRepairsItCovers) {
    const std::vector<std::string> markers{"spell_backfill_v2_done", "spell_backfill_v3_done"};
    for (const bool earlierWalkDone : {false, true}) {
        SCOPED_TRACE(earlierWalkDone ? "the first marker written before" : "both pending");
        test::SpellingFixture f;
        BackfillDatabase db;
        db.addEvent("house", 1);
        db.addEvent("hosue", 1);
        db.addDailyStats(kDay1, "us", 2);
        CountingStore store(db.connection);
        if (earlierWalkDone) store.setSettingValue("1", markers[0]);
        f.engine().runFalsePositiveBackfills(store, markers);
        EXPECT_EQ(db.misspelledWords(), "hosue;");
        EXPECT_EQ(db.dailyCounts(), "us|1;");
        EXPECT_EQ(store.falsePositivePages, 1);
        for (const auto& marker : markers) EXPECT_EQ(store.settingValue(marker).value_or(""), "1") << marker;
    }
}

TEST(SpellBackfill, AFailedUpdateChangesNothingAndLeavesNoMarker) {
    test::SpellingFixture f;
    f.setTypingLanguages(codes({"en"}));
    BackfillDatabase db;
    db.addEvent("hosue", 0);
    db.exec("DROP TABLE daily_stats");  // the recount fails after the update
    SqliteSpellBackfillStore store(db.connection);
    f.engine().runMisspellingBackfill(store);
    EXPECT_EQ(db.misspelledWords(), "");
    EXPECT_FALSE(store.settingValue("spell_backfill_v1_done").has_value());
    EXPECT_NE(AppLog::recentLines(10).back().find("spell_check_backfill_failed"), std::string::npos);
}

TEST(SpellBackfill, OneBatchChangesItsEventsRecountsTheirDaysAndSavesTheProgressTogether) {
    BackfillDatabase db;
    db.exec("BEGIN");
    for (int i = 0; i < 1'200; ++i) db.addEvent("xq" + std::to_string(i) + "z", 0);
    db.addEvent("xqz", 0, kDay2);
    db.exec("COMMIT");
    db.addDailyStats(kDay1, "us", 0);
    db.addDailyStats(kDay2, "us", 5);  // no event of this day changes: its count stays
    SqliteSpellBackfillStore store(db.connection);
    std::vector<std::int64_t> ids;
    for (int i = 1; i <= 1'200; ++i) ids.push_back(i);
    EXPECT_EQ(store.markMisspelled(ids, SpellCheckEngine::codeEditorBundleIdentifiers(), "k_progress", 1'200), 1'200);
    EXPECT_EQ(db.dailyCounts(), "us|1200;us|5;");
    EXPECT_EQ(store.settingValue("k_progress").value_or(""), "1200");
    // An event that no longer qualifies is left alone.
    EXPECT_EQ(store.markMisspelled({1}, {}, "k_progress", 1'201), 0);
}

// Pages through a store and asks for a stop after `stopAfterWrites` writes.
class PagedStore final : public test::ForwardingSpellBackfillStore {
public:
    PagedStore(SpellBackfillStore& inner, std::stop_source& stop, int stopAfterWrites)
        : ForwardingSpellBackfillStore(inner), stop_(stop), stopAfterWrites_(stopAfterWrites) {}

    Page readMisspellingCandidates(std::int64_t after, const std::vector<std::string>& bundles, PageBound) override {
        pageStarts.push_back(after);
        return inner().readMisspellingCandidates(after, bundles, {.rows = rows});
    }
    Page readFalsePositiveCandidates(std::int64_t after, PageBound) override {
        pageStarts.push_back(after);
        return inner().readFalsePositiveCandidates(after, {.rows = rows});
    }
    Page readRepairCandidates(std::int64_t after, const std::vector<std::string>& bundles, PageBound) override {
        pageStarts.push_back(after);
        return inner().readRepairCandidates(after, bundles, {.rows = rows});
    }
    std::int64_t markMisspelled(const std::vector<std::int64_t>& ids, const std::vector<std::string>& bundles,
                                const std::string& key, std::int64_t progress) override {
        const auto changed = inner().markMisspelled(ids, bundles, key, progress);
        wrote(ids);
        return changed;
    }
    std::int64_t clearMisspelled(const std::vector<std::int64_t>& ids, const std::string& key,
                                 std::int64_t progress) override {
        const auto changed = inner().clearMisspelled(ids, key, progress);
        wrote({});
        return changed;
    }
    RepairCounts repairFlags(const std::vector<std::int64_t>& marked, const std::vector<std::int64_t>& cleared,
                             const std::vector<std::string>& bundles, const std::string& key,
                             std::int64_t progress) override {
        const auto changed = inner().repairFlags(marked, cleared, bundles, key, progress);
        std::vector<std::int64_t> ids = marked;
        ids.insert(ids.end(), cleared.begin(), cleared.end());
        std::sort(ids.begin(), ids.end());
        wrote(ids);
        return changed;
    }

    std::size_t rows = 7;
    std::vector<std::int64_t> pageStarts;
    std::vector<std::vector<std::int64_t>> written;  // the events of each marking write
    int writes = 0;

private:
    void wrote(const std::vector<std::int64_t>& ids) {
        if (!ids.empty()) written.push_back(ids);
        if (++writes == stopAfterWrites_) stop_.request_stop();
    }

    std::stop_source& stop_;
    int stopAfterWrites_;
};

TEST(SpellBackfill, AStoppedRepairKeepsItsPagesAndResumesAfterTheLastOneItSaved) {
    test::SpellingFixture f;
    f.setTypingLanguages(codes({"en"}));
    BackfillDatabase db;
    db.exec("BEGIN");
    for (int i = 0; i < 30; ++i) db.addEvent(i % 2 ? "hosue" : "house", 0);
    db.exec("COMMIT");
    db.addDailyStats(kDay1, "us", 0);
    SqliteSpellBackfillStore sqlite(db.connection);

    std::stop_source stop;
    PagedStore first(sqlite, stop, 2);
    const test::LogRingMark mark;
    f.engine().runMisspellingBackfill(first, stop.get_token());
    EXPECT_EQ(first.pageStarts, (std::vector<std::int64_t>{0, 7}));
    EXPECT_EQ(sqlite.settingValue(SpellCheckEngine::backfillProgressKey("spell_backfill_v1_done")).value_or(""), "14");
    EXPECT_FALSE(sqlite.settingValue("spell_backfill_v1_done").has_value());
    EXPECT_EQ(db.query("SELECT COUNT(*) FROM word_events WHERE was_misspelled = 1"), "7;");
    EXPECT_EQ(db.dailyCounts(), "us|7;");
    std::vector<std::string> stopped;
    for (const auto& line : mark.linesSince()) {
        if (line.find("background_job_stopped_for_quit") != std::string::npos) stopped.push_back(line);
        EXPECT_EQ(line.find("spell_check_backfill_failed"), std::string::npos) << line;
    }
    EXPECT_EQ(stopped.size(), 1u);

    std::stop_source never;
    PagedStore second(sqlite, never, -1);
    f.engine().runMisspellingBackfill(second, never.get_token());
    EXPECT_EQ(second.pageStarts, (std::vector<std::int64_t>{14, 21, 28}));
    EXPECT_EQ(db.query("SELECT COUNT(*) FROM word_events WHERE was_misspelled = 1"), "15;");
    EXPECT_EQ(db.dailyCounts(), "us|15;");
    EXPECT_EQ(sqlite.settingValue("spell_backfill_v1_done").value_or(""), "1");
}

// On a history from before the flags were kept the start-up does the
// misspelling repair and the first false-positive repair in one walk, with
// the outcome of the two walks one after the other; stopped after its first
// write, the next start resumes it.
TEST(SpellBackfill, TheStartUpsOneWalkDoesWhatTheRepairsDoOneAfterTheOther) {
    const std::vector<std::string> markers{"spell_backfill_v2_done", "spell_backfill_v3_done"};
    const auto fill = [](BackfillDatabase& db) {
        db.addEvent("hosue", 0);                                         // rejected: marked
        db.addEvent("haus", 1);                                          // German accepts it: cleared
        db.addEvent("tarnwick", 1);                                      // a learned word: cleared
        db.addEvent("hosue", 0, kDay1, "com.microsoft.VSCode");          // a code editor: left alone
        db.addEvent("hosue", 1, kDay1, "com.tarnwick.drill");            // drills are never passive
        db.addEvent("xqz", 1, kDay2);                                    // stays marked
        db.addEvent("zebra", 1, kDay2);                                  // the system word list: cleared
        db.addEvent("haus", 0, kDay2);                                   // stays clean
        db.addEvent("hosue ", 0, kDay2, "org.example.Editor", "de");     // judged trimmed: marked
        db.addEvent("xq", 0, kDay2);                                     // too short to judge
        db.addDailyStats(kDay1, "us", 9);
        db.addDailyStats(kDay2, "us", 9);
        db.addDailyStats(kDay2, "de", 9);
    };
    const std::string flags = "SELECT id, was_misspelled FROM word_events ORDER BY id";
    for (const int stopAfterWrites : {-1, 1}) {
        SCOPED_TRACE(stopAfterWrites < 0 ? "one start" : "stopped after its first write");
        test::SpellingFixture f;
        f.learned.setWords({"tarnwick"});
        f.engine().reloadLearnedWords();
        f.setTypingLanguages(codes({"en", "de"}));
        BackfillDatabase apart, together;
        fill(apart);
        fill(together);
        SqliteSpellBackfillStore apartStore(apart.connection);
        f.engine().runMisspellingBackfill(apartStore);
        f.engine().runFalsePositiveBackfills(apartStore, markers);

        CountingStore counting(together.connection);
        const test::LogRingMark mark;
        if (stopAfterWrites > 0) {
            std::stop_source stop;
            PagedStore paged(counting, stop, stopAfterWrites);
            paged.rows = 2;
            f.engine().runBackfills(paged, markers, stop.get_token());
            EXPECT_EQ(paged.writes, 1);
            EXPECT_FALSE(counting.settingValue("spell_backfill_v1_done").has_value());
            EXPECT_NE(counting.settingValue(SpellCheckEngine::kBackfillsTogetherProgressKey).value_or("0"), "0");
        }
        f.engine().runBackfills(counting, markers);
        EXPECT_EQ(together.query(flags), apart.query(flags));
        EXPECT_EQ(together.misspelledWords(), "hosue;hosue;xqz;hosue ;");
        EXPECT_EQ(together.dailyCounts(), apart.dailyCounts());
        EXPECT_EQ(together.dailyCounts(), "us|1;de|1;us|1;");
        EXPECT_EQ(counting.misspellingPages + counting.falsePositivePages, 0);
        for (const auto& marker : {"spell_backfill_v1_done", "spell_backfill_v2_done", "spell_backfill_v3_done"})
            EXPECT_EQ(counting.settingValue(marker).value_or(""), "1") << marker;
        if (stopAfterWrites < 0) {
            EXPECT_EQ(eventsSince(mark),
                      (std::vector<std::string>{
                          "starting_spell_check_backfill_for_existing_word_events",
                          "starting_backfill_to_clear_misspelling_false_positives", "backfill_unique_words_to_check",
                          "backfill_misspelled_words_found", "backfill_marked_word_events_as_misspelled",
                          "spell_check_backfill_complete", "backfill_unique_misspelled_words_to_re_check",
                          "backfill_false_positives_to_clear", "backfill_cleared_false_positive_word_events",
                          "backfill_complete"}));
        }
        // A later start reads the markers and walks nothing.
        const int pages = counting.repairPages;
        f.engine().runBackfills(counting, markers);
        EXPECT_EQ(counting.repairPages + counting.misspellingPages + counting.falsePositivePages, pages);
    }
}

// The quit closes the database before the false-positive walks read their
// markers: that is logged as the stop, not as a failure.
TEST(SpellBackfill, AQuitThatClosedTheDatabaseBeforeTheWalksIsLoggedAsTheStop) {
    test::SpellingFixture f;
    f.setTypingLanguages(codes({"en"}));
    class ClosedStore final : public SpellBackfillStore {
    public:
        std::optional<std::string> settingValue(const std::string&) override { throw closed(); }
        void setSettingValue(const std::string&, const std::string&) override { throw closed(); }
        Page readMisspellingCandidates(std::int64_t, const std::vector<std::string>&, PageBound) override {
            throw closed();
        }
        Page readFalsePositiveCandidates(std::int64_t, PageBound) override { throw closed(); }
        std::int64_t markMisspelled(const std::vector<std::int64_t>&, const std::vector<std::string>&,
                                    const std::string&, std::int64_t) override {
            throw closed();
        }
        std::int64_t clearMisspelled(const std::vector<std::int64_t>&, const std::string&, std::int64_t) override {
            throw closed();
        }
        Page readRepairCandidates(std::int64_t, const std::vector<std::string>&, PageBound) override {
            throw closed();
        }
        RepairCounts repairFlags(const std::vector<std::int64_t>&, const std::vector<std::int64_t>&,
                                 const std::vector<std::string>&, const std::string&, std::int64_t) override {
            throw closed();
        }

    private:
        static DatabaseError closed() { return DatabaseError(SQLITE_MISUSE, "Connection is closed"); }
    } store;
    std::stop_source stop;
    stop.request_stop();
    const test::LogRingMark mark;
    f.engine().runFalsePositiveBackfills(store, {"spell_backfill_v2_done", "spell_backfill_v3_done"}, stop.get_token());
    int stopped = 0;
    for (const auto& line : mark.linesSince()) {
        if (line.find("background_job_stopped_for_quit") != std::string::npos) ++stopped;
        EXPECT_EQ(line.find("[ERROR]"), std::string::npos) << line;
    }
    EXPECT_EQ(stopped, 1);
}

// A page read up to its bound goes on to its last day's end, so that no day
// is split between two writes; the next day's first event starts the next page.
TEST(SpellBackfill, APageEndsWithItsLastDay) {
    BackfillDatabase db;
    db.exec("BEGIN");
    for (const auto day : {kDay1, kDay2}) {
        for (int i = 0; i < 5; ++i) db.addEvent("hosue", 0, day + i);
    }
    db.exec("COMMIT");
    SqliteSpellBackfillStore store(db.connection);
    const auto first = store.readMisspellingCandidates(0, {}, {.rows = 3, .dayEndRows = 100});
    EXPECT_EQ(first.candidates.size(), 5u);
    EXPECT_EQ(first.lastEventID, 5);
    EXPECT_FALSE(first.finished);
    const auto second = store.readMisspellingCandidates(first.lastEventID, {}, {.rows = 3, .dayEndRows = 100});
    EXPECT_EQ(second.candidates.size(), 5u);
    EXPECT_TRUE(second.finished);
    EXPECT_EQ(store.readMisspellingCandidates(0, {}, {.rows = 3}).candidates.size(), 3u) << "no day end asked";
}

// Each write recounts the days it touches, so it takes whole days: the
// first write one day, later ones as many as keep it short.
TEST(SpellBackfill, WritesTakeWholeDaysStartingWithOne) {
    test::SpellingFixture f;
    f.setTypingLanguages(codes({"en"}));
    BackfillDatabase db;
    const std::vector<std::int64_t> days{kDay1, kDay2, kDay2 + 86'400'000, kDay2 + 2 * 86'400'000};
    db.exec("BEGIN");
    for (const auto day : days) {
        for (int i = 0; i < 5; ++i) db.addEvent("hosue", 0, day + i);
        db.addDailyStats(day, "us", 0);
    }
    db.exec("COMMIT");
    SqliteSpellBackfillStore sqlite(db.connection);
    std::stop_source never;
    PagedStore store(sqlite, never, -1);
    store.rows = 1000;
    f.engine().runMisspellingBackfill(store, never.get_token());

    ASSERT_FALSE(store.written.empty());
    EXPECT_EQ(store.written.front(), (std::vector<std::int64_t>{1, 2, 3, 4, 5}));
    std::size_t total = 0;
    for (const auto& ids : store.written) {
        EXPECT_EQ(ids.size() % 5, 0u);
        EXPECT_EQ((ids.front() - 1) % 5, 0);  // starts a day
        total += ids.size();
    }
    EXPECT_EQ(total, 20u);
    EXPECT_EQ(db.dailyCounts(), "us|5;us|5;us|5;us|5;");
}

}  // namespace
}  // namespace tarnwick
