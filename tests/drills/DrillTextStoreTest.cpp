#include <gtest/gtest.h>

#include <atomic>

#include "diagnostics/AppLog.hpp"
#include "drills/BuiltInDrillTexts.hpp"
#include "drills/DrillTextStore.hpp"
#include "models/DatabaseManager.hpp"
#include "tests/support/ManagerTestSupport.hpp"
#include "tests/support/MigrationTestSupport.hpp"
#include "tests/support/WordListFixture.hpp"

namespace tarnwick {
namespace {

constexpr const char* kStoreSource = "us";

DrillDiagnosis storeReplay(std::string target, std::optional<std::int64_t> step = std::nullopt) {
    DrillDiagnosis diagnosis;
    diagnosis.drillType = DrillType::wordReplay;
    diagnosis.exerciseFormat = defaultFormat(DrillType::wordReplay);
    diagnosis.target = std::move(target);
    diagnosis.plannedStepId = step;
    return diagnosis;
}

// A store on a real encrypted database, a private pool and a manual main
// thread; the prewarm pause is skipped and generations are counted.
class DrillTextStoreTest : public ::testing::Test {
protected:
    DrillTextStoreTest() {
        MainThreadExecutor::install(&fixture.mainThread);
        auto deps = fixture.dependencies();
        AppMigrations::install(deps, test::smallWordSet());
        database = DatabaseManager::create(deps);
        database->openDatabase(true);
        wordLists.write("wordlist-en.txt", {"their", "there", "world", "hello"});
    }
    ~DrillTextStoreTest() override {
        store.reset();
        pool.shutdown();
        database->shutdown();
        MainThreadExecutor::install(nullptr);
    }

    DrillTextStore& makeStore() {
        DrillTextStore::Dependencies deps;
        deps.wordList = &wordLists.list();
        deps.database = database.get();
        deps.pool = &pool;
        deps.mainThread = &fixture.mainThread;
        deps.sleep = [](std::uint64_t, std::stop_token stop) { return !stop.stop_requested(); };
        deps.generate = [this](const DrillDiagnosis& diagnosis, const std::string&, const DrillTextReadContext& reads) {
            ++generations;
            EXPECT_NE(reads.pool, nullptr);
            EXPECT_EQ(reads.label.text(), "drill_text.word_replay");
            return "generated " + diagnosis.target;
        };
        store = std::make_unique<DrillTextStore>(std::move(deps));
        return *store;
    }

    // Runs the main thread until the first diagnosis has its generated text.
    bool waitForGenerated(const DrillDiagnosis& diagnosis) {
        return fixture.mainThread.drainUntil([&] {
            return store->cachedSource(store->cacheKey(diagnosis, kStoreSource)) == DrillTextStore::Source::generated;
        });
    }

    test::ManagerFixture fixture;
    std::shared_ptr<DatabaseManager> database;
    test::WordListFixture wordLists;
    TaskPool pool{1};
    std::atomic<int> generations{0};
    std::unique_ptr<DrillTextStore> store;
};

TEST_F(DrillTextStoreTest, LaunchNeverWaitsAndPrepareLaunchSeedsTheCache) {
    auto& texts = makeStore();
    const auto diagnosis = storeReplay("their, there");
    // A word replay's instant fallback: its words cycled to 15.
    EXPECT_EQ(texts.launchText(diagnosis, kStoreSource),
              "their there their there their there their there their there their there their there their");
    EXPECT_FALSE(texts.cachedText(diagnosis, kStoreSource));

    const auto prepared = texts.prepareLaunch(diagnosis, kStoreSource);
    EXPECT_EQ(texts.cachedText(diagnosis, kStoreSource), prepared);
    EXPECT_EQ(texts.cachedSource(texts.cacheKey(diagnosis, kStoreSource)), DrillTextStore::Source::launchFallback);
    // The click also prewarmed it: the generated text replaces the fallback.
    ASSERT_TRUE(waitForGenerated(diagnosis));
    EXPECT_EQ(texts.launchText(diagnosis, kStoreSource), "generated their, there");
    texts.invalidateText(diagnosis, kStoreSource);
    EXPECT_FALSE(texts.cachedText(diagnosis, kStoreSource));
}

TEST_F(DrillTextStoreTest, KeysDifferByPlannedStepAndTheOldestStoredKeyIsEvicted) {
    auto& texts = makeStore();
    EXPECT_NE(texts.cacheKey(storeReplay("a"), kStoreSource).signature(), texts.cacheKey(storeReplay("a", 7), kStoreSource).signature());
    EXPECT_NE(texts.cacheKey(storeReplay("a"), kStoreSource).signature().find("|none|"), std::string::npos);

    for (int i = 0; i < 48; ++i) {
        const auto diagnosis = storeReplay("w" + std::to_string(i));
        texts.prepareFallback(diagnosis, texts.cacheKey(diagnosis, kStoreSource), "prepare");
    }
    // Reading does not move a key; storing it again does.
    EXPECT_TRUE(texts.cachedText(storeReplay("w0"), kStoreSource));
    texts.prepareFallback(storeReplay("w1"), texts.cacheKey(storeReplay("w1"), kStoreSource), "prepare");
    texts.invalidateText(storeReplay("w1"), kStoreSource);
    texts.prepareFallback(storeReplay("w1"), texts.cacheKey(storeReplay("w1"), kStoreSource), "prepare");
    texts.prepareFallback(storeReplay("w48"), texts.cacheKey(storeReplay("w48"), kStoreSource), "prepare");
    EXPECT_EQ(texts.cacheOrder().size(), 48u);
    EXPECT_FALSE(texts.cachedText(storeReplay("w0"), kStoreSource));
    EXPECT_TRUE(texts.cachedText(storeReplay("w2"), kStoreSource));
    EXPECT_EQ(texts.cacheOrder()[46].target, "w1");
}

TEST_F(DrillTextStoreTest, PrewarmSeedsSixteenGeneratesTheFirstAndSignsTheList) {
    auto& texts = makeStore();
    texts.prewarm({}, kStoreSource);
    EXPECT_EQ(texts.prewarmTaskCount(), 0);
    EXPECT_TRUE(texts.cacheOrder().empty());

    std::vector<DrillDiagnosis> list;
    for (int i = 0; i < 20; ++i) list.push_back(storeReplay("word" + std::to_string(i)));
    texts.prewarm(list, kStoreSource);
    EXPECT_EQ(texts.cacheOrder().size(), 16u);
    EXPECT_EQ(texts.cachedText(list[3], kStoreSource)->substr(0, 12), "word3 word3 ");
    EXPECT_FALSE(texts.cachedText(list[16], kStoreSource));
    ASSERT_TRUE(waitForGenerated(list[0]));
    EXPECT_EQ(texts.cachedText(list[0], kStoreSource), "generated word0");
    EXPECT_EQ(texts.cachedSource(texts.cacheKey(list[1], kStoreSource)), DrillTextStore::Source::launchFallback);
    EXPECT_EQ(generations, 1);

    // The same list again: missing entries are seeded, no task starts.
    texts.invalidateText(list[5], kStoreSource);
    texts.prewarm(list, kStoreSource);
    EXPECT_TRUE(texts.cachedText(list[5], kStoreSource));
    EXPECT_EQ(texts.prewarmTaskCount(), 1);

    // Cancelled, the same list stays signed; another list in between starts again.
    texts.cancelPrewarm();
    texts.prewarm(list, kStoreSource);
    EXPECT_EQ(texts.prewarmTaskCount(), 1);
    texts.prewarm({storeReplay("other")}, kStoreSource);
    texts.prewarm(list, kStoreSource);
    EXPECT_EQ(texts.prewarmTaskCount(), 3);
    // The first item is already generated: a hit, not generated again; the
    // replaced list's task was cancelled before it generated anything.
    ASSERT_TRUE(fixture.mainThread.drainUntil([&] { return !texts.isPrewarming(); }));
    EXPECT_EQ(generations, 1);
    EXPECT_EQ(texts.cachedSource(texts.cacheKey(storeReplay("other"), kStoreSource)),
              DrillTextStore::Source::launchFallback);
}

TEST_F(DrillTextStoreTest, CancelledPrewarmStoresNothing) {
    auto& texts = makeStore();
    const auto diagnosis = storeReplay("their");
    texts.prewarm({diagnosis}, kStoreSource);
    texts.cancelPrewarm();
    fixture.mainThread.drainUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(texts.cachedSource(texts.cacheKey(diagnosis, kStoreSource)), DrillTextStore::Source::launchFallback);
}

TEST_F(DrillTextStoreTest, WithTheDatabaseShutDownTheCorpusTextIsKeptAsAFallback) {
    auto& texts = makeStore();
    database->shutdown();
    const auto diagnosis = storeReplay("hello, world");
    texts.prewarm({diagnosis}, kStoreSource);
    ASSERT_TRUE(fixture.mainThread.drainUntil([&] { return !texts.isPrewarming(); }));
    EXPECT_EQ(generations, 0);
    EXPECT_EQ(texts.cachedText(diagnosis, kStoreSource), "hello world");
    // Stored as a fallback, so the next prewarm generates it again.
    EXPECT_EQ(texts.cachedSource(texts.cacheKey(diagnosis, kStoreSource)), DrillTextStore::Source::launchFallback);
    const auto lines = AppLog::recentLines(200);
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        return line.find("drill_text_generate_failed") != std::string::npos;
    }));
}

}  // namespace
}  // namespace tarnwick
