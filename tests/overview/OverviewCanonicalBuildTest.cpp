#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <vector>

#include "models/DatabaseQueryIntent.hpp"
#include "models/db/DatabaseError.hpp"
#include "models/queries/ExclusionQueries.hpp"
#include "models/queries/OverviewProjectionQueries.hpp"
#include "models/queries/OverviewSourceQueries.hpp"
#include "models/queries/SettingsQueries.hpp"
#include "models/queries/WordEventInsertQueries.hpp"
#include "models/records/SettingsRecords.hpp"
#include "overview/OverviewCanonicalBuild.hpp"
#include "overview/OverviewProjectionEngine.hpp"
#include "overview/OverviewStore.hpp"
#include "overview/OverviewText.hpp"
#include "shared/Formatters.hpp"
#include "tests/support/InsightDatabaseSupport.hpp"

namespace tarnwick {
namespace overview_canonical_build_test {

using test::InsightDatabase;
using test::kInsightDay;
using test::kInsightHour;
using Range = OverviewTimeRange;

constexpr std::int64_t kNowMs = 1'742'482'800'000;  // 2025-03-20 15:00 UTC
constexpr std::int64_t kTodayStartMs = kNowMs - 15 * kInsightHour;
constexpr const char* kEditor = "com.example.editor";
constexpr const char* kBrowser = "com.example.browser";
constexpr const char* kTerminal = "com.example.terminal";  // excluded
constexpr const char* kRare = "com.example.rare";          // under five words a day

// Time lost from the words of the window, so each window reads its own figure.
class CountingCorrectionCost {
public:
    CountingCorrectionCost() {
        overview_source_queries::setCorrectionCostProvider(
            [](Connection& db, std::int64_t start, std::optional<std::int64_t> end, std::int64_t,
               const std::optional<std::string>& source,
               bool) -> std::optional<overview_source_queries::CorrectionCost> {
                const auto words = db.fetchOne<std::int64_t>(
                                         "SELECT COUNT(*) FROM word_events WHERE input_source_id = ? AND timestamp >= ? "
                                         "AND timestamp < ?",
                                         source.value_or(""), start, end.value_or(std::numeric_limits<std::int64_t>::max()))
                                       .value_or(0);
                if (words == 0) return std::nullopt;
                return overview_source_queries::CorrectionCost{37.5 * double(words), words / 3, 400.0 * double(words)};
            });
    }
    ~CountingCorrectionCost() { overview_source_queries::setCorrectionCostProvider(nullptr); }
};

// Doubles rounded to a millionth: the two builds sum in another order.
double rounded(double value) { return std::round(value * 1e6) / 1e6; }
void round(std::optional<TrendComparison>& trend) {
    if (trend) trend->delta = rounded(trend->delta);
}
OverviewData rounded(OverviewData d) {
    for (double* value : {&d.accuracy, &d.wordAccuracy, &d.wpm, &d.consistencyScore, &d.peakWpm, &d.words,
                          &d.correctionRate, &d.timeLostMs, &d.timeLostPct, &d.cleanTypingMs, &d.avgCostPerWordMs,
                          &d.appsCard.avgWpm}) {
        *value = rounded(*value);
    }
    if (d.flowWpm) d.flowWpm = rounded(*d.flowWpm);
    for (auto* trend : {&d.accuracyComparison, &d.wpmComparison, &d.consistencyComparison, &d.peakWpmComparison,
                        &d.timeLostComparison}) {
        round(*trend);
    }
    for (auto& value : d.correctionSparkData) value = rounded(value);
    for (auto& app : d.appsCard.topApps) {
        app.wpm = rounded(app.wpm);
        app.accuracy = rounded(app.accuracy);
        app.deltaWpm = rounded(app.deltaWpm);
    }
    return d;
}

class OverviewCanonicalBuildTest : public ::testing::Test {
protected:
    OverviewCanonicalBuildTest() {
        database_.write([](Connection& db) {
            exclusion_queries::addExcludedApp(db, kTerminal, std::nullopt);
            // Seventy days of typing, with gaps, days with only bursts or only
            // words, and the edges of the history spans (45 to 47 days ago).
            for (int daysAgo : {-2, 0, 1, 2, 3, 5, 6, 7, 8, 10, 13, 14, 20, 29, 30, 31, 44, 45, 46, 47, 60, 61, 70}) {
                const auto dayStart = kTodayStartMs - daysAgo * kInsightDay;
                const auto dayKey = formatDayKey(
                    std::chrono::system_clock::time_point(std::chrono::milliseconds(dayStart)));
                if (daysAgo != 5) {
                    DailyStat stat;
                    stat.date = dayKey;
                    stat.inputSourceId = "us";
                    stat.totalWords = 40 + daysAgo;
                    stat.correctWords = 35 + daysAgo;
                    stat.accuracyPct = 90;
                    stat.totalKeystrokes = 300 + 7 * daysAgo;
                    stat.correctionKeystrokes = 10 + daysAgo % 9;
                    stat.backspaceCount = 8 + daysAgo % 5;
                    stat.misspelledWords = daysAgo % 4;
                    stat.avgWpm = 50;
                    insertRecord(db, stat);
                }
                const int bursts = daysAgo == 10 ? 0 : 3 + (daysAgo % 4);
                for (int b = 0; b < bursts; ++b) {
                    TypingBurst burst;
                    burst.date = dayKey;
                    burst.startTs = dayStart + 9 * kInsightHour + b * 60'000;
                    burst.endTs = burst.startTs + 20'000 + b * 1'000;
                    burst.charCount = 38 + 4 * b;
                    burst.wpm = 45.0 + daysAgo * 0.37 + b * 3.1;
                    burst.inputSourceId = "us";
                    insertRecord(db, burst);
                }
                if (daysAgo == 5) continue;
                for (int i = 0; i < 14 + daysAgo % 6; ++i) {
                    WordEvent word;
                    word.timestamp = dayStart + 9 * kInsightHour + (i % 6) * 60'000 + 1'000 + i * 97;
                    word.finalWord = word.firstAttempt = i % 3 == 0 ? "alphabet" : "word";
                    const char* apps[] = {kEditor, kEditor, kBrowser, kTerminal, kEditor, kRare};
                    word.appBundleId = i % 7 == 6 && i > 12 ? kRare : apps[i % 5];
                    word.wasCorrected = i % 5 == 1;
                    word.wasMisspelled = i % 6 == 2;
                    word.durationMs = 300;
                    word.inputSourceId = "us";
                    word.typingDomain = "prose";
                    word.isRealWord = 1;
                    word_event_insert_queries::insertWordEvent(word, db);
                }
            }
            // A burst across midnight: its words after midnight count on their own day.
            TypingBurst late;
            late.date = formatDayKey(std::chrono::system_clock::time_point(
                std::chrono::milliseconds(kTodayStartMs - 31 * kInsightDay - 1)));
            late.startTs = kTodayStartMs - 30 * kInsightDay - 10'000;
            late.endTs = late.startTs + 30'000;
            late.charCount = 50;
            late.wpm = 77;
            late.inputSourceId = "us";
            insertRecord(db, late);
            for (int i = 0; i < 6; ++i) {
                WordEvent word;
                word.timestamp = late.startTs + 2'000 + i * 4'000;
                word.finalWord = word.firstAttempt = "night";
                word.appBundleId = kBrowser;
                word.wasCorrected = false;
                word.wasMisspelled = false;
                word.durationMs = 300;
                word.inputSourceId = "us";
                word.typingDomain = "prose";
                word.isRealWord = 1;
                word_event_insert_queries::insertWordEvent(word, db);
            }
        });
    }

    test::ScopedInsightZone zone_{"UTC"};
    // Today from a build that keeps the older days' bests in `history`, and from the whole build.
    OverviewData today(OverviewCanonicalBuild::TodayHistory& history, std::int64_t now) {
        return OverviewCanonicalBuild::loadRanges(*database_.manager, "us", now, {Range::today}, &history)
            .at(Range::today);
    }
    OverviewData wholeToday(std::int64_t now) {
        return OverviewCanonicalBuild::load(*database_.manager, "us", now).byRange.at(Range::today);
    }
    static std::string dayKeyOf(std::int64_t ms) {
        return formatDayKey(std::chrono::system_clock::time_point(std::chrono::milliseconds(ms)));
    }

    InsightDatabase database_;
};

TEST_F(OverviewCanonicalBuildTest, AgreesWithTheDayByDayProjectionFieldByField) {
    CountingCorrectionCost costs;
    OverviewProjectionEngine engine({database_.manager, [] { return kNowMs; }, {}});
    const auto projected = engine.rebuild("us", kNowMs).snapshot;
    for (const auto intent : {DatabaseQueryIntent::foreground, DatabaseQueryIntent::background}) {
        ScopedDatabaseQueryIntent scoped(intent);
        const auto canonical = OverviewCanonicalBuild::load(*database_.manager, "us", kNowMs);
        EXPECT_EQ(canonical.updatedAtMs, projected.updatedAtMs);
        for (const auto range : kAllOverviewTimeRanges) {
            SCOPED_TRACE(std::string(rawValue(range)));
            EXPECT_EQ(rounded(canonical.byRange.at(range)), rounded(projected.byRange.at(range)));
        }
    }

    // The fixture reaches every kind of figure, so the agreement means something.
    const auto canonical = OverviewCanonicalBuild::load(*database_.manager, "us", kNowMs);
    const auto& month = canonical.byRange.at(Range::month);
    // The rare application has its five words over the month only; the excluded one never shows.
    const auto& todayApps = canonical.byRange.at(Range::today).appsCard;
    ASSERT_EQ(todayApps.totalAppCount, 1);
    EXPECT_EQ(todayApps.topApps[0].id, kEditor);
    ASSERT_EQ(month.appsCard.totalAppCount, 3);
    EXPECT_EQ(month.appsCard.topApps[0].id, kEditor);
    EXPECT_EQ(month.appsCard.topApps[2].id, kRare);
    EXPECT_TRUE(month.hasTimeLostData && month.timeLostComparison);
    EXPECT_TRUE(month.flowWpm && month.wpmComparison);
    EXPECT_TRUE(month.hasConsistencyData && month.wordsComparison && month.accuracyComparison);
    EXPECT_GT(canonical.byRange.at(Range::today).peakWpm, 0);
    EXPECT_NE(canonical.byRange.at(Range::allTime).wpmBest, "--");
    EXPECT_NE(canonical.byRange.at(Range::week).wordsDailyAvg, "--");
}

TEST_F(OverviewCanonicalBuildTest, TheStoreLoadersRunIt) {
    OverviewProjectionEngine engine({database_.manager, [] { return kNowMs; }, {}});
    const auto projected = engine.rebuild("us", kNowMs).snapshot;
    const auto viaStore = OverviewStore::loadCanonicalSnapshot(*database_.manager, "us", kNowMs);
    EXPECT_EQ(rounded(viaStore.byRange.at(Range::week)), rounded(projected.byRange.at(Range::week)));
    // A source without typing: the placeholder.
    EXPECT_EQ(OverviewCanonicalBuild::load(*database_.manager, "de", kNowMs), OverviewSnapshot::placeholder());
}

// A database change rebuilds Today alone; it must read exactly what the
// whole build shows for it, all-time bests and the week's flow included.
// Top apps show the names they are given (the desktop entries' names in the
// program), in the whole build and in Today alone; without one, the id's last piece.
TEST_F(OverviewCanonicalBuildTest, TopAppsTakeTheNamesTheyAreGiven) {
    const OverviewCanonicalBuild::AppName named = [](const std::string& id) { return "Named " + id; };
    const auto whole = OverviewCanonicalBuild::load(*database_.manager, "us", kNowMs, named);
    EXPECT_EQ(whole.byRange.at(Range::month).appsCard.topApps[0].displayName, std::string("Named ") + kEditor);
    const auto today =
        OverviewCanonicalBuild::loadRanges(*database_.manager, "us", kNowMs, {Range::today}, nullptr, named);
    EXPECT_EQ(today.at(Range::today).appsCard.topApps[0].displayName, std::string("Named ") + kEditor);
    EXPECT_EQ(wholeToday(kNowMs).appsCard.topApps[0].displayName, "editor");
}

TEST_F(OverviewCanonicalBuildTest, SomeRangesAloneEqualThoseOfTheWholeBuild) {
    CountingCorrectionCost costs;
    const auto whole = OverviewCanonicalBuild::load(*database_.manager, "us", kNowMs);
    const std::vector<std::set<Range>> cases{
        {Range::today}, {Range::week, Range::allTime}, {Range::today, Range::month}};
    for (const auto& ranges : cases) {
        const auto some = OverviewCanonicalBuild::loadRanges(*database_.manager, "us", kNowMs, ranges);
        ASSERT_EQ(some.size(), ranges.size());
        for (const auto range : ranges) {
            SCOPED_TRACE(std::string(rawValue(range)));
            EXPECT_EQ(some.at(range), whole.byRange.at(range));
        }
    }
    // What Today takes from the rest of the history is there: the best burst of
    // all time, the week's flow for a today of few bursts, the apps and time lost.
    const auto today = whole.byRange.at(Range::today);
    EXPECT_EQ(today.peakWpmBest, overview_text::fixed(whole.byRange.at(Range::allTime).peakWpm, 0));
    EXPECT_GT(whole.byRange.at(Range::allTime).peakWpm, today.peakWpm);
    EXPECT_EQ(today.flowWpm, whole.byRange.at(Range::week).flowWpm);
    EXPECT_TRUE(today.flowWpm && today.hasTimeLostData && today.appsCard.totalAppCount == 1);
    EXPECT_NE(today.wpmBest, "--");

    EXPECT_EQ(OverviewCanonicalBuild::loadRanges(*database_.manager, "de", kNowMs, {Range::today}).at(Range::today),
              OverviewSnapshot::placeholder().byRange.at(Range::today));
}

// Today reads its last 30 days; of the older ones it keeps two bests between
// builds, read again whenever rows stored since reach those days, a rewrite
// in place raised the projection's revision, or the day moved on. Each time
// it shows what the whole build shows.
TEST_F(OverviewCanonicalBuildTest, TodayKeepsTheOlderDaysBestsUntilTheyChange) {
    OverviewCanonicalBuild::TodayHistory history;
    const auto today = [&](std::int64_t now) { return this->today(history, now); };
    const auto whole = [&](std::int64_t now) { return wholeToday(now); };
    const auto wordAt = [](std::int64_t timestamp) {
        WordEvent word;
        word.timestamp = timestamp;
        word.finalWord = word.firstAttempt = "swift";
        word.appBundleId = kEditor;
        word.durationMs = 200;
        word.inputSourceId = "us";
        word.typingDomain = "prose";
        word.isRealWord = 1;
        return word;
    };
    const auto burstAt = [](const std::string& day, std::int64_t start, double wpm) {
        TypingBurst burst;
        burst.date = day;
        burst.startTs = start;
        burst.endTs = start + 15'000;
        burst.charCount = 60;
        burst.wpm = wpm;
        burst.inputSourceId = "us";
        return burst;
    };

    const auto first = today(kNowMs);
    EXPECT_EQ(first, whole(kNowMs));
    const auto kept = history.find("us");
    ASSERT_TRUE(kept);
    // The fixture's best daily flow lies among the older days.
    ASSERT_TRUE(kept->bests.bestFlowWpm && kept->bests.peakWpm > 0);
    EXPECT_EQ(first.wpmBest, overview_text::fixed(*kept->bests.bestFlowWpm, 0));

    // Typing today keeps them; the next check starts after the new rows.
    database_.write([&](Connection& db) {
        auto burst = burstAt(dayKeyOf(kTodayStartMs), kTodayStartMs + 14 * kInsightHour, 61);
        insertRecord(db, burst);
        auto word = wordAt(kTodayStartMs + 14 * kInsightHour + 1'000);
        word_event_insert_queries::insertWordEvent(word, db);
    });
    EXPECT_EQ(today(kNowMs), whole(kNowMs));
    EXPECT_EQ(history.find("us")->bests, kept->bests);
    EXPECT_NE(history.find("us")->marks, kept->marks);

    // A fast day fifty days back, its bursts stored first, then its words.
    const auto oldStart = kTodayStartMs - 50 * kInsightDay + 10 * kInsightHour;
    database_.write([&](Connection& db) {
        for (int b = 0; b < 5; ++b) {
            auto burst = burstAt(dayKeyOf(oldStart), oldStart + b * 60'000, 150);
            insertRecord(db, burst);
        }
    });
    EXPECT_EQ(today(kNowMs), whole(kNowMs));
    EXPECT_EQ(today(kNowMs).wpmBest, "150");
    database_.write([&](Connection& db) {
        for (int i = 0; i < 40; ++i) {
            auto word = wordAt(oldStart + 100 + i * 300);
            word_event_insert_queries::insertWordEvent(word, db);
        }
    });
    const auto fast = today(kNowMs);
    EXPECT_EQ(fast, whole(kNowMs));
    EXPECT_EQ(fast.peakWpmBest, "160");  // 40 words in 15 s

    // A rewrite in place is seen once it raises the revision, as such jobs do.
    database_.write([&](Connection& db) {
        db.run("UPDATE typing_bursts SET wpm = 200 WHERE date = ?", dayKeyOf(oldStart));
    });
    EXPECT_EQ(today(kNowMs).wpmBest, "150");
    database_.write(
        [&](Connection& db) { overview_projection_queries::reprojectOverviewDays(db, {dayKeyOf(oldStart)}); });
    EXPECT_EQ(today(kNowMs), whole(kNowMs));
    EXPECT_EQ(today(kNowMs).wpmBest, "200");

    // The next day's last 30 days begin a day later.
    EXPECT_EQ(today(kNowMs + kInsightDay), whole(kNowMs + kInsightDay));
    EXPECT_EQ(history.find("us")->firstRecentDay, OverviewProjectionEngine::addingDays(dayKeyOf(kTodayStartMs), -29));
}

// The bests outlive the store: the first Today build after a launch takes
// them from the settings, and once the day has moved on it reads only the
// days it left behind and adds them.
TEST_F(OverviewCanonicalBuildTest, TodayFindsTheOlderDaysBestsOfTheLastLaunch) {
    using TodayHistory = OverviewCanonicalBuild::TodayHistory;
    const auto key = TodayHistory::settingKey("us");
    const auto save = [&](const std::string& k, const std::string& v) {
        settings_queries::saveSetting(*database_.manager, k, v);
    };
    const auto stored = [&] {
        const auto text = database_.read([&](Connection& c) { return Setting::fetchValue(c, key); });
        return text ? TodayHistory::decode(*text) : std::nullopt;
    };
    const auto whole = [&](std::int64_t now) { return wholeToday(now); };
    // A fast burst 29 days back: among Today's last 30 now, among the older days in two days.
    const auto fastStart = kTodayStartMs - 29 * kInsightDay + 11 * kInsightHour;
    database_.write([&](Connection& db) {
        TypingBurst burst;
        burst.date = dayKeyOf(fastStart);
        burst.startTs = fastStart;
        burst.endTs = fastStart + 15'000;
        burst.charCount = 60;
        burst.wpm = 190;
        burst.inputSourceId = "us";
        insertRecord(db, burst);
    });

    {
        TodayHistory launch(save);
        EXPECT_EQ(today(launch, kNowMs), whole(kNowMs));
    }
    const auto first = stored();
    ASSERT_TRUE(first);
    EXPECT_LT(first->bests.peakWpm, 190);

    // The next launch takes the stored bests as they are: one planted there shows.
    auto planted = *first;
    planted.bests.peakWpm = 300;
    save(key, TodayHistory::encode(planted));
    TodayHistory next(save);
    EXPECT_EQ(today(next, kNowMs).peakWpmBest, "300");
    const auto later = kNowMs + 2 * kInsightDay;  // a day with typing
    EXPECT_EQ(today(next, later).peakWpmBest, "300");
    const auto gapBursts = database_.read([&](Connection& c) {
        return c.fetchOne<std::int64_t>(
            "SELECT COUNT(*) FROM typing_bursts WHERE input_source_id = 'us' AND date >= ? AND date <= ?",
            first->firstRecentDay, OverviewProjectionEngine::addingDays(first->firstRecentDay, 1));
    });
    ASSERT_TRUE(gapBursts && *gapBursts > 1);
    EXPECT_EQ(next.find("us")->bests.burstCount, planted.bests.burstCount + *gapBursts);
    EXPECT_EQ(stored(), next.find("us"));

    // Added to the true bests, the days left behind give what reading them all gives.
    save(key, TodayHistory::encode(*first));
    TodayHistory third(save);
    EXPECT_EQ(today(third, later), whole(later));
    TodayHistory unsaved;
    today(unsaved, later);
    EXPECT_EQ(third.find("us")->bests, unsaved.find("us")->bests);
    EXPECT_NE(third.find("us")->bests, first->bests);

    // A stored text that is not an entry: everything is read, and stored again.
    save(key, "{\"firstRecentDay\": 7}");
    TodayHistory fourth(save);
    EXPECT_EQ(today(fourth, later), whole(later));
    EXPECT_EQ(stored(), fourth.find("us"));
}

TEST_F(OverviewCanonicalBuildTest, AFailingReadFailsTheWholeBuild) {
    database_.write([](Connection& db) { db.execute("DROP TABLE excluded_apps"); });
    EXPECT_THROW(OverviewCanonicalBuild::load(*database_.manager, "us", kNowMs), DatabaseError);
}

TEST(OverviewCanonicalBuildSpans, HoldEveryDayOnceNewestFirst) {
    test::ScopedInsightZone zone{"UTC"};
    const auto spans = OverviewCanonicalBuild::historySpans(kNowMs);
    ASSERT_GE(spans.size(), 3u);
    EXPECT_EQ(spans.front().firstKey, "2025-03-21");
    EXPECT_FALSE(spans.front().lastKey);
    EXPECT_FALSE(spans.back().firstKey);
    EXPECT_EQ(spans[1].lastKey, "2025-03-20");
    for (std::size_t i = 0; i + 1 < spans.size(); ++i) {
        ASSERT_TRUE(spans[i].firstKey && spans[i + 1].lastKey);
        EXPECT_EQ(*spans[i].firstKey, OverviewProjectionEngine::addingDays(*spans[i + 1].lastKey, 1));
    }
    // Ten years and more back, the last span is open.
    EXPECT_LE(*spans.back().lastKey, "2015-03-20");
}

}  // namespace overview_canonical_build_test
}  // namespace tarnwick
