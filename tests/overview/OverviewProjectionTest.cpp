#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <optional>
#include <tuple>
#include <utility>

#include "models/queries/OverviewProjectionQueries.hpp"
#include "models/queries/OverviewSourceQueries.hpp"
#include "models/queries/ResetStatistics.hpp"
#include "models/records/OverviewProjectionRecords.hpp"
#include "overview/OverviewLightweightBuild.hpp"
#include "overview/OverviewProjectionEngine.hpp"
#include "overview/OverviewSnapshotCodec.hpp"
#include "tests/support/InsightDatabaseSupport.hpp"

namespace tarnwick {
namespace {

using test::InsightDatabase;
using test::kInsightDay;
using test::kInsightHour;
using Mode = OverviewProjectionRefreshResult::Mode;

constexpr std::int64_t kNow = 1'742'040'000'000;            // 2025-03-15 12:00 UTC, the local zone in these tests
constexpr std::int64_t kTodayStart = kNow - 12 * kInsightHour;  // 2025-03-15 00:00

TEST(OverviewRangeWindows, DayKeysOfEachRangeAndItsPreviousPeriod) {
    test::pinLocalTimeZoneToUtc();
    struct Case {
        OverviewTimeRange range;
        const char* first;
        const char* prevFirst;
        const char* prevLast;
    };
    const std::vector<Case> cases = {
        {OverviewTimeRange::today, "2025-03-15", "2025-03-14", "2025-03-14"},
        {OverviewTimeRange::week, "2025-03-09", "2025-03-02", "2025-03-08"},    // 7 keys and the 7 before
        {OverviewTimeRange::month, "2025-02-14", "2025-01-15", "2025-02-13"},   // 30 keys and the 30 before
        {OverviewTimeRange::allTime, "2015-03-15", "2015-03-15", "2015-03-15"},
    };
    for (const auto& c : cases) {
        const auto windows = OverviewProjectionEngine::rangeWindows(c.range, kNow);
        ASSERT_TRUE(windows);
        EXPECT_EQ(windows->firstKey, c.first) << rawValue(c.range);
        EXPECT_EQ(windows->prevFirstKey, c.prevFirst) << rawValue(c.range);
        EXPECT_EQ(windows->prevLastKey, c.prevLast) << rawValue(c.range);
        if (c.range != OverviewTimeRange::allTime) {
            EXPECT_EQ(windows->startMs % kInsightDay, 0) << "event windows start at the start of their first day";
        }
    }
    EXPECT_EQ(OverviewProjectionEngine::addingDays("2024-03-01", -1), "2024-02-29");
    EXPECT_EQ(OverviewProjectionEngine::addingDays("2024-12-31", 1), "2025-01-01");
}

class OverviewProjectionTest : public ::testing::Test {
protected:
    OverviewProjectionTest()
        : engine_({database_.manager, [this] { return clockMs_; }, [](const std::string& id) { return "App " + id; }}) {
        engine_.setBetweenReadAndWrite([this] {
            ++readsApplied_;
            if (betweenReadAndWrite_) std::exchange(betweenReadAndWrite_, {})();
        });
    }

    static std::string key(int daysAgo) { return OverviewProjectionEngine::addingDays("2025-03-15", -daysAgo); }

    // One day of typing `daysAgo` days before today: its stats, two bursts and `words` words in one app.
    void typeDay(int daysAgo, std::int64_t words, double wpm, std::int64_t keystrokes = 400,
                 std::int64_t corrections = 20, const std::string& app = "com.example.editor") {
        DailyStat stat;
        stat.date = key(daysAgo);
        stat.totalWords = words;
        stat.correctWords = words - 1;
        stat.misspelledWords = 0;
        stat.totalKeystrokes = keystrokes;
        stat.correctionKeystrokes = corrections;
        stat.backspaceCount = corrections;
        database_.day(stat);
        const auto start = kTodayStart - daysAgo * kInsightDay + 9 * kInsightHour;
        database_.burst(key(daysAgo), start, wpm, 100);
        database_.burst(key(daysAgo), start + kInsightHour, wpm, 100);
        for (std::int64_t i = 0; i < words; ++i) database_.word({start + i * 10, "word", app});
    }

    // Five long-enough bursts of 40+ characters `daysAgo` days before today,
    // too short for the peak's reading: the flow speed's own.
    void flowBursts(int daysAgo, double wpm, std::int64_t lengthMs = 5'000) {
        const auto start = kTodayStart - daysAgo * kInsightDay + 11 * kInsightHour;
        for (int i = 0; i < 5; ++i) database_.burst(key(daysAgo), start + i * 60'000, wpm, 100, "us", lengthMs);
    }

    OverviewProjectionRefreshResult refresh() { return engine_.refresh("us", kNow); }
    std::string row(const std::string& sql) {
        return database_.read([&](Connection& db) {
            auto statement = db.prepare(sql);
            if (!statement.step()) return std::string("<none>");
            std::string out;
            for (int i = 0; i < statement.columnCount(); ++i) {
                if (i) out += "|";
                out += statement.columnType(i) == Statement::ValueType::null ? "NULL" : statement.columnText(i);
            }
            return out;
        });
    }
    std::string tables() {
        return row("SELECT (SELECT group_concat(date || ':' || total_words) FROM overview_projection_day),"
                   " (SELECT group_concat(app_bundle_id || word_count) FROM overview_projection_app_day),"
                   " (SELECT checksum || invalidation_epoch || updated_at_ms FROM overview_projection_meta),"
                   " (SELECT checksum FROM overview_projection_snapshot)");
    }

    InsightDatabase database_;
    std::int64_t clockMs_ = kNow;
    std::function<void()> betweenReadAndWrite_;  // runs once, after the next refresh's reads
    int readsApplied_ = 0;                       // reads a refresh made so far
    OverviewProjectionEngine engine_;
};

TEST_F(OverviewProjectionTest, RefreshModesWatermarksAndEpochs) {
    typeDay(2, 10, 50);
    typeDay(0, 6, 60);

    const auto first = refresh();
    EXPECT_EQ(first.mode, Mode::rebuild);
    EXPECT_EQ(first.metadata.invalidationEpoch, 0);
    EXPECT_EQ(first.changedDays, (std::vector<std::string>{key(2), key(0)}));
    EXPECT_EQ(first.metadata.excludedAppsChecksum, "cbf29ce484222325");
    EXPECT_EQ(engine_.loadSnapshot("us"), first.snapshot);
    EXPECT_EQ(row("SELECT m.checksum = s.checksum, m.snapshot_updated_at_ms = s.updated_at_ms"
                  " FROM overview_projection_meta m JOIN overview_projection_snapshot s USING (input_source_id)"),
              "1|1");

    // Nothing new the same day: the stored snapshot, nothing read past the check and nothing written.
    clockMs_ = kNow + 1000;
    const auto reads = readsApplied_;
    const auto stored = tables();
    const auto noop = engine_.refresh("us", kNow + 1000);
    EXPECT_EQ(noop.mode, Mode::noop);
    EXPECT_TRUE(noop.changedDays.empty());
    EXPECT_EQ(noop.metadata, first.metadata);
    EXPECT_EQ(noop.snapshot, first.snapshot);
    EXPECT_EQ(readsApplied_, reads);
    EXPECT_EQ(tables(), stored);

    // A word typed today rewrites today only: a past row altered by hand stays as it is.
    database_.write([](Connection& db) { db.execute("UPDATE overview_projection_day SET total_words = 999 WHERE date = '2025-03-13'"); });
    database_.word({kTodayStart + 11 * kInsightHour, "late"});
    const auto incremental = refresh();
    EXPECT_EQ(incremental.mode, Mode::incremental);
    EXPECT_EQ(incremental.changedDays, std::vector<std::string>{key(0)});
    EXPECT_EQ(row("SELECT total_words FROM overview_projection_day WHERE date = '2025-03-13'"), "999");
    EXPECT_EQ(row("SELECT word_count FROM overview_projection_app_day WHERE date = '2025-03-15'"), "7");

    // A change of the excluded applications rewrites every day and raises the epoch.
    database_.write([](Connection& db) {
        db.execute("INSERT INTO excluded_apps (app_bundle_id, excluded_at) VALUES ('com.example.editor', 0)");
    });
    const auto excluded = refresh();
    EXPECT_EQ(excluded.mode, Mode::incremental);
    EXPECT_EQ(excluded.changedDays, (std::vector<std::string>{key(2), key(0)}));
    EXPECT_EQ(excluded.metadata.invalidationEpoch, 1);
    EXPECT_EQ(row("SELECT COUNT(*) FROM overview_projection_app_day"), "0");
    EXPECT_EQ(row("SELECT total_words FROM overview_projection_day WHERE date = '2025-03-13'"), "10");

    EXPECT_EQ(engine_.rebuild("us", kNow).metadata.invalidationEpoch, 2);
}

// What the figures read beside the watermarks voids the stored snapshot: the
// refresh reads again and gives what a first build gives.
TEST_F(OverviewProjectionTest, TheStoredSnapshotHoldsOnlyWhileNothingItReadChanged) {
    struct Case {
        const char* change;
        std::function<void(Connection&)> apply;
        std::int64_t at = kNow + 1000;
    };
    const std::vector<Case> cases = {
        {"a word learned", [](Connection& db) {
             db.execute("INSERT INTO learned_words (word, first_seen_date, learned_at) VALUES ('word', '2025-03-01', 1)");
         }},
        {"a past day rewritten in place", [](Connection& db) {
             db.execute("UPDATE daily_stats SET total_words = 40 WHERE date = '2025-03-12'");
             overview_projection_queries::reprojectOverviewDays(db, {"2025-03-12"});
         }},
        {"the next day", [](Connection&) {}, kNow + 13 * kInsightHour},
        {"a clock set back", [](Connection&) {}, kNow - 1000},
    };
    for (const auto& c : cases) {
        InsightDatabase database;
        int reads = 0;
        OverviewProjectionEngine engine({database.manager, {}, [](const std::string& id) { return "App " + id; }});
        engine.setBetweenReadAndWrite([&] { ++reads; });
        for (const int daysAgo : {3, 0}) {
            DailyStat stat;
            stat.date = key(daysAgo);
            stat.totalWords = 6;
            stat.correctWords = 6;
            stat.totalKeystrokes = 400;
            database.day(stat);
            const auto start = kTodayStart - daysAgo * kInsightDay + 9 * kInsightHour;
            database.burst(key(daysAgo), start, 50, 100);
            for (int i = 0; i < 6; ++i) database.word({start + i * 10, "word", "com.example.editor"});
        }
        engine.refresh("us", kNow);
        engine.refresh("us", kNow + 500);
        EXPECT_EQ(reads, 1) << c.change << ": nothing changed, the stored snapshot holds";
        database.write(c.apply);
        const auto next = engine.refresh("us", c.at);
        EXPECT_EQ(reads, 2) << c.change;
        OverviewProjectionEngine fromScratch({database.manager, {}, [](const std::string& id) { return "App " + id; }});
        EXPECT_EQ(next.snapshot, fromScratch.rebuild("us", c.at).snapshot) << c.change;
    }
}

// All Time's flow is of every burst: a refresh on a later day with nothing
// typed since takes it from the copy the last refresh kept, and one after a
// new burst reads the bursts again.
TEST_F(OverviewProjectionTest, AllTimesFlowIsKeptAcrossDaysUntilABurstIsStored) {
    typeDay(3, 10, 50);
    flowBursts(3, 60);
    typeDay(0, 6, 60);
    const auto allTimeFlow = [](const OverviewProjectionRefreshResult& result) {
        return result.snapshot.byRange.at(OverviewTimeRange::allTime).flowWpm;
    };
    ASSERT_EQ(allTimeFlow(refresh()), 60.0);
    // The copy altered by hand shows whether the next day's refresh read it.
    database_.write([](Connection& db) {
        db.execute("UPDATE settings SET value = json_set(value, '$.peak', 99.0)"
                   " WHERE key = 'whole_history_peak_kept_v1_us'");
    });
    const auto nextDay = kNow + 13 * kInsightHour;
    EXPECT_EQ(allTimeFlow(engine_.refresh("us", nextDay)), 99.0);

    flowBursts(0, 80);
    const auto typed = engine_.refresh("us", nextDay + 1000);
    OverviewProjectionEngine fromScratch({database_.manager, {}, [](const std::string& id) { return "App " + id; }});
    EXPECT_EQ(typed.snapshot, fromScratch.rebuild("us", nextDay + 1000).snapshot);
    EXPECT_EQ(allTimeFlow(typed), 80.0);
}

// The Week's and the Month's word accuracy and the periods before them add up
// closed days: a later day's refresh takes them from the record the last one
// kept, and any change to a closed day's words makes it read them again.
TEST_F(OverviewProjectionTest, ClosedDaysOfWordAccuracyAreKeptUntilTheirWordsChange) {
    using W = InsightDatabase::Word;
    const auto at = [](int daysAgo, std::int64_t ms = 0) {
        return kTodayStart - daysAgo * kInsightDay + 10 * kInsightHour + ms;
    };
    for (const int daysAgo : {45, 20, 9, 3, 1, 0}) typeDay(daysAgo, 8, 50);
    for (const int daysAgo : {45, 9, 1}) database_.word(W(at(daysAgo), "wrod", "com.example.editor", true));
    const auto month = [](const OverviewProjectionRefreshResult& result) {
        return result.snapshot.byRange.at(OverviewTimeRange::month).wordAccuracy;
    };
    OverviewProjectionEngine fromScratch({database_.manager, {}, [](const std::string& id) { return "App " + id; }});
    refresh();
    ASSERT_EQ(row("SELECT count(*) FROM settings WHERE key = 'day_word_accuracy_kept_v1_us'"), "1");
    // A kept day altered by hand shows whether the next day's refresh read it.
    database_.write([](Connection& db) {
        db.execute("UPDATE settings SET value = json_set(value, '$.days.\"2025-03-12\"[0]', 1000,"
                   " '$.days.\"2025-03-12\"[1]', 900) WHERE key = 'day_word_accuracy_kept_v1_us'");
    });
    const auto nextDay = kNow + 13 * kInsightHour;
    const auto kept = engine_.refresh("us", nextDay);
    EXPECT_LT(month(kept), 20.0);
    EXPECT_GT(month(fromScratch.rebuild("us", nextDay)), 80.0);

    struct Change {
        const char* name;
        std::function<void()> make;
    };
    const std::vector<Change> changes{
        {"a word stored late into a closed day",
         [&] { database_.word(W(at(9, 5000), "wrod", "com.example.editor", true)); }},
        {"words rewritten in place",
         [&] {
             database_.write([&](Connection& db) {
                 const auto typed = at(20, -kInsightHour);  // where typeDay puts the day's words
                 db.run("UPDATE word_events SET was_corrected = 1 WHERE timestamp BETWEEN ? AND ?", typed, typed + 40);
                 overview_projection_queries::reprojectOverviewDays(db, {key(20)});
             });
         }},
        {"a word learned",
         [&] {
             database_.write([](Connection& db) {
                 db.execute("INSERT INTO learned_words (word, first_seen_date, learned_at)"
                            " VALUES ('wrod', '2025-01-01', 1)");
             });
         }},
        {"a day counted in another time zone",
         [&] {
             database_.write([](Connection& db) {
                 db.execute("UPDATE settings SET value = json_set(value, '$.days.\"2025-03-12\"[0]', 1000,"
                            " '$.days.\"2025-03-12\"[2]', json_extract(value, '$.days.\"2025-03-12\"[2]') - 3600000)"
                            " WHERE key = 'day_word_accuracy_kept_v1_us'");
             });
         }},
        {"a damaged record",
         [&] {
             database_.write([](Connection& db) {
                 db.execute("UPDATE settings SET value = '{' WHERE key = 'day_word_accuracy_kept_v1_us'");
             });
         }},
    };
    // Each on a day of its own: the refresh reads the windows again.
    double before = month(engine_.refresh("us", nextDay));
    for (std::size_t i = 0; i < changes.size(); ++i) {
        SCOPED_TRACE(changes[i].name);
        changes[i].make();
        const std::int64_t later = nextDay + static_cast<std::int64_t>(i + 1) * kInsightDay;
        const auto changed = engine_.refresh("us", later);
        EXPECT_EQ(changed.snapshot, fromScratch.rebuild("us", later).snapshot);
        if (i < 3) {
            EXPECT_NE(month(changed), before);
        }
        before = month(changed);
    }
}

// A day is kept only minutes after its end: a word's spelling is written a
// moment after the word, and a refresh just after midnight reads the day again.
TEST_F(OverviewProjectionTest, ADayJustEndedIsReadAgainUntilItSettles) {
    for (const int daysAgo : {3, 1, 0}) typeDay(daysAgo, 8, 50);
    const auto todayKept = [&] {
        return row("SELECT json_extract(value, '$.days.\"" + key(0) +
                   "\"') IS NOT NULL FROM settings WHERE key = 'day_word_accuracy_kept_v1_us'");
    };
    const auto tomorrow = kTodayStart + kInsightDay;
    engine_.refresh("us", tomorrow + 60'000);
    EXPECT_EQ(todayKept(), "0") << "a minute after its end";
    database_.word(InsightDatabase::Word(tomorrow + 5 * 60'000, "next"));
    engine_.refresh("us", tomorrow + 11 * 60'000);
    EXPECT_EQ(todayKept(), "1");
}

TEST_F(OverviewProjectionTest, StaleVersionsRebuildOrRefuseAndAlteredSnapshotsAreRefused) {
    typeDay(1, 8, 50);
    refresh();
    database_.write([](Connection& db) { db.execute("UPDATE overview_projection_meta SET projector_version = 3"); });
    EXPECT_FALSE(engine_.loadSnapshot("us"));
    const auto rebuilt = refresh();
    EXPECT_EQ(rebuilt.mode, Mode::rebuild);
    EXPECT_EQ(rebuilt.metadata.invalidationEpoch, 1);
    EXPECT_EQ(rebuilt.metadata.projectorVersion, 4);

    database_.write([](Connection& db) { db.execute("UPDATE overview_projection_meta SET schema_version = 2"); });
    typeDay(0, 5, 40);
    const auto before = tables();
    for (const bool force : {false, true}) {
        try {
            force ? engine_.rebuild("us", kNow) : refresh();
            FAIL();
        } catch (const OverviewProjectionError& error) {
            EXPECT_EQ(error, OverviewProjectionError::versionMismatch(
                                 OverviewProjectionError::Kind::schemaVersionMismatch, 1, 2));
        }
    }
    EXPECT_EQ(tables(), before);
    EXPECT_FALSE(engine_.loadSnapshot("us"));

    database_.write([](Connection& db) {
        db.execute("UPDATE overview_projection_meta SET schema_version = 1");
        db.execute("UPDATE overview_projection_snapshot SET snapshot_json = replace(snapshot_json, '\"Today\"', '\"Today\" ')");
    });
    try {
        engine_.loadSnapshot("us");
        FAIL();
    } catch (const OverviewProjectionError& error) {
        EXPECT_EQ(error.kind(), OverviewProjectionError::Kind::checksumMismatch);
    }
}

TEST_F(OverviewProjectionTest, EmptySourcesGiveThePlaceholder) {
    const auto empty = engine_.refresh("", kNow);
    EXPECT_EQ(empty.mode, Mode::noop);
    EXPECT_EQ(empty.snapshot, OverviewSnapshot::placeholder());
    EXPECT_EQ(row("SELECT COUNT(*) FROM overview_projection_meta"), "0");

    const auto none = refresh();  // a source with no typing at all
    EXPECT_EQ(none.snapshot, OverviewSnapshot::placeholder());
    EXPECT_EQ(none.metadata.snapshotUpdatedAtMs, OverviewSnapshot::kDistantPastMs);
    EXPECT_EQ(OverviewProjectionRefreshResult::modeFromRawValue("incremental"), Mode::incremental);
    EXPECT_FALSE(OverviewProjectionRefreshResult::modeFromRawValue("Noop"));
}

TEST_F(OverviewProjectionTest, APastDayRewrittenByAJobShowsInTheNextRefresh) {
    typeDay(3, 10, 50);
    typeDay(0, 6, 60);
    refresh();
    // A job rewrites a past day's statistics in place: no watermark moves.
    database_.write([](Connection& db) {
        db.execute("UPDATE daily_stats SET total_words = 40 WHERE date = '2025-03-12'");
        overview_projection_queries::reprojectOverviewDays(db, {"2025-03-12"});
    });
    const auto next = refresh();
    EXPECT_EQ(next.mode, Mode::noop);
    EXPECT_EQ(next.snapshot.byRange.at(OverviewTimeRange::week).words, 46);
    EXPECT_EQ(next.snapshot.byRange.at(OverviewTimeRange::allTime).words, 46);
}

// Capture's words must not queue behind a refresh's reads: a word written
// while the refresh reads (here from inside one of its reads, the time-lost
// figure) is stored at once.
TEST_F(OverviewProjectionTest, TheWriterIsFreeWhileARefreshReads) {
    typeDay(1, 8, 50);
    typeDay(0, 6, 60);
    int storedWrites = 0;
    std::vector<std::future<void>> writes;  // awaited only once no refresh runs
    overview_source_queries::setCorrectionCostProvider(
        [&](Connection&, std::int64_t, std::optional<std::int64_t>, std::int64_t, const std::optional<std::string>&,
            bool) -> std::optional<overview_source_queries::CorrectionCost> {
            writes.push_back(
                std::async(std::launch::async, [&] { database_.word({kTodayStart + kInsightHour, "mid"}); }));
            if (writes.back().wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
                throw std::runtime_error("a word waited for the writer while the refresh read");
            }
            ++storedWrites;
            return std::nullopt;
        });
    for (const bool rebuild : {false, true}) EXPECT_NO_THROW(rebuild ? engine_.rebuild("us", kNow) : refresh());
    overview_source_queries::setCorrectionCostProvider(nullptr);
    for (auto& write : writes) write.get();
    EXPECT_GT(storedWrites, 0);
}

// All Time's time lost is read in parts, each a read of its own on the
// utility lane; the other ranges read theirs in one.
TEST_F(OverviewProjectionTest, AllTimesTimeLostIsReadInParts) {
    typeDay(40, 8, 50);
    typeDay(0, 6, 60);
    overview_source_queries::setCorrectionCostProvider([](Connection&, std::int64_t, std::optional<std::int64_t>,
                                                          std::int64_t, const std::optional<std::string>&, bool) {
        return std::optional(overview_source_queries::CorrectionCost{1'000, 2, 10'000});
    });
    std::vector<bool> partsOnTheUtilityLane;
    overview_source_queries::setCorrectionCostPartsProvider(
        [&](const auto& readPart, const auto&, std::int64_t, std::optional<std::int64_t>, std::int64_t,
            const std::string& source) -> std::optional<overview_source_queries::CorrectionCost> {
            EXPECT_EQ(source, "us");
            for (int part = 0; part < 3; ++part) {
                readPart([&](Connection&) {
                    partsOnTheUtilityLane.push_back(currentDatabaseQueryIntent() != DatabaseQueryIntent::foreground);
                });
            }
            return overview_source_queries::CorrectionCost{3'000, 4, 20'000};
        });
    const auto snapshot = [this] {
        const ScopedDatabaseQueryIntent screen(DatabaseQueryIntent::foreground);
        return refresh().snapshot;
    }();
    overview_source_queries::setCorrectionCostPartsProvider(nullptr);
    overview_source_queries::setCorrectionCostProvider(nullptr);
    EXPECT_EQ(partsOnTheUtilityLane, std::vector<bool>(3, true));
    EXPECT_EQ(snapshot.byRange.at(OverviewTimeRange::allTime).timeLostMs, 3'000);
    EXPECT_EQ(snapshot.byRange.at(OverviewTimeRange::week).timeLostMs, 1'000);
}

// All Time's reads scan years of history: they queue on the utility lane
// behind the other scans, not beside the screens' reads.
TEST_F(OverviewProjectionTest, TheHistoryIsReadOnTheUtilityLane) {
    typeDay(40, 8, 50);
    typeDay(0, 6, 60);
    std::promise<void> started, release;
    auto scan = std::async(std::launch::async, [&, released = release.get_future().share()] {
        database_.manager->scheduledRead(
            "test.utility_scan",
            [&](Connection&) {
                started.set_value();
                released.wait();
                return 0;
            },
            DatabaseQueryIntent::background);
    });
    started.get_future().wait();
    auto refreshed = std::async(std::launch::async, [this] {
        const ScopedDatabaseQueryIntent screen(DatabaseQueryIntent::foreground);  // as a screen's refresh runs
        return refresh();
    });
    EXPECT_EQ(refreshed.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
    release.set_value();
    scan.get();
    EXPECT_EQ(refreshed.get().snapshot.byRange.at(OverviewTimeRange::allTime).words, 14);
}

// A rebuild of many days reads them a slice at a time, each slice a read of
// its own: the figures are those of a rebuild read at once, and a word typed
// during the first slice is in today's row, read by a later one (the stored
// watermarks stay the first read's, so the next refresh reads today again).
TEST_F(OverviewProjectionTest, ARebuildReadsItsDaysInSlices) {
    constexpr int kDays = 70;
    for (int daysAgo = kDays - 1; daysAgo >= 0; --daysAgo) typeDay(daysAgo, 3 + daysAgo % 4, 40 + daysAgo % 9);
    const auto atOnce = database_.manager->requireWriter()->write(
        [&](Connection& db) { return engine_.refreshInTransaction(db, "us", kNow, true); });

    engine_.setReadSlice(std::chrono::milliseconds(0));
    const auto sliced = [this](bool typeDuringTheFirstSlice) {
        bool typed = !typeDuringTheFirstSlice;
        overview_source_queries::setCorrectionCostProvider(
            [&](Connection&, std::int64_t, std::optional<std::int64_t>, std::int64_t, const std::optional<std::string>&,
                bool) -> std::optional<overview_source_queries::CorrectionCost> {
                if (!std::exchange(typed, true)) {
                    std::async(std::launch::async, [&] {
                        database_.word({kTodayStart + 10 * kInsightHour, "late"});
                    }).get();
                }
                return std::nullopt;
            });
        auto result = engine_.rebuild("us", kNow);
        overview_source_queries::setCorrectionCostProvider(nullptr);
        return result;
    };
    const auto quiet = sliced(false);
    EXPECT_EQ(quiet.changedDays.size(), std::size_t(kDays));
    EXPECT_EQ(quiet.snapshot, atOnce.snapshot);
    EXPECT_EQ(row("SELECT COUNT(*) FROM overview_projection_day"), std::to_string(kDays));

    sliced(true);
    EXPECT_EQ(row("SELECT word_count FROM overview_projection_app_day WHERE date = '2025-03-15'"), "4");
    EXPECT_EQ(refresh().changedDays, std::vector<std::string>{key(0)});
}

// Years of days are listed half a year a slice, not in the first read: the
// days (a word-only day long before the first stats among them) and the
// figures are those of the whole list read at once.
TEST_F(OverviewProjectionTest, ARebuildOfYearsListsItsDaysASpanASlice) {
    for (int daysAgo = 420; daysAgo >= 0; daysAgo -= 3) typeDay(daysAgo, 2 + daysAgo % 3, 40 + daysAgo % 7);
    database_.word({kTodayStart - 700 * kInsightDay + 9 * kInsightHour, "early"});
    const auto all = database_.read([](Connection& db) { return overview_source_queries::fetchOverviewSourceDays(db, "us"); });
    ASSERT_EQ(all.size(), 142u);
    const auto atOnce = database_.manager->requireWriter()->write(
        [&](Connection& db) { return engine_.refreshInTransaction(db, "us", kNow, true); });
    engine_.setReadSlice(std::chrono::milliseconds(0));
    const auto sliced = engine_.rebuild("us", kNow);
    EXPECT_EQ(sliced.changedDays, all);
    EXPECT_EQ(sliced.snapshot, atOnce.snapshot);
    EXPECT_EQ(refresh().mode, Mode::noop);
}

// What lands between a refresh's reads and its write: typing is picked up by
// the next refresh; a job's in-place rewrite of a day voids the read, which is
// made again, so the job's figures are not overwritten with older ones.
TEST_F(OverviewProjectionTest, ChangesBetweenTheReadsAndTheWriteAreKept) {
    typeDay(3, 10, 50);
    typeDay(0, 6, 60);
    refresh();

    readsApplied_ = 0;
    // A word learned voids the stored snapshot: the refresh reads, then a word is typed.
    database_.write([](Connection& db) {
        db.execute("INSERT INTO learned_words (word, first_seen_date, learned_at) VALUES ('zeta', '2025-03-01', 1)");
    });
    betweenReadAndWrite_ = [this] { database_.word({kTodayStart + 11 * kInsightHour, "late"}); };
    EXPECT_EQ(refresh().mode, Mode::noop);
    EXPECT_EQ(readsApplied_, 1);
    const auto next = refresh();
    EXPECT_EQ(next.mode, Mode::incremental);
    EXPECT_EQ(next.changedDays, std::vector<std::string>{key(0)});
    EXPECT_EQ(row("SELECT word_count FROM overview_projection_app_day WHERE date = '2025-03-15'"), "7");

    for (const bool rebuild : {true, false}) {
        SCOPED_TRACE(rebuild ? "rebuild" : "incremental");
        const int words = rebuild ? 40 : 41;
        readsApplied_ = 0;
        betweenReadAndWrite_ = [this, words] {
            database_.write([words](Connection& db) {
                db.run("UPDATE daily_stats SET total_words = ? WHERE date = '2025-03-12'", std::int64_t{words});
                overview_projection_queries::reprojectOverviewDays(db, {"2025-03-12"});
            });
        };
        if (!rebuild) database_.word({kTodayStart - 3 * kInsightDay + 10 * kInsightHour, "past"});
        const auto result = rebuild ? engine_.rebuild("us", kNow) : refresh();
        EXPECT_EQ(readsApplied_, 2);
        EXPECT_EQ(row("SELECT total_words FROM overview_projection_day WHERE date = '2025-03-12'"),
                  std::to_string(words));
        EXPECT_EQ(result.snapshot.byRange.at(OverviewTimeRange::allTime).words, words + 6);
    }
}

// A reset of the statistics while the first refresh reads: the deleted
// typing must not come back through the projection.
TEST_F(OverviewProjectionTest, AResetDuringTheReadsLeavesNothingProjected) {
    typeDay(1, 8, 50);
    betweenReadAndWrite_ = [this] { database_.write([](Connection& db) { reset_statistics::resetStatistics(db); }); };
    const auto result = refresh();
    EXPECT_EQ(readsApplied_, 2);
    EXPECT_EQ(result.snapshot, OverviewSnapshot::placeholder());
    EXPECT_EQ(row("SELECT COUNT(*) FROM overview_projection_day"), "0");
    typeDay(0, 6, 60);
    EXPECT_EQ(refresh().changedDays, std::vector<std::string>{key(0)});
}

TEST_F(OverviewProjectionTest, RangeFiguresFromTheRows) {
    typeDay(7, 100, 40);  // the day before the week: previous period only
    typeDay(6, 20, 50);
    typeDay(1, 30, 60, 60, 80);  // yesterday: more correction keystrokes than keystrokes
    typeDay(0, 10, 70, 200, 10, "com.example.chat");
    database_.word({kTodayStart + 10 * kInsightHour, "x", "com.example.rare"});  // an app below 5 words

    const auto result = refresh();
    const auto& today = result.snapshot.byRange.at(OverviewTimeRange::today);
    const auto& week = result.snapshot.byRange.at(OverviewTimeRange::week);
    const auto& all = result.snapshot.byRange.at(OverviewTimeRange::allTime);

    EXPECT_EQ(today.words, 10);
    EXPECT_EQ(today.wordsAvg, "30");  // yesterday's words
    EXPECT_EQ(today.wpmAvg, "60");    // yesterday's WPM
    EXPECT_NEAR(today.wpm, 70, 1e-9);
    EXPECT_NEAR(today.accuracy, 95, 1e-9);
    EXPECT_EQ(today.accuracyComparison->delta, 0);  // every word right, today and yesterday
    EXPECT_EQ(today.correctionSparkData, (std::vector<double>{0, 0, 5}));
    ASSERT_TRUE(today.wordsComparison);
    EXPECT_EQ(today.wordsComparison->percent, 66);  // (10 - 30) / 30, truncated
    EXPECT_FALSE(today.wordsComparison->isUp);
    ASSERT_EQ(today.appsCard.topApps.size(), 1u);
    EXPECT_EQ(today.appsCard.topApps[0].displayName, "App com.example.chat");
    EXPECT_EQ(today.appsCard.totalAppCount, 1);

    EXPECT_EQ(week.words, 60);  // the 7 day keys ending today
    EXPECT_EQ(week.wordsAvg, "20");
    ASSERT_TRUE(week.wordsComparison);
    EXPECT_EQ(week.wordsComparison->percent, 40);  // against the 100 words of the week before
    EXPECT_EQ(week.wpmAvg, all.wpmAvg);
    ASSERT_TRUE(week.consistencyComparison == std::nullopt);  // one day before: no previous consistency
    EXPECT_TRUE(week.hasConsistencyData);
    EXPECT_EQ(week.appsCard.totalAppCount, 2);

    EXPECT_EQ(all.words, 160);
    EXPECT_FALSE(all.wordsComparison);
    EXPECT_FALSE(all.accuracyComparison);
    EXPECT_EQ(all.peakWpmAvg, week.peakWpmAvg);
    EXPECT_EQ(all.accuracyAvg, "87.7%");  // (1060 - 130) / 1060
}

// An application typed in only while a burst is still open has words but no
// speed yet: the apps card's mean is over the applications with one.
TEST_F(OverviewProjectionTest, TheAppsMeanLeavesOutAppsWithoutASpeed) {
    for (int i = 0; i < 6; ++i) database_.word({kTodayStart + 8 * kInsightHour + i * 10, "word", "com.example.notes"});
    typeDay(0, 10, 70, 400, 20, "com.example.chat");
    flowBursts(0, 70);
    const auto apps = refresh().snapshot.byRange.at(OverviewTimeRange::today).appsCard;
    ASSERT_EQ(apps.topApps.size(), 2u);
    EXPECT_NEAR(apps.avgWpm, 70, 1e-9);
    EXPECT_EQ(apps.topApps[0].id, "com.example.chat");
    EXPECT_NEAR(apps.topApps[0].deltaWpm, 0, 1e-9);
    EXPECT_EQ(apps.topApps[1].wpm, 0);
    EXPECT_EQ(apps.topApps[1].deltaWpm, 0);
}

// The apps card's output is the Output figure of the range, over every burst,
// not a mean of the applications' speeds; each application differs from it.
// Like the WPM card, it shows a speed only from five long bursts on.
TEST_F(OverviewProjectionTest, TheAppsOutputIsTheRangesOutputOnceTheWpmCardShowsOne) {
    typeDay(0, 10, 70, 400, 20, "com.example.chat");  // its words in the first of two bursts at 70
    const auto notes = kTodayStart + 13 * kInsightHour;
    database_.burst(key(0), notes, 40, 100);
    for (int i = 0; i < 6; ++i) database_.word({notes + i * 10, "word", "com.example.notes"});

    const auto waiting = refresh().snapshot.byRange.at(OverviewTimeRange::today);
    ASSERT_FALSE(waiting.flowWpm);  // three bursts: the WPM card waits
    EXPECT_EQ(waiting.appsCard.avgWpm, 0);
    ASSERT_EQ(waiting.appsCard.topApps.size(), 2u);
    for (const auto& app : waiting.appsCard.topApps) EXPECT_EQ(app.wpm, 0) << app.id;

    flowBursts(0, 70);
    const auto today = refresh().snapshot.byRange.at(OverviewTimeRange::today);
    ASSERT_TRUE(today.flowWpm);
    EXPECT_NEAR(today.wpm, (70.0 * 700 + 40.0 * 100) / 800, 1e-9);
    const auto& apps = today.appsCard;
    EXPECT_NEAR(apps.avgWpm, today.wpm, 1e-9);
    ASSERT_EQ(apps.topApps.size(), 2u);
    EXPECT_NEAR(apps.topApps[0].deltaWpm, 70 - today.wpm, 1e-9);
    EXPECT_NEAR(apps.topApps[1].deltaWpm, 40 - today.wpm, 1e-9);
}

// The words card's change is a truncated whole percent, and reads as one.
TEST(OverviewWordsComparison, ReadsAsTheWholePercentItHolds) {
    struct Case {
        int percent;
        bool isUp;
        bool same;
        const char* shown;
    };
    for (const auto& c : {Case{0, true, false, "<1% vs yesterday"}, Case{0, false, false, "<1% vs yesterday"},
                          Case{0, true, true, "0% vs yesterday"}, Case{2, true, false, "2% vs yesterday"},
                          Case{66, false, false, "66% vs yesterday"}}) {
        const auto trend = WordsComparison{c.percent, "vs yesterday", c.isUp, c.same}.trend();
        EXPECT_EQ(trend.displayText(), c.shown) << c.percent;
        EXPECT_EQ(trend.isPositive, c.isUp);
    }
}

// The word accuracy card's change is the difference of its figure and the
// previous period's word accuracy, as both read to one decimal; keystroke
// accuracy (shown beside them) plays no part.
TEST_F(OverviewProjectionTest, TheWordAccuracyChangeIsTheDifferenceOfTheShownFigures) {
    const auto words = [this](int daysAgo, int total, int missed) {
        const auto start = kTodayStart - daysAgo * kInsightDay + 10 * kInsightHour;
        for (int i = 0; i < total; ++i) database_.word({start + i * 10, "word", "com.example.editor", i < missed});
    };
    typeDay(8, 1, 60, 400, 40);  // the week before: 90 % of keystrokes right
    words(8, 39, 1);             // 97.5 % of words
    typeDay(1, 1, 60, 400, 4);   // yesterday: 99 % of keystrokes right
    words(1, 38, 1);             // 97.4 %
    typeDay(0, 1, 60, 400, 20);  // today: 95 %
    words(0, 55, 3);             // 94.6 %

    const auto result = refresh();
    const auto& today = result.snapshot.byRange.at(OverviewTimeRange::today);
    EXPECT_EQ(today.wordAccuracyAvg, "97.4%");
    ASSERT_TRUE(today.accuracyComparison);
    EXPECT_NEAR(today.accuracyComparison->delta, 94.6 - 97.4, 1e-9);
    EXPECT_FALSE(today.accuracyComparison->isPositive);
    const auto& week = result.snapshot.byRange.at(OverviewTimeRange::week);
    ASSERT_TRUE(week.accuracyComparison);
    // This week 3 + 1 of 56 + 39 words missed (95.8 %), the week before 1 of 40 (97.5 %).
    EXPECT_NEAR(week.accuracyComparison->delta, 95.8 - 97.5, 1e-9);
}


// A day begun without typing yet: Today's figures are empty, but yesterday's
// beside them (words, speed, word accuracy) and the daily averages are
// yesterday's, as they are once the first word of the day comes.
TEST_F(OverviewProjectionTest, TodayBeforeItsFirstWordShowsYesterday) {
    const auto missed = [this](int daysAgo, int total, int wrong) {
        const auto start = kTodayStart - daysAgo * kInsightDay + 11 * kInsightHour;
        for (int i = 0; i < total; ++i) database_.word({start + i * 10, "word", "com.example.editor", i < wrong});
    };
    for (int back = 8; back >= 1; --back) typeDay(back, 20 + back, 50 + back);
    missed(1, 19, 1);  // yesterday: 1 of 40 words corrected, 97.5 %

    const auto empty = refresh().snapshot.byRange.at(OverviewTimeRange::today);
    EXPECT_EQ(empty.words, 0);
    EXPECT_FALSE(empty.hasKeystrokeData);
    EXPECT_EQ(empty.wordsAvg, "21");
    EXPECT_EQ(empty.wpmAvg, "51");
    EXPECT_EQ(empty.wordAccuracyAvg, "97.5%");
    EXPECT_NE(empty.wordsDailyAvg, "--");

    typeDay(0, 10, 70);
    const auto typed = refresh().snapshot.byRange.at(OverviewTimeRange::today);
    for (const auto& [name, before, after] :
         {std::tuple{"words", empty.wordsAvg, typed.wordsAvg}, std::tuple{"speed", empty.wpmAvg, typed.wpmAvg},
          std::tuple{"word accuracy", empty.wordAccuracyAvg, typed.wordAccuracyAvg},
          std::tuple{"daily words", empty.wordsDailyAvg, typed.wordsDailyAvg},
          std::tuple{"daily speed", empty.wpmDailyAvg, typed.wpmDailyAvg}}) {
        EXPECT_EQ(before, after) << name;
    }
    // Other ranges without a day stay the placeholder.
    clockMs_ += 400 * kInsightDay;
    EXPECT_EQ(engine_.refresh("us", clockMs_).snapshot.byRange.at(OverviewTimeRange::week), OverviewData::placeholder());
}

// The quick build at start-up (no projection stored yet) and the full build
// show one word accuracy: the graded words', not the daily rows' counts (here
// one word fewer right than the words say).
TEST_F(OverviewProjectionTest, TheQuickBuildShowsTheFullBuildsWordAccuracy) {
    const auto words = [this](int daysAgo, int total, int missed) {
        const auto start = kTodayStart - daysAgo * kInsightDay + 10 * kInsightHour;
        for (int i = 0; i < total; ++i) database_.word({start + i * 10, "word", "com.example.editor", i < missed});
    };
    for (const int back : {40, 20, 8, 3, 1, 0}) {
        typeDay(back, 1, 60);
        words(back, 30 + back, back % 3);
    }
    const auto quick = OverviewLightweightBuild::load(*database_.manager, "us", kNow);
    const auto full = refresh().snapshot;
    for (const auto range : kAllOverviewTimeRanges) {
        const auto& q = quick.byRange.at(range);
        const auto& f = full.byRange.at(range);
        EXPECT_NEAR(q.wordAccuracy, f.wordAccuracy, 1e-9) << rawValue(range);
        EXPECT_EQ(q.wordAccuracyAvg, f.wordAccuracyAvg) << rawValue(range);
        EXPECT_EQ(q.accuracyComparison.has_value(), f.accuracyComparison.has_value()) << rawValue(range);
        if (q.accuracyComparison && f.accuracyComparison) {
            EXPECT_NEAR(q.accuracyComparison->delta, f.accuracyComparison->delta, 1e-9) << rawValue(range);
        }
    }
    EXPECT_EQ(full.byRange.at(OverviewTimeRange::allTime).wordAccuracyAvg, "97.7%");  // 6 of 258 words missed
}

}  // namespace
}  // namespace tarnwick
