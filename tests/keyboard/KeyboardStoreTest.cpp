#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "keyboard/KeyboardStore.hpp"
#include "models/DatabaseQueryIntent.hpp"
#include "shared/CancellationError.hpp"
#include "shared/ManualMainThreadExecutor.hpp"

namespace tarnwick {
namespace {

using KeyReason = KeyboardStore::RefreshReason;

KeyStat stat(std::string source, std::int64_t presses) {
    KeyStat s;
    s.keyChar = "a";
    s.keycode = 0;
    s.inputSourceId = std::move(source);
    s.totalPresses = presses;
    s.correctPresses = presses;
    return s;
}

// A store on fakes: loads and cache reads run when the test runs the jobs,
// the clocks and the layout are plain values, the cache a map.
struct Harness {
    ManualMainThreadExecutor main;
    std::vector<std::function<void()>> jobs;
    std::vector<std::function<void()>> sleeps;
    double clock = 100;
    std::int64_t wallMs = 1'700'000'000'000;
    std::string layout = "us";
    std::map<std::string, std::string> cache;
    std::vector<std::string> loaded;  // "layout/reason" of each load
    bool failing = false;
    bool filling = false;                    // the one-time fills running
    KeyDiagnosisEngine::KeyReasons reasons;  // what the diagnosis of "us" finds
    std::vector<std::string> diagnosed;      // the layout of each diagnosis load
    std::vector<DatabaseQueryIntent> diagnosisIntents;  // the lane each diagnosis load read on
    std::shared_ptr<KeyboardStore> store;

    Harness() {
        KeyboardStore::Dependencies deps;
        deps.mainThread = &main;
        deps.currentLayoutID = [this] { return layout; };
        deps.now = [this] { return clock; };
        deps.wallClockMs = [this] { return wallMs; };
        deps.historyFillsRunning = [this] { return filling; };
        deps.keyLabel = [](std::uint16_t code, bool shifted) -> std::string {
            return code == 0 ? (shifted ? "A" : "a") : "";
        };
        deps.runInBackground = [this](std::function<void()> job) { jobs.push_back(std::move(job)); };
        deps.sleep = [this](double, std::stop_token, std::function<void()> done) { sleeps.push_back(std::move(done)); };
        deps.readCache = [this](DatabaseManager*, const std::string& id) -> std::optional<std::string> {
            const auto it = cache.find(id);
            return it == cache.end() ? std::nullopt : std::optional(it->second);
        };
        deps.writeCache = [this](DatabaseManager*, const std::string& id, const std::string& text) { cache[id] = text; };
        deps.statsLoader = [this](DatabaseManager*, const std::string& id, KeyReason reason, std::stop_token stop) {
            if (stop.stop_requested()) throw CancellationError();
            if (failing) throw std::runtime_error("disk I/O error");
            loaded.push_back(id + "/" + std::string(rawValue(reason)));
            return std::vector<KeyStat>{stat(id, 10 * static_cast<std::int64_t>(loaded.size()))};
        };
        deps.diagnosisLoader = [this](DatabaseManager*, const std::string& id) {
            diagnosed.push_back(id);
            diagnosisIntents.push_back(currentDatabaseQueryIntent());
            return id == "us" ? reasons : KeyDiagnosisEngine::KeyReasons{};
        };
        store = KeyboardStore::create(std::move(deps));
    }

    void runJobs() {
        for (int i = 0; i < 20; ++i) {
            main.drain();
            if (jobs.empty()) return;
            auto due = std::move(jobs);
            jobs.clear();
            for (auto& job : due) job();
        }
        main.drain();
    }
    int presses() const {
        const auto& base = store->baseKeyData();
        return base.contains("kc0") ? base.at("kc0").presses : 0;
    }
};

TEST(KeyboardStoreTest, ReasonsParseAndMergeByPriority) {
    EXPECT_EQ(parseTabRefreshReason("masteryRecompute"), KeyReason::masteryRecompute);
    EXPECT_EQ(parseTabRefreshReason("Manual"), std::nullopt);
    struct Case {
        KeyReason existing, incoming, merged;
    };
    for (const Case& c : std::vector<Case>{{KeyReason::dbChange, KeyReason::foreground, KeyReason::foreground},
                                           {KeyReason::initial, KeyReason::manual, KeyReason::initial},
                                           {KeyReason::dbChange, KeyReason::initial, KeyReason::initial},
                                           {KeyReason::manual, KeyReason::foreground, KeyReason::manual},
                                           {KeyReason::foreground, KeyReason::foreground, KeyReason::foreground}}) {
        const auto merged = KeyboardStore::merge({3, {c.existing}, 10.0}, {4, {c.incoming}, 12.0});
        EXPECT_EQ(merged.request.reason, c.merged);
        EXPECT_EQ(merged.generation, 4u);
        EXPECT_EQ(merged.enqueuedAt, 10.0);
    }
}

TEST(KeyboardStoreTest, StartupCacheAgeVersionAndShape) {
    const std::int64_t now = 2'000'000'000'000;
    const auto fresh = KeyboardStore::encodeStartupCache({stat("us", 7)}, now - KeyboardStore::kStartupCacheMaxAgeMs);
    ASSERT_TRUE(KeyboardStore::decodeStartupCache(fresh, now));
    EXPECT_EQ(KeyboardStore::decodeStartupCache(fresh, now)->at(0).totalPresses, 7);
    EXPECT_FALSE(KeyboardStore::decodeStartupCache(fresh, now + 1));  // 14 days and 1 ms
    EXPECT_TRUE(KeyboardStore::decodeStartupCache(KeyboardStore::encodeStartupCache({}, now + 5000), now));  // future
    EXPECT_TRUE(KeyboardStore::decodeStartupCache(KeyboardStore::encodeStartupCache({}, now), now)->empty());
    for (const std::string& bad :
         {std::string("not json"), std::string(R"({"stats":[],"cachedAtMs":1})"),
          std::string(R"({"stats":[],"cachedAtMs":)") + std::to_string(now) + R"(,"schemaVersion":2})",
          std::string(R"({"stats":[{"key_char":"a"}],"cachedAtMs":)") + std::to_string(now) + R"(,"schemaVersion":1})",
          std::string(R"({"stats":[],"cachedAtMs":-9223372036854775807,"schemaVersion":1})")}) {
        EXPECT_FALSE(KeyboardStore::decodeStartupCache(bad, now)) << bad;
    }
}

TEST(KeyboardStoreTest, StartupCachePublishesUntilTheFirstRefreshAndIsRewritten) {
    Harness h;
    h.cache["us"] = KeyboardStore::encodeStartupCache({stat("us", 3)}, h.wallMs);
    h.cache["de"] = KeyboardStore::encodeStartupCache({stat("de", 4)}, h.wallMs);
    h.store->start();
    h.main.drain();
    ASSERT_EQ(h.jobs.size(), 2u);  // the cache read, then the initial load
    h.jobs[0]();
    h.main.drain();
    EXPECT_EQ(h.presses(), 3);
    EXPECT_TRUE(h.store->hasLoadedSnapshot());
    h.jobs.erase(h.jobs.begin());
    h.runJobs();
    EXPECT_EQ(h.presses(), 10);
    EXPECT_EQ(KeyboardStore::decodeStartupCache(h.cache["us"], h.wallMs)->at(0).totalPresses, 10);
    EXPECT_EQ(KeyboardStore::decodeStartupCache(h.cache["de"], h.wallMs)->at(0).totalPresses, 4);

    // A cache read that arrives after phase A publishes nothing.
    Harness late;
    late.cache["us"] = KeyboardStore::encodeStartupCache({stat("us", 3)}, late.wallMs);
    late.store->start();
    late.main.drain();
    auto cacheRead = std::move(late.jobs[0]);
    late.jobs.erase(late.jobs.begin());
    late.runJobs();
    cacheRead();
    late.main.drain();
    EXPECT_EQ(late.presses(), 10);
}

// While the fills rewrite the history, a change refreshes 30 s after the last
// refresh, not 0.7 s; once they end the usual spacing is back.
TEST(KeyboardStoreTest, WhileTheFillsRunChangesRefreshThirtySecondsApart) {
    Harness h;
    h.store->start();
    h.runJobs();
    ASSERT_EQ(h.loaded.size(), 1u);
    h.filling = true;
    h.clock += 1.0;
    h.store->requestRefresh(KeyReason::dbChange);
    h.clock += 28.0;
    h.store->requestRefresh(KeyReason::dbChange);
    h.runJobs();
    EXPECT_EQ(h.loaded.size(), 1u);
    ASSERT_EQ(h.sleeps.size(), 1u);
    h.clock += 1.0;
    h.sleeps[0]();
    h.runJobs();
    EXPECT_EQ(h.loaded.back(), "us/dbChange");

    h.filling = false;
    h.clock += 1.0;
    h.store->requestRefresh(KeyReason::dbChange);
    h.runJobs();
    EXPECT_EQ(h.loaded.size(), 3u);
}

TEST(KeyboardStoreTest, WhenTheFillsEndAPutOffChangeRefreshesAtTheUsualSpacing) {
    Harness h;
    h.store->start();
    h.runJobs();
    h.store->historyFillsEnded();  // nothing put off
    h.runJobs();
    ASSERT_EQ(h.loaded.size(), 1u);
    h.filling = true;
    h.clock += 1.0;
    h.store->requestRefresh(KeyReason::dbChange);
    h.runJobs();
    ASSERT_EQ(h.sleeps.size(), 1u);
    h.filling = false;
    h.clock += 1.0;
    h.store->historyFillsEnded();
    h.runJobs();
    ASSERT_EQ(h.loaded.size(), 2u);
    EXPECT_EQ(h.loaded.back(), "us/dbChange");
    h.sleeps[0]();  // the put-off wait refreshes nothing more
    h.runJobs();
    EXPECT_EQ(h.loaded.size(), 2u);
}

TEST(KeyboardStoreTest, ThrottlesAndTrailingDbChange) {
    Harness h;
    h.store->requestRefresh(KeyReason::dbChange);  // nothing loaded yet: dropped
    h.runJobs();
    EXPECT_TRUE(h.loaded.empty());
    h.store->start();
    h.runJobs();
    ASSERT_EQ(h.loaded, (std::vector<std::string>{"us/initial"}));

    h.clock += 0.69;
    h.store->requestRefresh(KeyReason::dbChange);
    h.store->requestRefresh(KeyReason::dbChange);
    h.store->requestRefresh(KeyReason::foreground);
    h.runJobs();
    EXPECT_EQ(h.loaded.size(), 1u);
    ASSERT_EQ(h.sleeps.size(), 1u);  // one trailing refresh for the whole window
    h.clock += 0.02;
    h.sleeps[0]();
    h.runJobs();
    EXPECT_EQ(h.loaded.back(), "us/dbChange");
    EXPECT_FALSE(h.store->hasTrailingDbRefresh());

    h.clock += 0.7;
    h.store->requestRefresh(KeyReason::dbChange);
    h.runJobs();
    EXPECT_EQ(h.loaded.size(), 3u);
    h.clock += 1.49;
    h.store->requestRefresh(KeyReason::foreground);
    h.runJobs();
    EXPECT_EQ(h.loaded.size(), 3u);
    h.clock += 0.01;
    h.store->requestRefresh(KeyReason::foreground);
    h.runJobs();
    EXPECT_EQ(h.loaded.size(), 4u);
}

TEST(KeyboardStoreTest, FailuresStopsAndLayoutChanges) {
    Harness h;
    h.store->start();
    h.runJobs();
    EXPECT_EQ(h.presses(), 10);

    h.failing = true;
    h.store->requestRefresh(KeyReason::manual);
    h.runJobs();
    EXPECT_EQ(h.presses(), 10);
    EXPECT_EQ(h.store->lastErrorMessage(), "disk I/O error");
    h.failing = false;
    h.store->requestRefresh(KeyReason::manual);
    h.main.drain();
    EXPECT_FALSE(h.store->lastErrorMessage());
    h.runJobs();

    // Stopping while a load runs publishes nothing and leaves isRefreshing false.
    const int before = h.presses();
    h.store->requestRefresh(KeyReason::manual);
    h.main.drain();
    EXPECT_TRUE(h.store->isRefreshing());
    h.store->stop();
    h.runJobs();
    EXPECT_EQ(h.presses(), before);
    EXPECT_FALSE(h.store->isRefreshing());

    // A layout change mid-load: the old layout's rows never show under the new one.
    h.store->start();
    h.runJobs();
    h.store->requestRefresh(KeyReason::manual);
    h.main.drain();
    h.layout = "de";
    h.runJobs();
    EXPECT_TRUE(h.store->baseKeyData().empty());
    h.store->relabelForCurrentLayout();
    h.store->requestRefresh(KeyReason::manual);
    h.runJobs();
    EXPECT_EQ(h.loaded.back(), "de/manual");
    EXPECT_EQ(h.store->activeLayoutID(), "de");
    EXPECT_GT(h.presses(), 0);
}

// The first paint's reasons read on the foreground lane, later ones as a batch.
TEST(KeyboardStoreTest, OnlyTheFirstPaintsReasonsReadOnTheForegroundLane) {
    Harness h;
    h.store->start();
    h.runJobs();
    h.clock += 5;
    h.store->requestRefresh(KeyReason::dbChange);
    h.runJobs();
    h.clock += 5;
    h.store->requestRefresh(KeyReason::manual);
    h.runJobs();
    EXPECT_EQ(h.diagnosisIntents, (std::vector<DatabaseQueryIntent>{DatabaseQueryIntent::foreground,
                                                                     DatabaseQueryIntent::batch,
                                                                     DatabaseQueryIntent::batch}));
}

TEST(KeyboardStoreTest, DiagnosisPhaseFollowsTheNumbers) {
    using KeyDiagnosisEngine::KeyReasonType;
    Harness h;
    h.reasons["e"] = {{KeyReasonType::lowAccuracy, 0.6, "87%", true}};
    h.store->start();
    h.main.drain();
    // Phase A publishes the numbers before the diagnosis load starts.
    auto due = std::move(h.jobs);
    h.jobs.clear();
    for (auto& job : due) job();
    h.main.drain();
    EXPECT_EQ(h.presses(), 10);
    EXPECT_TRUE(h.store->diagnosisResults().empty());
    EXPECT_TRUE(h.store->isRefreshing());
    h.runJobs();
    EXPECT_EQ(h.store->reasonsFor("e"), h.reasons["e"]);
    EXPECT_TRUE(h.store->reasonsFor("x").empty());
    EXPECT_FALSE(h.store->isRefreshing());

    // Stopping during phase B keeps phase A's numbers and drops the reasons.
    h.reasons["t"] = {{KeyReasonType::hesitation, 0.3, "410ms", true}};
    h.store->requestRefresh(KeyReason::manual);
    h.main.drain();
    due = std::move(h.jobs);
    h.jobs.clear();
    for (auto& job : due) job();
    h.main.drain();
    EXPECT_EQ(h.presses(), 20);
    h.store->stop();
    h.runJobs();
    EXPECT_EQ(h.presses(), 20);
    EXPECT_FALSE(h.store->diagnosisResults().contains("t"));
    EXPECT_FALSE(h.store->isRefreshing());

    // A layout change clears the reasons at once; a hover reloads them for the layout in use.
    h.store->start();
    h.runJobs();
    ASSERT_TRUE(h.store->diagnosisResults().contains("t"));
    h.layout = "de";
    h.store->relabelForCurrentLayout();
    EXPECT_TRUE(h.store->diagnosisResults().empty());
    h.layout = "us";
    bool loaded = false;
    h.store->loadHoverDiagnosis([&] { loaded = true; });
    h.runJobs();
    EXPECT_TRUE(loaded);
    EXPECT_EQ(h.store->reasonsFor("t"), h.reasons["t"]);
    EXPECT_EQ(h.diagnosed.back(), "us");

    // Reasons loaded for a layout that was switched away meanwhile are not shown.
    h.store->requestRefresh(KeyReason::manual);
    h.main.drain();
    due = std::move(h.jobs);
    h.jobs.clear();
    for (auto& job : due) job();
    h.main.drain();
    h.layout = "de";
    h.store->relabelForCurrentLayout();
    h.runJobs();
    EXPECT_TRUE(h.store->diagnosisResults().empty());
}

}  // namespace
}  // namespace tarnwick
