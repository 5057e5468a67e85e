#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "drills/BuiltInDrillTexts.hpp"
#include "drills/DrillTextGeneration.hpp"
#include "drills/DrillWordComposer.hpp"
#include "models/DatabaseManager.hpp"
#include "models/DrillTextQueries.hpp"
#include "models/queries/WordEventInsertQueries.hpp"
#include "models/records/WordEvent.hpp"
#include "tests/support/ManagerTestSupport.hpp"
#include "tests/support/MigrationTestSupport.hpp"
#include "tests/support/WordListFixture.hpp"

namespace tarnwick {
namespace {

constexpr const char* kSource = "com.apple.keylayout.US";

std::vector<std::string> words(const std::string& text) { return drill_words::splitWords(text); }

ScoredWord scored(std::string word, WordTier tier, double rate = 0) { return {std::move(word), tier, rate, 1}; }

DrillDiagnosis request(DrillType type, std::string target) {
    DrillDiagnosis diagnosis;
    diagnosis.drillType = type;
    diagnosis.exerciseFormat = defaultFormat(type);
    diagnosis.target = std::move(target);
    return diagnosis;
}

// --- the composer

TEST(ComposeDrillWordListTest, ProblemWordsRepeatInRoundsByErrorRate) {
    const std::vector<ScoredWord> pool = {scored("a1", WordTier::problem, 0.2), scored("b2", WordTier::problem, 0.9),
                                          scored("c3", WordTier::problem, 0.5), scored("d4", WordTier::problem, 0.4),
                                          scored("e5", WordTier::problem, 0.3)};
    const auto list = composeDrillWordList(pool, drill_pool::wordReplay, 7);
    const std::vector<std::string> round = {"b2", "c3", "d4", "e5", "a1"};
    std::vector<std::string> expected;
    for (int r = 0; r < 3; ++r) expected.insert(expected.end(), round.begin(), round.end());
    EXPECT_EQ(list, expected);
}

TEST(ComposeDrillWordListTest, QuotasFillerDedupeAndSeeds) {
    std::vector<ScoredWord> pool = {scored("Tell", WordTier::problem, 0.5), scored("tell", WordTier::strong),
                                    scored("ball", WordTier::problem, 0.3)};
    for (int i = 0; i < 10; ++i) pool.push_back(scored("s" + std::to_string(i), WordTier::strong));
    pool.push_back(scored("x1", WordTier::stretch));
    pool.push_back(scored("x2", WordTier::stretch));
    DrillPoolConfig config{20, 3, 8, true, 0.55, 0.30, 0.15, 3, 0};
    const auto list = composeDrillWordList(pool, config, 42);
    // strongTake 6, stretchTake 2 (quota 3), 12 problem slots: 2 × 3 problem words and, of the gap
    // of 6, the 4 strong words left over.
    ASSERT_EQ(list.size(), 18u);
    EXPECT_EQ(std::count(list.begin(), list.end(), "Tell"), 3);
    EXPECT_EQ(std::count(list.begin(), list.end(), "tell"), 0);
    EXPECT_EQ(std::count(list.begin(), list.end(), "ball"), 3);
    EXPECT_EQ(std::count_if(list.begin(), list.end(), [](auto& w) { return w[0] == 's'; }), 10);
    EXPECT_EQ(composeDrillWordList(pool, config, 42), list);
    EXPECT_EQ(composeDrillWordList(pool, config, 0), composeDrillWordList(pool, config, 1));
    EXPECT_TRUE(composeDrillWordList({}, config, 1).empty());
}

TEST(ComposeDrillWordListTest, RepeatsAreSpacedApart) {
    std::vector<ScoredWord> pool = {scored("aa", WordTier::problem, 0.9), scored("bb", WordTier::problem, 0.8)};
    for (int i = 0; i < 16; ++i) pool.push_back(scored("s" + std::to_string(i), WordTier::strong));
    const auto list = composeDrillWordList(pool, {20, 3, 8, true, 0, 0.8, 0, 2, 6}, 9);
    for (std::size_t i = 0; i < list.size(); ++i) {
        for (std::size_t j = i + 1; j < std::min(list.size(), i + 6); ++j) EXPECT_NE(list[i], list[j]) << i << " " << j;
    }
}

TEST(ComposeDrillWordListTest, GeneratorIsXorShift64WithSeedZeroAsOne) {
    XorShiftGenerator one(1), zero(0);
    EXPECT_EQ(one.next(), 1'082'269'761u);
    EXPECT_EQ(zero.next(), 1'082'269'761u);
    // Bounded draws stay in range and repeat per seed.
    XorShiftGenerator a(99), b(99);
    for (std::uint64_t bound : {1u, 2u, 3u, 7u, 1000u}) {
        const auto drawn = a.below(bound);
        EXPECT_LT(drawn, bound);
        EXPECT_EQ(b.below(bound), drawn);
    }
}

TEST(ComposeDrillWordListTest, ProblemWordsSpreadEvenlyAndOversizedQuotasDropStretchWords) {
    // Four problem words among eight support words land on steps 2, 5, 8 and 11.
    std::vector<ScoredWord> pool = {scored("p1", WordTier::problem, 0.9), scored("p2", WordTier::problem, 0.8),
                                    scored("p3", WordTier::problem, 0.7), scored("p4", WordTier::problem, 0.6)};
    for (int i = 0; i < 8; ++i) pool.push_back(scored("s" + std::to_string(i), WordTier::strong));
    const auto spread = composeDrillWordList(pool, {12, 3, 8, true, 0, 8.0 / 12.0, 0, 1, 0}, 5);
    ASSERT_EQ(spread.size(), 12u);
    const std::vector<std::string> problemAt = {spread[1], spread[4], spread[7], spread[10]};
    EXPECT_EQ(problemAt, (std::vector<std::string>{"p1", "p2", "p3", "p4"}));

    // Strong and stretch quotas over N: no problem word, and the cut falls on stretch words.
    std::vector<ScoredWord> oversized = {scored("p1", WordTier::problem, 0.9)};
    for (int i = 0; i < 10; ++i) {
        oversized.push_back(scored("s" + std::to_string(i), WordTier::strong));
        oversized.push_back(scored("x" + std::to_string(i), WordTier::stretch));
    }
    const auto cut = composeDrillWordList(oversized, {10, 3, 8, true, 0, 0.7, 0.5, 3, 0}, 3);
    ASSERT_EQ(cut.size(), 10u);
    EXPECT_EQ(std::count_if(cut.begin(), cut.end(), [](auto& w) { return w[0] == 's'; }), 7);
    EXPECT_EQ(std::count_if(cut.begin(), cut.end(), [](auto& w) { return w[0] == 'x'; }), 3);
    EXPECT_EQ(std::count(cut.begin(), cut.end(), "p1"), 0);
}

// --- shaping helpers

TEST(DrillWordShapingTest, InterleaveCycleAndLetterTests) {
    std::vector<std::string> base;
    for (int i = 0; i < 20; ++i) base.push_back("b" + std::to_string(i));
    const auto mixed = drill_words::interleaveRealWords(base, {"r1", "r2"}, 20);
    ASSERT_EQ(mixed.size(), 20u);
    EXPECT_EQ(mixed[6], "r1");
    EXPECT_EQ(mixed[12], "r2");
    const auto many = drill_words::interleaveRealWords(base, {"r1", "r2", "r3", "r4", "r5", "r6", "r7", "r8"}, 20);
    EXPECT_EQ(std::count(many.begin(), many.end(), "r7"), 0);

    EXPECT_EQ(drill_words::cycleWords({"a", "B", "b", ""}, 5), (std::vector<std::string>{"a", "B", "a", "B", "a"}));
    EXPECT_TRUE(drill_words::cycleWords({"a"}, 0).empty());
    EXPECT_TRUE(drill_words::containsAllLetters("Éclair", {"e", "c"}));
    EXPECT_FALSE(drill_words::containsAllLetters("Éclair", {}));
    EXPECT_FALSE(drill_words::foldedContains("anything", ""));
    EXPECT_EQ(drill_words::bigramLettersText("T\u2192h"), "th");
    EXPECT_EQ(drill_words::homeKeyFor("q"), "a");
    EXPECT_EQ(drill_words::homeKeyFor("j"), "j");
}

TEST(KeyPracticeTextTest, PhrasesByKey) {
    struct Case {
        std::string key;
        std::string phrase;
        long times;
    };
    const Case cases[] = {{";", "return value;", 1}, {"a", "press a again", 1}, {"?", "", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        const auto text = makeKeyPracticeText(c.key);
        if (c.times == 0) {
            EXPECT_FALSE(text.empty());
            continue;
        }
        std::size_t count = 0;
        for (auto at = text.find(c.phrase); at != std::string::npos; at = text.find(c.phrase, at + 1)) ++count;
        EXPECT_EQ(count, 2u);
    }
    const auto capitals = words(makeKeyPracticeText("A"));
    ASSERT_EQ(capitals.size(), 16u);
    for (const auto& w : capitals) EXPECT_EQ(w[0], 'A');
}

// A pair drill drawn from a list that holds a shaming word never shows it.
TEST(PairDrillTextTest, ShamingWordsOfTheListStayOut) {
    test::WordListFixture lists;
    lists.write("wordlist-en.txt", {"fatty", "fatties", "party", "pretty", "city", "thirty", "empty", "twenty"});
    lists.write("common-en-top75k.txt", {"fatty", "party", "pretty", "city", "thirty", "twenty"});
    const auto drill = words(makeInstantDrillText(request(DrillType::bigramFlow, "t\u2192y"), lists.list()));
    ASSERT_FALSE(drill.empty());
    for (const auto& w : drill) {
        EXPECT_NE(w.find("ty"), std::string::npos) << w;
        EXPECT_EQ(w.find("fatt"), std::string::npos) << w;
    }
}

// --- generators over an encrypted database

class DrillTextGenerationTest : public ::testing::Test {
protected:
    DrillTextGenerationTest() {
        MainThreadExecutor::install(&fixture.mainThread);
        auto deps = fixture.dependencies();
        AppMigrations::install(deps, test::smallWordSet());
        database = DatabaseManager::create(deps);
        database->openDatabase(true);
        wordLists.write("wordlist-en.txt",
                        {"the", "there", "their", "other", "three", "think", "thing", "those", "bell", "tell", "ball",
                         "little", "yellow", "hello", "world", "letter", "water", "people", "every", "quiet"});
        wordLists.write("common-en-top75k.txt", {"the", "there", "their", "other", "three", "then", "this", "that",
                                                 "bell", "tell", "little", "hello", "world"});
    }
    ~DrillTextGenerationTest() override {
        database->shutdown();
        MainThreadExecutor::install(nullptr);
    }

    void typed(const std::string& word, int times, int wrong = 0, const std::string& source = "passive",
               const std::string& bundle = "org.example.editor") {
        database->requireWriter()->write([&](Connection& db) {
            for (int i = 0; i < times; ++i) {
                WordEvent event;
                event.timestamp = 1'700'000'000'000 + i;
                event.appBundleId = bundle;
                event.inputSourceId = kSource;
                event.firstAttempt = word;
                event.finalWord = word;
                event.wasCorrected = i < wrong;
                event.isRealWord = 1;
                event.eventSource = source;
                if (source == "drill") {
                    event.classificationSource = "legacy_detect";
                } else {
                    event.classificationSource = "pipeline_v1";
                    event.attemptId = word + "-" + source + "-" + std::to_string(i);
                }
                word_event_insert_queries::insertWordEvent(event, db);
            }
        });
    }

    DrillTextGenerator generator() {
        DrillTextReadContext reads;
        reads.manager = database.get();
        return DrillTextGenerator(wordLists.list(), reads, [] { return std::uint64_t{5}; });
    }

    template <typename F>
    auto read(F&& operation) {
        return database->requireReader()->read(std::forward<F>(operation));
    }

    test::ManagerFixture fixture;
    std::shared_ptr<DatabaseManager> database;
    test::WordListFixture wordLists;
};

TEST_F(DrillTextGenerationTest, TieredReadClassifiesPassiveWordsOnly) {
    typed("there", 3);
    typed("other", 2);
    typed("think", 2, 1);
    typed("tenth", 10, 1);
    typed("those", 5, 1);
    typed("three", 4, 0, "drill", "com.tarnwick.drill");
    typed("thing", 4, 0, "passive", "com.tarnwick.drill");
    typed("th3re", 4);
    const auto rows = read([](Connection& db) {
        return drill_text_queries::tieredWords(db, {"th"}, drill_text_queries::PatternJoin::any, kSource, 2, 30, 1);
    });
    std::map<std::string, std::string> tiers;
    for (const auto& row : rows) tiers[row.word] = row.tier;
    // 3 clean: strong; 2 clean: stretch; 1 of 2 and 1 of 5 wrong: problem; 1 of 10 wrong (0.1): strong.
    EXPECT_EQ(tiers, (std::map<std::string, std::string>{{"tenth", "strong"},
                                                         {"think", "problem"},
                                                         {"those", "problem"},
                                                         {"there", "strong"},
                                                         {"other", "stretch"}}));
    EXPECT_EQ(rows.front().tier, "problem");

    const auto drillOnly = read([](Connection& db) {
        return drill_text_queries::drillOnlyWords(db, {"TH"}, drill_text_queries::PatternJoin::any, kSource, true);
    });
    EXPECT_EQ(drillOnly, std::vector<std::string>{"three"});
}

TEST_F(DrillTextGenerationTest, WildcardCharactersInPatternsMatchThemselves) {
    typed("snake_case", 3);
    typed("snakes", 3);
    typed("100%", 3);
    for (const std::string pattern : {"_", "%", "\\"}) {
        const auto rows = read([&](Connection& db) {
            return drill_text_queries::tieredWords(db, {pattern}, drill_text_queries::PatternJoin::any, kSource, 1, 30,
                                                   1);
        });
        for (const auto& row : rows) EXPECT_NE(row.word.find(pattern), std::string::npos) << pattern;
        EXPECT_LE(rows.size(), 1u) << pattern;
    }
}

TEST_F(DrillTextGenerationTest, WordDrillsUseKnownWordsAndNeverDrillOnlyWords) {
    typed("there", 4, 2);
    typed("their", 3);
    typed("other", 3, 1);
    typed("three", 6, 3, "drill", "com.tarnwick.drill");
    auto gen = generator();
    for (const auto& diagnosis : {request(DrillType::keyFocus, "t"), request(DrillType::fingerDrill, "t, h"),
                                  request(DrillType::contrast, "th/he"), request(DrillType::speedLadder, "t"),
                                  request(DrillType::bigramFlow, "t\u2192h"), request(DrillType::fingerReach, "t")}) {
        SCOPED_TRACE(std::string(rawValueOf(diagnosis.drillType)));
        const auto text = gen.generateDrillText(diagnosis, kSource);
        ASSERT_FALSE(text.empty());
        if (text == letterLPassage || text == bigramThPassage) continue;
        for (const auto& w : words(text)) {
            EXPECT_NE(w, "three");
            EXPECT_EQ(wordLists.list().knownWord(w), w);
        }
    }
    const auto key = words(gen.generateDrillText(request(DrillType::keyFocus, "t"), kSource));
    EXPECT_EQ(key.size(), 20u);
    EXPECT_EQ(words(gen.generateDrillText(request(DrillType::speedLadder, "t"), kSource)).size(), 30u);
}

TEST_F(DrillTextGenerationTest, EmptyHistoryAndFailedReadsEndInTheBuiltInTexts) {
    auto gen = generator();
    EXPECT_EQ(gen.generateDrillText(request(DrillType::bigramFlow, "z\u2192q"), kSource), bigramThPassage);
    EXPECT_EQ(gen.generateDrillText(request(DrillType::wordReplay, "practice"), kSource), everydayProsePassage);
    EXPECT_EQ(gen.generateDrillText(request(DrillType::onboarding, "x"), kSource), everydayProsePassage);
    EXPECT_EQ(gen.generateDrillText(request(DrillType::wordReplay, "Their, there, xyzzy"), kSource), "their there");

    DrillTextReadContext failing;
    failing.runner = [](const std::function<void(Connection&)>&) { return false; };
    DrillTextGenerator offline(wordLists.list(), failing);
    EXPECT_EQ(offline.generateDrillText(request(DrillType::fingerReach, "7"), kSource), letterLPassage);
    EXPECT_EQ(offline.generateDrillText(request(DrillType::trigramFlow, "zqx"), kSource), bigramThPassage);
    const auto ladder = words(offline.generateDrillText(request(DrillType::speedLadder, "q"), kSource));
    ASSERT_EQ(ladder.size(), 30u);
    for (const auto& w : ladder) EXPECT_NE(w.find('q'), std::string::npos);
}

// --- instant texts: word lists and built-in texts only

TEST_F(DrillTextGenerationTest, InstantAndFallbackTextsByDrillType) {
    auto& list = wordLists.list();
    struct Case {
        DrillType type;
        std::string target;
        std::string instant;
        std::string fallback;
    };
    const Case cases[] = {
        {DrillType::keyFocus, "7", std::string(letterLPassage), std::string(letterLPassage)},
        {DrillType::wordReplay, "practice, Weak Words", std::string(everydayProsePassage),
         std::string(everydayProsePassage)},
        {DrillType::wordReplay, "their, there", "their there",
         "their there their there their there their there their there their there their there their"},
        {DrillType::codeDrill, "js", std::string(fallbackCodeLine), std::string(fallbackCodeLine)},
        {DrillType::rhythmBuilder, "", std::string(fourLetterRhythmPassage), std::string(fourLetterRhythmPassage)},
        {DrillType::bigramFlow, "z\u2192q", std::string(bigramThPassage), std::string(bigramThPassage)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        EXPECT_EQ(makeInstantDrillText(request(c.type, c.target), list), c.instant);
        EXPECT_EQ(makeFallbackDrillText(request(c.type, c.target), list), c.fallback);
    }
    const auto bigram = words(makeInstantDrillText(request(DrillType::bigramFlow, "t\u2192h"), list));
    ASSERT_EQ(bigram.size(), 20u);
    for (const auto& w : bigram) EXPECT_NE(w.find("th"), std::string::npos);
    const auto ladder = words(makeInstantDrillText(request(DrillType::speedLadder, "L"), list));
    ASSERT_EQ(ladder.size(), 30u);
    for (const auto& w : ladder) EXPECT_NE(w.find('l'), std::string::npos);
}

}  // namespace
}  // namespace tarnwick
