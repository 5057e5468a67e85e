#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "models/queries/ProblemWordQueries.hpp"
#include "shared/ManualMainThreadExecutor.hpp"
#include "tests/support/Telemetry.hpp"
#include "words/ProblemWordsStore.hpp"

namespace tarnwick {
namespace {

using WordsReason = ProblemWordsStore::RefreshReason;
using Word = problem_word_queries::ProblemWord;

std::vector<Word> makeWords(int count, const std::string& prefix = "w") {
    std::vector<Word> words;
    for (int i = 0; i < count; ++i) words.push_back({prefix + std::to_string(i), "x", 0.4, 3, 1000, 1, 2});
    return words;
}

// A store on fakes: loader jobs wait until the test runs them, the clock and
// the layout are plain values, sleeps wait for the test to fire them.
struct Harness {
    ManualMainThreadExecutor main;
    std::vector<std::function<void()>> jobs;
    std::vector<std::pair<std::uint64_t, std::function<void()>>> sleeps;
    double clock = 100;
    double loaderCost = 0;  // seconds the words loader advances the clock
    std::string layout = "us";
    std::vector<Word> nextWords = makeWords(3);
    bool wordsFail = false;
    bool attributionsFail = false;
    bool trendsFail = false;
    bool filling = false;  // the one-time fills running
    std::vector<std::vector<std::string>> trendRequests;
    int wordLoads = 0;
    std::shared_ptr<ProblemWordsStore> store;

    Harness() {
        ProblemWordsStore::Dependencies deps;
        deps.mainThread = &main;
        deps.currentLayoutID = [this] { return layout; };
        deps.now = [this] { return clock; };
        deps.historyFillsRunning = [this] { return filling; };
        deps.runInBackground = [this](std::function<void()> job) { jobs.push_back(std::move(job)); };
        deps.sleep = [this](std::uint64_t ns, std::stop_token, std::function<void()> done) {
            sleeps.emplace_back(ns, std::move(done));
        };
        deps.activeWordsLoader = [this](DatabaseManager*, const std::string&) {
            ++wordLoads;
            clock += loaderCost;
            if (wordsFail) throw std::runtime_error("disk I/O error");
            return nextWords;
        };
        deps.attributionsLoader = [this](DatabaseManager*, const std::string&) {
            if (attributionsFail) throw std::runtime_error("no such table");
            DrillAttribution attribution;
            attribution.pattern = "th";
            attribution.improvementPct = 0.1;
            return std::vector{attribution};
        };
        deps.trendSignalsLoader = [this](DatabaseManager*, const std::vector<std::string>& words, const std::string&) {
            trendRequests.push_back(words);
            if (trendsFail) throw std::runtime_error("database is locked");
            return ProblemWordsStore::TrendSignals{{"w0", {0.2, 0.4}}};
        };
        store = ProblemWordsStore::create(std::move(deps));
    }

    // Runs every waiting loader job and what they post, until nothing is left.
    void settle() {
        for (int i = 0; i < 20; ++i) {
            main.drain();
            if (jobs.empty()) return;
            auto due = std::move(jobs);
            jobs.clear();
            for (auto& job : due) job();
        }
        main.drain();
    }
    // Runs only the words query of the run in flight and its phase A.
    void runWordsQueryOnly() {
        main.drain();
        ASSERT_EQ(jobs.size(), 1u);
        auto job = std::move(jobs.front());
        jobs.clear();
        job();
        main.drain();
    }
    void startLoaded() {
        store->start();
        settle();
        ASSERT_TRUE(store->hasLoadedSnapshot());
    }
};

TEST(ProblemWordsStoreTest, PublishesTheWordsBeforeTheEnrichmentAndEnrichesTheFirstFifteen) {
    Harness h;
    h.nextWords = makeWords(40);
    h.store->start();
    h.runWordsQueryOnly();
    EXPECT_EQ(h.store->words().size(), 40u);
    EXPECT_TRUE(h.store->hasLoaded());
    EXPECT_FALSE(h.store->hasLoadedSnapshot());
    EXPECT_TRUE(h.store->attributions().empty());
    EXPECT_TRUE(h.store->isRefreshing());

    h.settle();
    ASSERT_EQ(h.trendRequests.size(), 1u);
    EXPECT_EQ(h.trendRequests[0].size(), 15u);
    EXPECT_EQ(h.trendRequests[0].front(), "w0");
    EXPECT_EQ(h.trendRequests[0].back(), "w14");
    EXPECT_EQ(h.store->attributions().size(), 1u);
    EXPECT_EQ(h.store->trendSignals().size(), 1u);
    EXPECT_TRUE(h.store->hasLoadedSnapshot());
    EXPECT_EQ(h.store->lastRefreshAt(), 100);
    EXPECT_EQ(h.store->activeLayoutID(), "us");
    EXPECT_FALSE(h.store->isRefreshing());
}

TEST(ProblemWordsStoreTest, AnEmptyResultCountsAsLoadedAndAFailingEnrichmentLeavesTheOther) {
    Harness h;
    h.nextWords = {};
    h.attributionsFail = true;
    h.store->start();
    h.settle();
    EXPECT_TRUE(h.store->hasLoaded());
    EXPECT_TRUE(h.store->words().empty());
    ASSERT_EQ(h.trendRequests.size(), 1u);
    EXPECT_TRUE(h.trendRequests[0].empty());
    EXPECT_TRUE(h.store->attributions().empty());
    EXPECT_EQ(h.store->trendSignals().size(), 1u);
    EXPECT_TRUE(h.store->hasLoadedSnapshot());
}

TEST(ProblemWordsStoreTest, AFailingEnrichmentKeepsTheWordsAndPublishesTheOtherPart) {
    for (const auto& [attributionsFail, trendsFail] : {std::pair{true, false}, {false, true}, {true, true}}) {
        SCOPED_TRACE(std::string(attributionsFail ? "attributions fail " : "") + (trendsFail ? "trends fail" : ""));
        Harness h;
        h.attributionsFail = attributionsFail;
        h.trendsFail = trendsFail;
        h.store->start();
        h.settle();
        EXPECT_EQ(h.store->words().size(), 3u);
        EXPECT_EQ(h.store->attributions().size(), attributionsFail ? 0u : 1u);
        EXPECT_EQ(h.store->trendSignals().size(), trendsFail ? 0u : 1u);
        EXPECT_TRUE(h.store->hasLoadedSnapshot());
        EXPECT_FALSE(h.store->lastErrorMessage());
        EXPECT_FALSE(h.store->isRefreshing());
    }
}

TEST(ProblemWordsStoreTest, ThrottlesEachReasonByTheTimeSinceTheLastCompletePublish) {
    struct Case {
        WordsReason reason;
        double after;
        bool wordsShown;
        bool queued;
    };
    const Case cases[] = {
        {WordsReason::dbChange, 0.69, true, false},  {WordsReason::dbChange, 0.71, true, true},
        {WordsReason::foreground, 1.0, true, false}, {WordsReason::foreground, 1.0, false, true},
        {WordsReason::foreground, 1.51, true, true}, {WordsReason::initial, 0.1, true, true},
        {WordsReason::manual, 0.1, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(rawValue(c.reason)) + " after " + std::to_string(c.after));
        Harness h;
        if (!c.wordsShown) h.nextWords = {};
        h.startLoaded();
        const int before = h.wordLoads;
        h.clock += c.after;
        h.store->requestRefresh(c.reason);
        h.settle();
        EXPECT_EQ(h.wordLoads - before, c.queued ? 1 : 0);
    }
}

TEST(ProblemWordsStoreTest, DropsDbChangesUntilTheFirstSnapshotWithoutATrailingRefresh) {
    Harness h;
    h.store->start();
    h.store->requestRefresh(WordsReason::dbChange);
    EXPECT_FALSE(h.store->hasTrailingDbRefresh());
    h.settle();
    EXPECT_EQ(h.wordLoads, 1);  // the initial refresh only
}

TEST(ProblemWordsStoreTest, ADbChangeInsideTheWindowRefreshesOnceAtItsEnd) {
    Harness h;
    h.startLoaded();
    h.clock += 0.3;
    h.store->requestRefresh(WordsReason::dbChange);
    h.store->requestRefresh(WordsReason::dbChange);
    ASSERT_EQ(h.sleeps.size(), 1u);  // one trailing refresh covers the burst
    EXPECT_NEAR(static_cast<double>(h.sleeps[0].first), 0.4e9, 1e3);
    h.settle();
    EXPECT_EQ(h.wordLoads, 1);

    h.clock += 0.4;
    h.nextWords = makeWords(4);
    h.sleeps[0].second();
    h.settle();
    EXPECT_EQ(h.wordLoads, 2);
    EXPECT_EQ(h.store->words().size(), 4u);
    EXPECT_FALSE(h.store->hasTrailingDbRefresh());
}

// While the fills rewrite the history, a change refreshes 30 s after the last
// refresh, not 0.7 s; once they end the usual spacing is back.
TEST(ProblemWordsStoreTest, WhileTheFillsRunChangesRefreshThirtySecondsApart) {
    Harness h;
    h.startLoaded();
    h.filling = true;
    h.clock += 1.0;
    h.store->requestRefresh(WordsReason::dbChange);
    ASSERT_EQ(h.sleeps.size(), 1u);
    EXPECT_NEAR(static_cast<double>(h.sleeps[0].first), 29.0e9, 1e3);
    h.settle();
    EXPECT_EQ(h.wordLoads, 1);
    h.clock += 29.0;
    h.sleeps[0].second();
    h.settle();
    EXPECT_EQ(h.wordLoads, 2);

    h.filling = false;
    h.clock += 1.0;
    h.store->requestRefresh(WordsReason::dbChange);
    h.settle();
    EXPECT_EQ(h.wordLoads, 3);
}

TEST(ProblemWordsStoreTest, WhenTheFillsEndAPutOffChangeRefreshesAtTheUsualSpacing) {
    Harness h;
    h.startLoaded();
    h.store->historyFillsEnded();  // nothing put off
    h.settle();
    EXPECT_EQ(h.wordLoads, 1);
    h.filling = true;
    h.clock += 0.2;
    h.store->requestRefresh(WordsReason::dbChange);
    ASSERT_EQ(h.sleeps.size(), 1u);
    h.filling = false;
    h.store->historyFillsEnded();  // 0.2 s after the last refresh: waits out the usual spacing
    ASSERT_EQ(h.sleeps.size(), 2u);
    EXPECT_LT(h.sleeps[1].first, h.sleeps[0].first / 10);
    h.sleeps[0].second();  // the put-off wait refreshes nothing
    h.settle();
    EXPECT_EQ(h.wordLoads, 1);
    h.clock += 1.0;
    h.sleeps[1].second();
    h.settle();
    EXPECT_EQ(h.wordLoads, 2);
}

TEST(ProblemWordsStoreTest, MergesWaitingRequestsByPriorityGenerationAndEarliestEnqueue) {
    using Item = RefreshWorkItem<WordsReason>;
    struct Case {
        WordsReason pending;
        WordsReason incoming;
        WordsReason merged;
    };
    const Case cases[] = {
        {WordsReason::manual, WordsReason::initial, WordsReason::initial},
        {WordsReason::initial, WordsReason::dbChange, WordsReason::initial},
        {WordsReason::dbChange, WordsReason::foreground, WordsReason::foreground},
        {WordsReason::foreground, WordsReason::manual, WordsReason::manual},
        {WordsReason::dbChange, WordsReason::dbChange, WordsReason::dbChange},
    };
    for (const auto& c : cases) {
        const auto merged = ProblemWordsStore::merge(Item{1, c.pending, 5}, Item{2, c.incoming, 7});
        EXPECT_EQ(merged.request, c.merged);
        EXPECT_EQ(merged.generation, 2u);
        EXPECT_EQ(merged.enqueuedAt, 5);
    }

    // Through the queue: three requests while a run is in flight leave one.
    Harness h;
    h.startLoaded();
    h.clock += 2;
    h.store->requestRefresh(WordsReason::manual);
    h.main.drain();  // the run is in flight, its query waiting
    h.clock += 1;
    h.store->requestRefresh(WordsReason::dbChange);
    h.clock += 0.1;
    h.store->requestRefresh(WordsReason::foreground);
    h.clock += 0.1;
    h.store->requestRefresh(WordsReason::dbChange);
    const auto* engine = h.store->refreshEngine();
    ASSERT_EQ(engine->pendingDepth(), 1);
    EXPECT_EQ(engine->lastGeneration(), 5u);  // initial, manual and three more
    h.settle();
    EXPECT_EQ(h.wordLoads, 3);
}

TEST(ProblemWordsStoreTest, ALayoutChangeEmptiesTheDataAtOnceEvenWhenTheRequestIsDropped) {
    Harness h;
    h.startLoaded();
    h.layout = "de";
    h.clock += 0.1;
    h.store->requestRefresh(WordsReason::dbChange);  // throttled
    EXPECT_TRUE(h.store->words().empty());
    EXPECT_TRUE(h.store->attributions().empty());
    EXPECT_TRUE(h.store->trendSignals().empty());
    EXPECT_FALSE(h.store->hasLoaded());
    EXPECT_TRUE(h.store->hasLoadedSnapshot());
    EXPECT_EQ(h.store->activeLayoutID(), "de");
}

TEST(ProblemWordsStoreTest, StopDuringALoadPublishesNothingAndARestartSkipsTheInitialRefresh) {
    Harness h;
    h.startLoaded();
    h.clock += 5;
    h.nextWords = makeWords(9);
    h.store->requestRefresh(WordsReason::manual);
    h.main.drain();
    ASSERT_TRUE(h.store->isRefreshing());
    h.store->stop();
    EXPECT_FALSE(h.store->isRefreshing());
    h.settle();  // the stale query finishes
    EXPECT_EQ(h.store->words().size(), 3u);
    EXPECT_FALSE(h.store->lastErrorMessage());

    h.store->requestRefresh(WordsReason::manual);  // stopped: ignored
    h.store->start();
    h.settle();
    EXPECT_EQ(h.wordLoads, 1);  // the stopped query never reached the loader, and no initial refresh follows
}

TEST(ProblemWordsStoreTest, ARunOvertakenByARestartPublishesNothing) {
    Harness h;
    h.store->start();
    h.main.drain();
    ASSERT_EQ(h.jobs.size(), 1u);
    auto stale = std::move(h.jobs.front());
    h.jobs.clear();
    h.store->stop();
    h.store->start();  // no snapshot yet: a new initial refresh
    h.main.drain();
    h.nextWords = makeWords(1, "old");
    stale();
    h.main.drain();
    EXPECT_FALSE(h.store->hasLoaded());
    EXPECT_TRUE(h.store->isRefreshing());  // the newer run still owns the flag
    h.nextWords = makeWords(2, "new");
    h.settle();
    ASSERT_EQ(h.store->words().size(), 2u);
    EXPECT_EQ(h.store->words()[0].finalWord, "new0");
}

TEST(ProblemWordsStoreTest, AFailedQueryKeepsTheWordsAndTheNextRunClearsTheMessage) {
    Harness h;
    h.startLoaded();
    const auto failed = test::telemetryCounter("problem_words_refresh.failed|reason=manual");
    h.wordsFail = true;
    h.store->requestRefresh(WordsReason::manual);
    h.settle();
    EXPECT_EQ(h.store->words().size(), 3u);
    ASSERT_TRUE(h.store->lastErrorMessage());
    EXPECT_NE(h.store->lastErrorMessage()->find("disk I/O error"), std::string::npos);
    EXPECT_EQ(test::telemetryCounter("problem_words_refresh.failed|reason=manual"), failed + 1);
    EXPECT_FALSE(h.store->isRefreshing());

    h.wordsFail = false;
    h.store->requestRefresh(WordsReason::manual);
    h.main.drain();
    EXPECT_FALSE(h.store->lastErrorMessage());
}

TEST(ProblemWordsStoreTest, CountsARunOfThreeHundredMillisecondsOrMoreAsSlow) {
    for (const auto& [cost, slow] : {std::pair{0.3, true}, std::pair{0.2999, false}}) {
        Harness h;
        h.clock = 0;  // so that the 0.3 s run measures exactly 300 ms
        h.loaderCost = cost;
        const auto before = test::telemetryCounter("problem_words_refresh.slow|reason=initial");
        h.store->start();
        h.settle();
        EXPECT_EQ(test::telemetryCounter("problem_words_refresh.slow|reason=initial") - before, slow ? 1 : 0) << cost;
    }
}

}  // namespace
}  // namespace tarnwick
