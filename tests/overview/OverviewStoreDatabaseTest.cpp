#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "diagnostics/PerformanceOptimizationSession.hpp"
#include "models/queries/ResetStatistics.hpp"
#include "models/records/SettingsRecords.hpp"
#include "overview/OverviewAggregationEngine.hpp"
#include "overview/OverviewProjectionEngine.hpp"
#include "overview/OverviewStore.hpp"
#include "shared/Formatters.hpp"
#include "shared/ManualMainThreadExecutor.hpp"
#include "tests/support/InsightDatabaseSupport.hpp"

namespace tarnwick {
namespace overview_store_database_test {

using test::InsightDatabase;
using test::kInsightDay;
using test::kInsightHour;
using Range = OverviewTimeRange;

// Milliseconds since 1970 of a wall-clock time in the zone in force.
std::int64_t localTimeMs(int year, int month, int day, int hour, int minute, int second) {
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    local.tm_isdst = -1;
    return static_cast<std::int64_t>(std::mktime(&local)) * 1000;
}

// The figures both builds define alike, range by range.
void expectDailyFiguresAgree(const OverviewSnapshot& light, const OverviewSnapshot& projected) {
    for (const auto range : kAllOverviewTimeRanges) {
        SCOPED_TRACE(std::string(rawValue(range)));
        const auto& p = projected.byRange.at(range);
        const auto& l = light.byRange.at(range);
        EXPECT_NEAR(l.words, p.words, 1e-4);
        EXPECT_NEAR(l.accuracy, p.accuracy, 1e-4);
        EXPECT_NEAR(l.correctionRate, p.correctionRate, 1e-4);
        EXPECT_NEAR(l.consistencyScore, p.consistencyScore, 1e-4);
        EXPECT_EQ(l.hasConsistencyData, p.hasConsistencyData);
        EXPECT_EQ(l.hasKeystrokeData, p.hasKeystrokeData);
        EXPECT_EQ(l.correctionSparkData, p.correctionSparkData);
        // The word accuracy change: the lightweight build grades the daily
        // rows' words, the projection the stored words, which a day row can
        // lack (here, at midnight): where the projection compares, both do.
        if (p.accuracyComparison) {
            EXPECT_TRUE(l.accuracyComparison);
        }
        EXPECT_EQ(l.wordsComparison, p.wordsComparison);
        EXPECT_EQ(l.wordsAvg, p.wordsAvg);
        EXPECT_EQ(l.wordsBest, p.wordsBest);
        EXPECT_EQ(l.wordsDailyAvg, p.wordsDailyAvg);
        EXPECT_EQ(l.accuracyAvg, p.accuracyAvg);
        EXPECT_EQ(l.hasWpmData, p.hasWpmData);
        // Defined otherwise: no apps, no time lost, no flow comparison.
        EXPECT_EQ(l.appsCard, AppsCardModel::empty());
        EXPECT_FALSE(l.hasTimeLostData);
        EXPECT_FALSE(l.wpmComparison);
    }
}

// The store's default loaders over a real database of a few typed days, on a
// clock of the test's own.
class OverviewStoreDatabaseTest : public ::testing::Test {
protected:
    OverviewStoreDatabaseTest() {
        const auto nowMs = std::chrono::duration_cast<std::chrono::milliseconds>(clock_.time_since_epoch()).count();
        const auto todayKey = formatDayKey(clock_);
        for (int daysAgo : {0, 1, 3}) {
            const auto dayKey = OverviewProjectionEngine::addingDays(todayKey, -daysAgo);
            DailyStat stat;
            stat.date = dayKey;
            stat.totalWords = 20;
            stat.correctWords = 19;
            stat.accuracyPct = 95;
            stat.totalKeystrokes = 500;
            stat.correctionKeystrokes = 20;
            stat.backspaceCount = 20;
            stat.misspelledWords = 0;
            stat.avgWpm = 55 + daysAgo;
            database_.day(stat);
            const auto start = nowMs - daysAgo * kInsightDay - 2 * kInsightHour;
            database_.burst(dayKey, start, 55 + daysAgo, 100);
            for (int i = 0; i < 20; ++i) database_.word({start + i * 10, "word", "com.example.editor"});
        }
    }

    std::shared_ptr<OverviewStore> makeStore() {
        OverviewStore::Dependencies deps;
        deps.db = database_.manager;
        deps.mainThread = &main_;
        deps.optimizationSession = &session_;
        deps.featureFlagsProvider = [] {
            PerformanceFeatureFlagsSnapshot flags;
            flags.overviewIncrementalEnabled = true;
            return flags;
        };
        deps.currentLayoutID = [] { return std::string("us"); };
        deps.now = [this] { return clock_; };
        deps.runInBackground = [this](TaskPriority, std::function<void()> job) { jobs_.push_back(std::move(job)); };
        // Database changes are not part of these tests.
        deps.startObservation = [](std::function<void(std::int64_t)>) { return ObservationHandle(); };
        return OverviewStore::create(std::move(deps));
    }

    void settle() {
        for (int round = 0; round < 200 && (!jobs_.empty() || main_.drain() > 0); ++round) {
            auto batch = std::exchange(jobs_, {});
            for (auto& job : batch) job();
            main_.drain();
        }
    }

    std::optional<std::string> setting(const std::string& key) {
        return database_.read([&](Connection& db) { return Setting::fetchValue(db, key); });
    }

    test::ScopedInsightZone zone_{"UTC"};
    InsightDatabase database_;
    ManualMainThreadExecutor main_;
    PerformanceOptimizationSession session_;
    std::vector<std::function<void()>> jobs_;
    // Mid-afternoon: every seeded word falls on its daily row's day.
    OverviewStore::Clock::time_point clock_ =
        OverviewStore::Clock::time_point(std::chrono::milliseconds(localTimeMs(2026, 6, 17, 15, 0, 0)));
};

TEST_F(OverviewStoreDatabaseTest, TheCanonicalBuildAgreesWithTheProjection) {
    auto store = makeStore();
    store->start();
    settle();
    ASSERT_TRUE(store->snapshot());
    EXPECT_EQ(store->overviewData(Range::week).words, 60);
    EXPECT_TRUE(store->overviewData(Range::today).hasWpmData);

    const auto nowMs = std::chrono::duration_cast<std::chrono::milliseconds>(clock_.time_since_epoch()).count();
    OverviewProjectionEngine engine({database_.manager, [nowMs] { return nowMs; }, {}});
    const auto projected = engine.refresh("us", nowMs).snapshot;
    store->stop();
    // A manual refresh with the optimized path switched off runs the canonical build.
    session_.disable(PerformanceOptimizationPath::overviewIncremental, "test");
    store->start();
    clock_ += std::chrono::seconds(5);
    store->requestRefresh(OverviewStore::RefreshReason::manual);
    settle();
    EXPECT_EQ(OverviewStore::parityDifference(projected, *store->snapshot()), std::nullopt);
}

TEST_F(OverviewStoreDatabaseTest, TheLightweightBuildAgreesWithTheProjectionOnItsDailyFigures) {
    const auto nowMs = std::chrono::duration_cast<std::chrono::milliseconds>(clock_.time_since_epoch()).count();
    OverviewProjectionEngine engine({database_.manager, [nowMs] { return nowMs; }, {}});
    const auto projected = engine.refresh("us", nowMs).snapshot;
    const auto light = OverviewStore::loadLightweightSnapshot(*database_.manager, "us", nowMs);
    expectDailyFiguresAgree(light, projected);
    // One day, one speed: the daily average is the burst speed.
    EXPECT_NEAR(light.byRange.at(Range::today).wpm, projected.byRange.at(Range::today).wpm, 1e-4);
    EXPECT_EQ(light.byRange.at(Range::today).wpmAvg, projected.byRange.at(Range::today).wpmAvg);

    // Another source has no rows: the placeholder, with no burst read.
    EXPECT_EQ(OverviewStore::loadLightweightSnapshot(*database_.manager, "de", nowMs), OverviewSnapshot::placeholder());
}

// One seeded history read by both builds at the first and last minute of a
// day and in its morning, in UTC and across both clock changes of a zone that
// has them. Each day's words and bursts are timed two hours before the clock's
// time of day: in a day's first two hours the words fall on the day before,
// which has no daily row, as words typed before a change of zone do.
TEST(OverviewBuildsAtEveryTimeOfDay, TheLightweightAndProjectionSnapshotsAgreeOnEveryDailyFigure) {
    struct Case {
        const char* zone;
        int year, month, day, hour, minute, second;
    };
    const Case cases[] = {
        {"UTC", 2026, 6, 17, 0, 0, 30},          {"UTC", 2026, 6, 17, 6, 0, 0},
        {"UTC", 2026, 6, 17, 23, 59, 30},        {"Europe/Berlin", 2026, 3, 29, 0, 0, 30},
        {"Europe/Berlin", 2026, 3, 29, 6, 0, 0}, {"Europe/Berlin", 2026, 3, 29, 23, 59, 30},
        {"Europe/Berlin", 2026, 10, 25, 0, 0, 30}, {"Europe/Berlin", 2026, 10, 25, 6, 0, 0},
        {"Europe/Berlin", 2026, 10, 25, 23, 59, 30},
    };
    for (const auto& c : cases) {
        test::ScopedInsightZone zone(c.zone);
        const auto nowMs = localTimeMs(c.year, c.month, c.day, c.hour, c.minute, c.second);
        const auto todayKey = formatDayKey(std::chrono::system_clock::time_point(std::chrono::milliseconds(nowMs)));
        SCOPED_TRACE(std::string(c.zone) + " " + todayKey + " " + std::to_string(c.hour) + ":" +
                     std::to_string(c.minute) + ":" + std::to_string(c.second));
        InsightDatabase database;
        for (const int daysAgo : {0, 1, 2, 4, 6, 9, 13, 20, 31, 45}) {
            const auto dayKey = OverviewProjectionEngine::addingDays(todayKey, -daysAgo);
            DailyStat stat;
            stat.date = dayKey;
            stat.totalWords = 40 + 7 * daysAgo;
            stat.correctWords = stat.totalWords - daysAgo % 4;
            stat.accuracyPct = 100.0 * static_cast<double>(stat.correctWords) / static_cast<double>(stat.totalWords);
            stat.totalKeystrokes = 250 + 30 * daysAgo;
            stat.correctionKeystrokes = 5 + daysAgo % 7;
            stat.backspaceCount = 4 + daysAgo % 5;
            stat.misspelledWords = daysAgo % 3;
            stat.avgWpm = 48 + daysAgo % 9;
            database.day(stat);
            const auto start = nowMs - daysAgo * kInsightDay - 2 * kInsightHour;
            // Bursts of equal length around the daily mean speed, as capture stores it.
            for (int burst = 0; burst < 6; ++burst) {
                database.burst(dayKey, start + burst * 30'000, *stat.avgWpm + burst - 2.5, 100);
            }
            for (int i = 0; i < 20; ++i) database.word({start + i * 1'000, "word", "com.example.editor"});
        }
        OverviewProjectionEngine engine({database.manager, [nowMs] { return nowMs; }, {}});
        const auto projected = engine.rebuild("us", nowMs).snapshot;
        const auto light = OverviewStore::loadLightweightSnapshot(*database.manager, "us", nowMs);
        expectDailyFiguresAgree(light, projected);
        // The canonical build is the projection's twin.
        EXPECT_EQ(OverviewStore::parityDifference(
                      projected, OverviewStore::loadCanonicalSnapshot(*database.manager, "us", nowMs)),
                  std::nullopt);
    }
}

TEST_F(OverviewStoreDatabaseTest, TheWarmRecordLivesInTheEncryptedDatabaseOnly) {
    auto store = makeStore();
    store->start();
    settle();
    const auto record = setting("overview_startup_snapshot_cache_v1_us");
    ASSERT_TRUE(record);

    // A second launch shows the stored figures before its first refresh.
    auto second = makeStore();
    second->start();
    ASSERT_EQ(jobs_.size(), 1u);  // the warm read
    auto warm = std::exchange(jobs_, {});
    warm.front()();
    main_.drain();
    ASSERT_TRUE(second->snapshot());
    EXPECT_EQ(*second->snapshot(), *store->snapshot());
    settle();

    // Nothing of it in the preferences or anywhere in the config folder.
    const auto configDir = database_.manager->databasePath().parent_path().parent_path() / "config";
    if (std::filesystem::exists(configDir)) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(configDir)) {
            if (!entry.is_regular_file()) continue;
            std::ifstream in(entry.path());
            std::stringstream text;
            text << in.rdbuf();
            EXPECT_EQ(text.str().find("overview_startup_snapshot_cache"), std::string::npos) << entry.path();
            EXPECT_EQ(text.str().find("com.example.editor"), std::string::npos) << entry.path();
        }
    }

    // Resetting the statistics takes the warm record with them.
    database_.write([](Connection& db) { reset_statistics::resetStatistics(db); });
    EXPECT_FALSE(setting("overview_startup_snapshot_cache_v1_us"));
}

}  // namespace overview_store_database_test
}  // namespace tarnwick
