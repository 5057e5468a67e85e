#include <gtest/gtest.h>

#include <unicode/timezone.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "capture/DatabaseSpellBackfillStore.hpp"
#include "diagnostics/AppLog.hpp"
#include "insight_cards/InsightAggregateEngine.hpp"
#include "insight_cards/InsightCalendar.hpp"
#include "models/queries/OverviewProjectionQueries.hpp"
#include "models/queries/QueryConventions.hpp"
#include "models/records/AggregateStatRecords.hpp"
#include "models/records/TypingBurst.hpp"
#include "overview/OverviewProjectionEngine.hpp"
#include "shared/Formatters.hpp"
#include "tests/capture/ForwardingSpellBackfillStore.hpp"
#include "tests/capture/SpellingFixture.hpp"
#include "tests/support/FeatureQueryFixture.hpp"
#include "tests/support/LogRingMark.hpp"
#include "vocabulary/LocalDayWindow.hpp"

namespace tarnwick {
namespace {

using test::codes;

constexpr std::int64_t kBackfillTypedAt = 1'700'000'000'000;

class DatabaseSpellBackfillTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::pinLocalTimeZoneToUtc();
        f_.setTypingLanguages(codes({"en"}));
        db_.write([](Connection& db) {
            test::storeWord(db, {"hosue", kBackfillTypedAt});
            test::storeWord(db, {"hosue", kBackfillTypedAt, "com.microsoft.VSCode"});  // a code editor: left alone
            test::storeWord(db, {"house", kBackfillTypedAt});
            test::storeWord(db, {"hosue", kBackfillTypedAt, std::string(query_conventions::kDrillBundleId)});
            DailyStat day;
            day.date = formatDayKey(std::chrono::system_clock::time_point(std::chrono::milliseconds(kBackfillTypedAt)));
            day.inputSourceId = "us";
            day.misspelledWords = 0;
            insertRecord(db, day);
        });
    }
    std::string flagged() {
        return db_.read([](Connection& db) {
            std::string out;
            for (const auto& row : db.fetchColumn<std::string>(
                     "SELECT final_word || '@' || COALESCE(app_bundle_id, '') FROM word_events "
                     "WHERE was_misspelled = 1 ORDER BY id"))
                out += row + ";";
            return out;
        });
    }
    std::optional<std::int64_t> dailyCount() {
        return db_.read([](Connection& db) {
            return db.fetchOne<std::int64_t>("SELECT misspelled_words FROM daily_stats WHERE input_source_id = 'us'");
        });
    }

    test::FeatureQueryManager db_;
    test::SpellingFixture f_;
    DatabaseSpellBackfillStore store_{db_.manager};
};

TEST_F(DatabaseSpellBackfillTest, RepairsRunAgainstTheManagerAndMarkThemselvesDone) {
    const auto day = formatDayKey(std::chrono::system_clock::time_point(std::chrono::milliseconds(kBackfillTypedAt)));
    auto& recounts = db_.manager->misspellingRecounts();
    const auto before = recounts.mark();
    f_.engine().runMisspellingBackfill(store_);
    EXPECT_EQ(flagged(), "hosue@com.example.editor;");
    EXPECT_EQ(dailyCount(), std::optional<std::int64_t>(1));
    EXPECT_EQ(store_.settingValue("spell_backfill_v1_done"), std::optional<std::string>("1"));
    // The recounted day is told to the jobs that read it before the commit, and only to them.
    EXPECT_TRUE(recounts.recountedSince(day, before));
    EXPECT_FALSE(recounts.recountedSince(day, recounts.mark()));
    EXPECT_FALSE(recounts.recountedSince("2001-01-01", before));

    // Learned since: the false-positive repair clears the flag and the count.
    f_.learned.setWords({"hosue"});
    f_.engine().reloadLearnedWords();
    f_.engine().runFalsePositiveBackfill(store_, "spell_backfill_v2_done");
    EXPECT_EQ(flagged(), "");
    EXPECT_EQ(dailyCount(), std::optional<std::int64_t>(0));
    EXPECT_EQ(store_.settingValue("spell_backfill_v2_done"), std::optional<std::string>("1"));
    EXPECT_EQ(db_.manager->activeAsyncOperationCount(), 0);
}

TEST_F(DatabaseSpellBackfillTest, EveryStepRefusesAStoppedDatabase) {
    db_.manager->shutdown();
    EXPECT_THROW(store_.settingValue("spell_backfill_v1_done"), DatabaseError);
    EXPECT_THROW(store_.setSettingValue("1", "spell_backfill_v1_done"), DatabaseError);
    EXPECT_THROW(store_.readFalsePositiveCandidates(0, {}), DatabaseError);
    EXPECT_THROW(store_.markMisspelled({1}, {}, "p", 1), DatabaseError);
    EXPECT_THROW(store_.clearMisspelled({1}, "p", 1), DatabaseError);
    f_.engine().runMisspellingBackfill(store_);  // ends quietly; tried again at the next start
    EXPECT_EQ(db_.manager->activeAsyncOperationCount(), 0);
}

TEST_F(DatabaseSpellBackfillTest, AFailedRecountRollsTheFlagsBack) {
    db_.write([](Connection& db) { db.execute("DROP TABLE daily_stats"); });
    const auto before = db_.manager->misspellingRecounts().mark();
    EXPECT_THROW(store_.markMisspelled({1}, SpellCheckEngine::codeEditorBundleIdentifiers(), "p", 1), DatabaseError);
    EXPECT_EQ(flagged(), "");
    EXPECT_EQ(db_.manager->misspellingRecounts().mark(), before);  // nothing committed, nothing told
    EXPECT_EQ(db_.manager->activeAsyncOperationCount(), 0);
}

// Quitting mid-way: the manager's shutdown stops the repair between pages (its
// stop token) or in a page (the interrupt), which is no failure; the next run
// resumes from the saved page.
TEST_F(DatabaseSpellBackfillTest, ShutdownStopsTheRepairWhichResumesAtTheNextOpen) {
    db_.write([](Connection& db) {
        for (int i = 0; i < 40; ++i) test::storeWord(db, {"hosue", kBackfillTypedAt + i});
    });
    class ClosingStore final : public test::ForwardingSpellBackfillStore {
    public:
        ClosingStore(DatabaseSpellBackfillStore& inner, DatabaseManager& manager)
            : ForwardingSpellBackfillStore(inner), manager_(manager) {}
        Page readMisspellingCandidates(std::int64_t after, const std::vector<std::string>& bundles, PageBound) override {
            if (++pages == 3) std::thread([&manager = manager_] { manager.shutdown(); }).join();
            return inner().readMisspellingCandidates(after, bundles, {.rows = 10});
        }
        int pages = 0;

    private:
        DatabaseManager& manager_;
    };
    ClosingStore closing(store_, *db_.manager);
    const test::LogRingMark mark;
    f_.engine().runMisspellingBackfill(closing, db_.manager->backgroundStopToken());
    EXPECT_EQ(closing.pages, 3);
    const auto lines = mark.linesSince();
    int stoppedLines = 0;
    for (const auto& line : lines) {
        if (line.find("background_job_stopped_for_quit") != std::string::npos) ++stoppedLines;
        EXPECT_EQ(line.find("backfill_failed"), std::string::npos) << line;
    }
    EXPECT_EQ(stoppedLines, 1);

    db_.manager->openDatabase(false);
    EXPECT_EQ(store_.settingValue(SpellCheckEngine::backfillProgressKey("spell_backfill_v1_done")),
              std::optional<std::string>("22"));
    EXPECT_FALSE(store_.settingValue("spell_backfill_v1_done").has_value());
    f_.engine().runMisspellingBackfill(store_, db_.manager->backgroundStopToken());
    EXPECT_EQ(store_.settingValue("spell_backfill_v1_done"), std::optional<std::string>("1"));
    EXPECT_EQ(dailyCount(), std::optional<std::int64_t>(41));
}

// Local days far from UTC, a 25-hour and a 23-hour one among them, with words
// at the first and the last instant of each: every day the false-positive
// repair, or the start-up's one walk of both repairs, touched ends with the
// misspelled count a full recount gives, and the overview rows a rebuild gives.
TEST(DatabaseSpellBackfillRecount, RepairedDaysMatchAFullRecountAndARebuiltOverview) {
    setenv("TZ", "Pacific/Auckland", 1);
    tzset();
    icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone("Pacific/Auckland"));
    struct UtcAfterwards {
        ~UtcAfterwards() { test::pinLocalTimeZoneToUtc(); }
    } utcAfterwards;
    for (const bool startUpWalk : {false, true}) {
        SCOPED_TRACE(startUpWalk ? "the start-up's walk" : "the false-positive repair");
        test::SpellingFixture spelling;
        spelling.setTypingLanguages(codes({"en"}));
        test::FeatureQueryManager db;
        const std::vector<std::string> days{"2025-04-05", "2025-04-06", "2025-09-28", "2025-09-29"};
        const std::vector<std::string> sources{"de", "us"};
        const std::string drill(query_conventions::kDrillBundleId);
        db.write([&](Connection& c) {
            for (const auto& day : days) {
                const auto window = *localDayWindow(day);
                for (const auto& source : sources) {
                    test::storeWord(c, {"hosue", window.startMs, "com.example.editor", source, false, true});
                    test::storeWord(c, {"house", window.startMs + 1'000, "com.example.editor", source, false, true});
                    test::storeWord(c, {"hand", window.startMs + 2'000, "com.example.mail", source});
                    test::storeWord(c, {"wrold", window.startMs + 2'500, "com.example.mail", source});
                    // Marked by the start-up's walk: a corrected word moves no correct word, a word
                    // of no application only its length's.
                    test::storeWord(c, {"wrold", window.startMs + 2'600, "com.example.mail", source, true});
                    test::storeWord(c, {"qzxwvbnmlk", window.startMs + 2'700, std::string(), source});
                    test::storeWord(c, {"house", window.startMs + 3'000, drill, source, false, true});
                    test::storeWord(c, {"house", window.endMs - 2, "com.example.mail", source, false, true});
                    test::storeWord(c, {"hosue", window.endMs - 1, "com.example.mail", source, false, true});
                    TypingBurst burst{std::nullopt, day, window.startMs, window.startMs + 20'000, 30, 48.25, source};
                    insertRecord(c, burst);
                    DailyStat stat;
                    stat.date = day;
                    stat.inputSourceId = source;
                    stat.totalWords = 6;
                    stat.misspelledWords = 9;  // stale
                    insertRecord(c, stat);
                }
            }
        });
        const std::int64_t now = localDayWindow("2025-10-01")->startMs;
        OverviewProjectionEngine overview({db.manager, [now] { return now; }, {}});
        const auto projection = [&] {
            return db.read([&](Connection& c) {
                std::vector<OverviewProjectionDayRow> dayRows;
                std::vector<OverviewProjectionAppDayRow> appRows;
                for (const auto& source : sources) {
                    for (auto& row : overview_projection_queries::fetchOverviewProjectionDayRows(c, source))
                        dayRows.push_back(row);
                    for (auto& row : overview_projection_queries::fetchOverviewProjectionAppDayRows(c, source))
                        appRows.push_back(row);
                }
                return std::pair{dayRows, appRows};
            });
        };
        for (const auto& source : sources) overview.rebuild(source, now);
        const auto beforeRepair = projection();
        InsightAggregateEngine insights(*db.manager, [now] { return insight_calendar::timeOfMilliseconds(now); });
        const auto insightRows = [&] {
            return db.read([](Connection& c) {
                return c.fetchColumn<std::string>(
                    "SELECT date || ' ' || input_source_id || ' ' || app_bundle_id || ' ' || correct_words "
                    "FROM insight_app_daily UNION ALL SELECT date || ' ' || input_source_id || ' ' || length_bucket "
                    "|| ' ' || correct_words FROM insight_word_length_daily ORDER BY 1");
            });
        };
        for (const auto& source : sources) insights.run(source, std::nullopt);
        const auto insightsBeforeRepair = insightRows();

        DatabaseSpellBackfillStore store(db.manager);
        if (startUpWalk) spelling.engine().runBackfills(store, {"spell_backfill_v2_done", "spell_backfill_v3_done"});
        else spelling.engine().runFalsePositiveBackfill(store, "spell_backfill_v2_done");
        const auto counts = db.read([](Connection& c) {
            return c.fetchColumn<std::string>("SELECT date || ' ' || input_source_id || ' ' || misspelled_words "
                                              "FROM daily_stats ORDER BY date, input_source_id");
        });
        std::vector<std::string> expected;
        for (const auto& day : days) {
            for (const auto& source : sources) expected.push_back(day + " " + source + (startUpWalk ? " 5" : " 2"));
        }
        EXPECT_EQ(counts, expected);
        const auto repaired = projection();
        EXPECT_NE(repaired, beforeRepair);
        for (const auto& source : sources) overview.rebuild(source, now);
        EXPECT_EQ(repaired, projection());
        // The insights' correct words per application and word length move with the flags.
        const auto insightsRepaired = insightRows();
        EXPECT_NE(insightsRepaired, insightsBeforeRepair);
        for (const auto& source : sources) insights.run(source, std::nullopt);
        EXPECT_EQ(insightsRepaired, insightRows());
    }
}

}  // namespace
}  // namespace tarnwick
