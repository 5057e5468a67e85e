#include <gtest/gtest.h>

#include "models/DatabaseManager.hpp"
#include "models/OverviewProjectionRevision.hpp"
#include "models/queries/AnalysisQueries.hpp"
#include "models/queries/KeptDailyWeightedWpm.hpp"
#include "models/queries/WordEventInsertQueries.hpp"
#include "models/records/SettingsRecords.hpp"
#include "models/records/TypingBurst.hpp"
#include "models/records/WordEvent.hpp"
#include "tests/support/InsightDatabaseSupport.hpp"
#include "tests/support/ManagerTestSupport.hpp"
#include "tests/support/RecordTestSupport.hpp"

namespace tarnwick {
namespace {

using Impact = analysis_queries::WindowedImpact;
constexpr std::int64_t kAnalysisDay = 86'400'000;
constexpr std::int64_t kJan10 = 1'736'467'200'000;  // 2025-01-10 00:00 UTC

LetterTransition analysisTransition(std::string from, std::string to, std::int64_t total,
                                    std::optional<double> mastery, std::optional<double> recent,
                                    std::optional<std::int64_t> computedAt = std::nullopt) {
    LetterTransition transition;
    transition.fromChar = std::move(from);
    transition.toChar = std::move(to);
    transition.inputSourceId = "X";
    transition.totalCount = total;
    transition.masteryScore = mastery;
    transition.recentMastery = recent;
    transition.lastMasteryCompute = computedAt;
    return transition;
}

std::vector<std::string> analysisPairs(const std::vector<LetterTransition>& transitions) {
    std::vector<std::string> pairs;
    for (const auto& t : transitions) pairs.push_back(t.fromChar + t.toChar);
    return pairs;
}

class QueryAnalysisTest : public ::testing::Test {
protected:
    void SetUp() override { test::pinLocalTimeZoneToUtc(); }
    Connection& db() { return database_.db(); }

    template <typename R>
    void store(R record) {
        insertRecord(db(), record);
    }
    void storeWord(std::int64_t ts, std::string word, std::optional<std::string> errors,
                   std::optional<std::string> bundle = "com.example", std::optional<std::string> source = "X") {
        WordEvent event;
        event.timestamp = ts;
        event.finalWord = event.firstAttempt = std::move(word);
        event.errorPositions = std::move(errors);
        event.appBundleId = std::move(bundle);
        event.inputSourceId = std::move(source);
        event.intendedKeys = std::string("[]");
        word_event_insert_queries::insertWordEvent(event, db());
    }

    test::RecordDatabase database_;
};

TEST_F(QueryAnalysisTest, KeyPairSelectionsByEvidenceAndPriority) {
    store(analysisTransition("a", "b", 20, 60, 40));        // 0.4 + 0.1
    store(analysisTransition("c", "d", 50, 60, 80));        // 0.4
    store(analysisTransition("e", "f", 50, 60, std::nullopt, 5));  // 0.4
    store(analysisTransition("g", "h", 50, 10, 10, 7));     // 0.9
    store(analysisTransition("i", "j", 19, 10, 10, 7));     // too few samples
    store(analysisTransition("k", "l", 50, 0, 0));          // unscored
    auto other = analysisTransition("m", "n", 50, 10, 10);
    other.inputSourceId = "Y";
    store(other);

    auto established = analysisPairs(analysis_queries::fetchEstablishedLetterTransitions(db(), "X"));
    std::sort(established.begin(), established.end());
    EXPECT_EQ(established, (std::vector<std::string>{"ab", "cd", "ef", "gh", "kl"}));

    const auto priority = analysisPairs(analysis_queries::fetchPriorityLetterTransitions(db(), "X", 2));
    EXPECT_EQ(priority, (std::vector<std::string>{"gh", "ab"}));

    auto scored = analysisPairs(analysis_queries::fetchMasteryScoredLetterTransitions(db(), "X", 20));
    std::sort(scored.begin(), scored.end());
    EXPECT_EQ(scored, (std::vector<std::string>{"ef", "gh"}));
    EXPECT_EQ(analysisPairs(analysis_queries::fetchMasteryScoredLetterTransitions(db(), "X", 10)).size(), 3u);
}

TEST_F(QueryAnalysisTest, WeightedWpmByDateSkipsDaysWithoutCharacters) {
    const auto burst = [&](std::string date, double wpm, std::int64_t chars, std::string source = "X") {
        TypingBurst b;
        b.date = std::move(date);
        b.wpm = wpm;
        b.charCount = chars;
        b.inputSourceId = std::move(source);
        store(b);
    };
    burst("2025-01-01", 40, 10);
    burst("2025-01-01", 80, 30);
    burst("2025-01-02", 99, 0);
    burst("2025-01-01", 10, 100, "Y");
    EXPECT_EQ(analysis_queries::fetchWeightedWPMByDate(db(), "X"),
              (std::map<std::string, double>{{"2025-01-01", 70.0}}));
}

// The days' speeds are kept with where the bursts stood: a later read takes
// the days before the bursts stored since from the record, and a rewrite in
// place reads every burst again.
TEST(KeptDailyWeightedWpmTest, ALaterReadReadsOnlyTheDaysOfTheBurstsStoredSince) {
    test::InsightDatabase database;
    std::int64_t at = 0;
    database.burst("2025-01-01", ++at, 40, 100);
    database.burst("2025-01-02", ++at, 50, 100);
    // The days read and whether anything was read from the bursts; a record to keep is stored.
    const auto read = [&] {
        std::optional<std::string> keep;
        auto days = database.read([&](Connection& c) { return kept_daily_weighted_wpm::read(c, "us", keep); });
        if (keep) {
            database.write([&](Connection& db) { Setting::upsert(db, {kept_daily_weighted_wpm::key("us"), *keep}); });
        }
        return std::pair(days, keep.has_value());
    };
    const auto direct = [&] {
        return database.read([](Connection& c) { return analysis_queries::fetchWeightedWPMByDate(c, "us"); });
    };
    EXPECT_EQ(read(), std::pair(direct(), true)) << "nothing kept";
    EXPECT_EQ(read(), std::pair(direct(), false)) << "nothing stored since";

    // The first day altered in the record shows which days a later read takes from it.
    database.write([](Connection& db) {
        db.execute("UPDATE settings SET value = json_set(value, '$.days[0][1]', 99.0)"
                   " WHERE key = 'daily_weighted_wpm_kept_v1_us'");
    });
    database.burst("2025-01-02", ++at, 70, 100);
    database.burst("2025-01-03", ++at, 30, 50);
    database.burst("2025-01-04", ++at, 60, 60, "de");
    auto grown = direct();
    ASSERT_EQ(grown.size(), 3u);
    grown["2025-01-01"] = 99.0;
    EXPECT_EQ(read(), std::pair(grown, true)) << "the newest day again and a new one";
    EXPECT_EQ(read(), std::pair(grown, false)) << "another source's burst";

    database.write([](Connection& db) { overview_projection_revision::raise(db); });
    EXPECT_EQ(read(), std::pair(direct(), true)) << "a rewrite in place";
    database.write([](Connection& db) {
        db.execute("UPDATE settings SET value = '{}' WHERE key = 'daily_weighted_wpm_kept_v1_us'");
    });
    EXPECT_EQ(read(), std::pair(direct(), true)) << "a damaged record";
}

TEST_F(QueryAnalysisTest, KeyImpactsClampAtZeroAndMatchOneKeyInAnyCase) {
    const auto key = [&](std::string date, std::string keyChar, std::int64_t total, std::int64_t correct) {
        KeyStatDaily stat;
        stat.date = std::move(date);
        stat.keycode = static_cast<std::int64_t>(keyChar[0]);
        stat.keyChar = std::move(keyChar);
        stat.inputSourceId = std::string("X");
        stat.totalPresses = total;
        stat.correctPresses = correct;
        store(stat);
    };
    key("2025-01-09", "e", 100, 0);  // before the window
    key("2025-01-10", "e", 10, 7);
    key("2025-01-11", "E", 5, 5);
    key("2025-01-10", "q", 2, 5);    // more correct than typed: errors clamp at 0
    key("2025-01-10", "z", 0, 0);
    key("2025-01-10", "", 4, 0);     // no key text: skipped

    const std::int64_t lateOnJan10 = kJan10 + 23 * 3'600'000 + 1'800'000;  // whole day of the start counts
    const auto impacts = analysis_queries::fetchWindowedKeyImpacts(db(), "X", lateOnJan10);
    EXPECT_EQ(impacts, (std::map<std::string, Impact>{{"E", {5, 0}}, {"e", {10, 3}}, {"q", {2, 0}}, {"z", {0, 0}}}));

    EXPECT_EQ(analysis_queries::fetchWindowedKeyImpact(db(), "X", "E", kJan10), (Impact{15, 3}));
    EXPECT_EQ(analysis_queries::fetchWindowedKeyImpact(db(), "X", "z", kJan10), std::nullopt);
    EXPECT_EQ(analysis_queries::fetchWindowedKeyImpact(db(), "X", "x", kJan10), std::nullopt);
}

TEST_F(QueryAnalysisTest, TransitionImpactsCapErrorsAtOccurrences) {
    const auto pair = [&](std::string date, std::string from, std::string to, std::int64_t total, std::int64_t errors) {
        LetterTransitionDaily daily;
        daily.date = std::move(date);
        daily.fromChar = std::move(from);
        daily.toChar = std::move(to);
        daily.inputSourceId = "X";
        daily.totalCount = total;
        daily.errorCount = errors;
        store(daily);
    };
    pair("2025-01-10", "t", "h", 10, 2);
    pair("2025-01-11", "t", "h", 5, 1);
    pair("2025-01-10", "e", "r", 2, 9);
    pair("2025-01-10", "", "x", 9, 9);
    pair("2025-01-09", "o", "n", 9, 9);
    const auto impacts = analysis_queries::fetchWindowedTransitionImpacts(db(), "X", kJan10);
    EXPECT_EQ(impacts, (std::map<std::string, Impact>{{analysis_queries::transitionImpactKey("e", "r"), {2, 2}},
                                                      {analysis_queries::transitionImpactKey("t", "h"), {15, 3}}}));
}

TEST_F(QueryAnalysisTest, TrigramImpactsCountWindowsAndErrors) {
    storeWord(kJan10, "the", "[5]");          // error outside: no error
    storeWord(kJan10 + 1, "The", "[0, 1]");   // two positions in one window: one error
    storeWord(kJan10 + 2, "don't", "oops");   // malformed positions: none
    storeWord(kJan10 + 3, "café", "[3]");     // the accented window is skipped
    storeWord(kJan10 + 4, "at", "[0]");       // too short
    storeWord(kJan10 + 5, "the", "[1]", std::string());  // no application: out
    storeWord(kJan10 + 6, "the", "[1]", "com.tarnwick.drill");  // drill: out
    storeWord(kJan10 - kAnalysisDay, "the", "[1]");  // before the window
    const auto impacts = analysis_queries::fetchWindowedTrigramImpacts(db(), "X", kJan10 + 3'600'000);
    EXPECT_EQ(impacts, (std::map<std::string, Impact>{{"caf", {1, 0}},
                                                      {"don", {1, 0}},
                                                      {"n't", {1, 0}},
                                                      {"on'", {1, 0}},
                                                      {"the", {2, 1}}}));
}

TEST_F(QueryAnalysisTest, RecentKeyedWordsArePassiveWithExpectedKeys) {
    storeWord(kJan10, "one", std::nullopt);
    storeWord(kJan10 + 10, "two", std::nullopt);
    storeWord(kJan10 + 20, "drill", std::nullopt, "com.tarnwick.drill");
    storeWord(kJan10 + 30, "other", std::nullopt, "com.example", "Y");
    WordEvent unkeyed;
    unkeyed.timestamp = kJan10 + 40;
    unkeyed.finalWord = unkeyed.firstAttempt = "plain";
    unkeyed.appBundleId = "com.example";
    unkeyed.inputSourceId = "X";
    word_event_insert_queries::insertWordEvent(unkeyed, db());
    std::vector<std::string> words;
    for (const auto& e : analysis_queries::fetchRecentKeyedWordEvents(db(), "X", kJan10 + 5))
        words.push_back(e.finalWord);
    EXPECT_EQ(words, (std::vector<std::string>{"two"}));
}

// The key reasons' form: the same rows in the same order, with what the
// reasons read and without the typed texts.
TEST_F(QueryAnalysisTest, RecentKeyedWordsForKeyReasonsKeepKeysAndErrorsOnly) {
    storeWord(kJan10, "one", "[0]");
    storeWord(kJan10 + 10, "two", "[1]", "com.other");
    storeWord(kJan10 + 20, "drill", "[2]", "com.tarnwick.drill");
    db().run("UPDATE word_events SET error_keys = '[\"x\"]', error_types = '[\"substitution\"]', "
             "intended_keys = '[\"t\",\"w\"]' WHERE final_word = 'two'");
    const auto whole = analysis_queries::fetchRecentKeyedWordEvents(db(), "X", kJan10);
    std::vector<WordEvent> lean;
    analysis_queries::visitRecentKeyedWordEventsForKeyReasons([&](const auto& page) { page(db()); }, "X", kJan10,
                                                              kJan10 + 100,
                                                              [&](WordEvent word) { lean.push_back(std::move(word)); });
    ASSERT_EQ(lean.size(), 2u);
    ASSERT_EQ(whole.size(), lean.size());
    for (std::size_t i = 0; i < lean.size(); ++i) {
        EXPECT_EQ(lean[i].id, whole[i].id);
        EXPECT_EQ(lean[i].timestamp, whole[i].timestamp);
        EXPECT_EQ(lean[i].appBundleId, whole[i].appBundleId);
        EXPECT_EQ(lean[i].intendedKeys, whole[i].intendedKeys);
        EXPECT_EQ(lean[i].errorPositions, whole[i].errorPositions);
        EXPECT_EQ(lean[i].errorKeys, whole[i].errorKeys);
        EXPECT_EQ(lean[i].errorTypes, whole[i].errorTypes);
        EXPECT_EQ(lean[i].finalWord, "");
        EXPECT_EQ(lean[i].firstAttempt, "");
    }
    EXPECT_EQ(whole[0].finalWord, "two");
    EXPECT_EQ(lean[0].errorKeys, std::optional<std::string>("[\"x\"]"));
}

// Read in pages of five days, newest first: every word once, in the order
// of one read, the first page taking words stored after "now", and no page
// read past the one that fills the cap.
TEST_F(QueryAnalysisTest, RecentKeyedWordsComeInPagesNewestFirstUpToTheCap) {
    constexpr std::int64_t kDay = 86'400'000;
    const std::int64_t now = kJan10 + 30 * kDay;
    const std::int64_t since = kJan10 + 1;
    // A word on each page boundary and on either side of it, one before the
    // window, one after "now", and another source's.
    std::vector<std::int64_t> times{kJan10, since, now + 5};
    for (std::int64_t boundary = now - 5 * kDay; boundary > since; boundary -= 5 * kDay) {
        times.insert(times.end(), {boundary - 1, boundary, boundary + 1});
    }
    for (const auto ts : times) storeWord(ts, "w" + std::to_string(ts), "[0]");
    storeWord(now - kDay, "other", "[0]", "com.example", "Y");

    const auto whole = analysis_queries::fetchRecentKeyedWordEvents(db(), "X", since);
    ASSERT_EQ(whole.size(), times.size() - 1);
    const auto paged = [&](std::int64_t limit, int& pages) {
        std::vector<std::int64_t> seen;
        pages = 0;
        analysis_queries::visitRecentKeyedWordEventsForKeyReasons(
            [&](const auto& page) {
                ++pages;
                page(db());
            },
            "X", since, now, [&](WordEvent word) { seen.push_back(word.timestamp); }, limit);
        return seen;
    };
    int pages = 0;
    const auto all = paged(50'000, pages);
    EXPECT_EQ(pages, 6);
    std::vector<std::int64_t> expected;
    for (const auto& word : whole) expected.push_back(word.timestamp);
    EXPECT_EQ(all, expected);

    const auto capped = paged(5, pages);
    EXPECT_EQ(capped, std::vector<std::int64_t>(expected.begin(), expected.begin() + 5));
    EXPECT_EQ(pages, 2);  // the newest page holds three of them
}

TEST(QueryAnalysisManagerTest, OneKeyPairIsFoldedBeforeTheLookup) {
    test::pinLocalTimeZoneToUtc();
    test::ManagerFixture fixture;
    auto deps = fixture.dependencies();
    AppMigrations::install(deps, test::smallWordSet());
    auto manager = DatabaseManager::create(deps);
    manager->openDatabase(true);
    manager->requireWriter()->write([&](Connection& db) {
        LetterTransitionDaily daily;
        daily.date = "2025-01-10";
        daily.fromChar = "e";
        daily.toChar = "t";
        daily.inputSourceId = "X";
        daily.totalCount = 4;
        daily.errorCount = 1;
        insertRecord(db, daily);
    });
    EXPECT_EQ(analysis_queries::fetchWindowedTransitionImpact(*manager, "\u00C9", "T", kJan10, "X"), (Impact{4, 1}));
    EXPECT_EQ(analysis_queries::fetchWindowedTransitionImpact(*manager, "t", "e", kJan10, "X"), std::nullopt);
    manager->shutdown();
    // An empty character never reads: no unavailable error from the closed manager.
    EXPECT_EQ(analysis_queries::fetchWindowedTransitionImpact(*manager, "", "t", kJan10, "X"), std::nullopt);
}

}  // namespace
}  // namespace tarnwick
