// The drill texts' reads and texts pinned on one small encrypted history:
// what each read returns and what each drill type generates from it, with the
// composer's seed, the generator's shuffles and SQL's RANDOM() held fixed.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <set>

#include "drills/DrillTextGeneration.hpp"
#include "models/DatabaseManager.hpp"
#include "models/DrillTextQueries.hpp"
#include "models/WordEventSummaries.hpp"
#include "models/queries/QueryConventions.hpp"
#include "models/queries/WordEventInsertQueries.hpp"
#include "models/records/SettingsRecords.hpp"
#include "models/records/WordEvent.hpp"
#include "tests/support/ManagerTestSupport.hpp"
#include "tests/support/MigrationTestSupport.hpp"
#include "tests/support/WordListFixture.hpp"

namespace tarnwick {
namespace drill_text_golden {

namespace q = drill_text_queries;

constexpr const char* kUs = "com.apple.keylayout.US";
constexpr const char* kGerman = "com.apple.keylayout.German";

// RANDOM() as a constant: rows that sort equal keep the order they are read
// in, so a read's order is a property of the history, not of the run.
void fixRandom(Connection& db) {
    sqlite3_create_function(
        db.handle(), "random", 0, SQLITE_UTF8, nullptr,
        [](sqlite3_context* context, int, sqlite3_value**) { sqlite3_result_int64(context, 0); }, nullptr, nullptr);
}

struct Typed {
    std::string word;
    int times = 1;
    int wrong = 0;  // the first `wrong` are corrected
    int misspelled = 0;  // the next `misspelled` are misspelled
    std::string source = kUs;
    std::string kind = "passive";  // passive, drill, drillApp (passive rows under the drill app), unclassified
    std::int64_t realWord = 1;
    std::optional<std::string> app = "org.example.editor";
};

// Case variants, apostrophes, `_`, `%` and `\`, digits, non-ASCII letters,
// words past 25 characters, drill-only words, words that are not real, rows
// without an application and two input sources.
const Typed kHistory[] = {
    {"there", 4, 2},
    {"There", 2, 0, 1},
    {"THERE", 1},
    {"their", 3},
    {"other", 3, 0, 1},
    {"three", 5, 1},
    {"thing", 4, 0, 0, kUs, "drillApp"},
    {"think", 2, 1},
    {"those", 3},
    {"tenth", 10, 1},
    {"th3re", 4},
    {"don't", 3, 1},
    {"Don't", 1},
    {"won't", 2, 0, 1},
    {"snake_case", 3, 1},
    {"snakes", 3},
    {"100%", 3},
    {"fifty%", 3, 1},
    {"back\\slash", 3},
    {"internationalisationsprozess", 3, 1},
    {"pneumonoultramicroscopicsilicovolcanoconiosis", 2},
    {"tell", 6, 3},
    {"bell", 3},
    {"ball", 2},
    {"little", 4, 1},
    {"yellow", 3},
    {"hello", 5, 2},
    {"hello", 1, 1, 0, kUs, "passive", 1, std::nullopt},
    {"Hello", 1, 1, 0, kUs, "passive", 1, std::string()},
    {"letter", 4},
    {"water", 3, 0, 2},
    {"people", 3},
    {"every", 3},
    {"field", 3, 1},
    {"field", 2, 0, 0, kUs, "unclassified"},
    {"piece", 3},
    {"receive", 2, 1},
    {"weird", 3},
    {"their", 2, 0, 0, kUs, "drill"},
    {"café", 3, 1},
    {"Café", 1},
    {"élan", 2},
    {"thx", 3, 0, 0, kUs, "passive", 0},
    {"teh", 2, 1, 0, kUs, "passive", 0},
    {"throne", 4, 1, 0, kUs, "drill"},
    {"Thrive", 2, 0, 0, kUs, "drill"},
    {"frere", 2, 0, 0, kUs, "drill"},
    {"frere", 1, 0, 0, kUs, "passive", 0},
    {"tree_top", 2, 0, 0, kUs, "drill"},
    {"there", 5, 1, 0, kGerman},
    {"über", 3, 1, 0, kGerman},
    {"Straße", 3, 0, 0, kGerman},
    {"three", 2, 0, 0, kGerman, "drill"},
    {"hello", 4, 0, 1, kGerman},
};

const std::vector<std::string> kDrillList = {
    "the",    "there",  "their",  "other",  "three", "thing", "think",  "those",   "tenth", "don't",
    "won't",  "snakes", "tell",   "bell",   "ball",  "little", "yellow", "hello",  "letter", "water",
    "people", "every",  "field",  "piece",  "receive", "weird", "café",  "élan",   "throne", "thrive",
    "frere",  "über",   "straße", "tree",   "ether",  "rather", "father", "better", "eerie", "three"};

std::string joined(const std::vector<std::string>& items) {
    std::string text;
    for (const auto& item : items) text += (text.empty() ? "" : " ") + item;
    return text;
}

std::vector<std::string> sorted(std::vector<std::string> items) {
    std::sort(items.begin(), items.end());
    return items;
}

std::string tieredText(const std::vector<q::TieredWordRow>& rows) {
    std::vector<std::string> items;
    char rate[32];
    for (const auto& row : rows) {
        std::snprintf(rate, sizeof rate, "%.3f", row.errorRate);
        items.push_back(row.word + "/" + rate + "/" + std::to_string(row.frequency) + "/" + row.tier);
    }
    return joined(sorted(items));
}

std::string errorRateText(const std::vector<q::WordErrorRate>& rows) {
    std::vector<std::string> items;
    char rate[32];
    for (const auto& row : rows) {
        std::snprintf(rate, sizeof rate, "%.3f", row.errorRate);
        items.push_back(row.word + "/" + rate);
    }
    return joined(sorted(items));
}

DrillDiagnosis request(DrillType type, std::string target) {
    DrillDiagnosis diagnosis;
    diagnosis.drillType = type;
    diagnosis.exerciseFormat = defaultFormat(type);
    diagnosis.target = std::move(target);
    return diagnosis;
}

class DrillTextGoldenTest : public ::testing::Test {
protected:
    DrillTextGoldenTest() {
        MainThreadExecutor::install(&fixture.mainThread);
        auto deps = fixture.dependencies();
        AppMigrations::install(deps, test::smallWordSet());
        database = DatabaseManager::create(deps);
        database->openDatabase(true);
        wordLists.write("wordlist-en.txt", kDrillList);
        wordLists.write("common-en-top75k.txt", kDrillList);
        store(kHistory);
    }
    ~DrillTextGoldenTest() override {
        database->shutdown();
        MainThreadExecutor::install(nullptr);
    }

    void store(std::span<const Typed> history) {
        database->requireWriter()->write([&](Connection& db) {
            std::int64_t clock = 1'700'000'000'000;
            int attempt = 0;
            for (const auto& typed : history) {
                for (int i = 0; i < typed.times; ++i) {
                    WordEvent event;
                    event.timestamp = clock += 1'000;
                    event.appBundleId = typed.kind == "drill" || typed.kind == "drillApp"
                                            ? std::optional<std::string>(query_conventions::kDrillBundleId)
                                            : typed.app;
                    event.inputSourceId = typed.source;
                    event.firstAttempt = typed.word;
                    event.finalWord = typed.word;
                    event.wasCorrected = i < typed.wrong;
                    event.wasMisspelled = i >= typed.wrong && i < typed.wrong + typed.misspelled;
                    event.isRealWord = typed.realWord;
                    if (typed.kind == "drill") {
                        event.eventSource = "drill";
                    } else if (typed.kind == "unclassified") {
                        event.classificationSource = "legacy_detect";
                    } else {
                        event.eventSource = "passive";
                        event.classificationSource = "pipeline_v1";
                        event.attemptId = "attempt-" + std::to_string(++attempt);
                    }
                    word_event_insert_queries::insertWordEvent(event, db);
                }
            }
        });
    }

    // Without the ready flag the reads scan the words themselves, as before
    // the summaries are filled; with it they read the summaries.
    void readSummaries(bool use) {
        database->requireWriter()->write([use](Connection& db) {
            if (use) {
                saveSettingValue(db, drill_word_summaries::kReadyKey, "1");
            } else {
                db.run("DELETE FROM settings WHERE key = ?", std::string(drill_word_summaries::kReadyKey));
            }
        });
    }

    template <typename F>
    auto read(F&& operation) {
        return database->requireReader()->read([&](Connection& db) {
            fixRandom(db);
            return operation(db);
        });
    }

    DrillTextGenerator generator() {
        DrillTextReadContext reads;
        reads.runner = [this](const std::function<void(Connection&)>& operation) {
            read([&](Connection& db) {
                operation(db);
                return 0;
            });
            return true;
        };
        return DrillTextGenerator(wordLists.list(), reads, [] { return std::uint64_t{20'250'101}; });
    }

    test::ManagerFixture fixture;
    std::shared_ptr<DatabaseManager> database;
    test::WordListFixture wordLists;
};

TEST_F(DrillTextGoldenTest, ReadsReturnTheStoredWords) {
    for (const bool summaries : {false, true}) {
        SCOPED_TRACE(summaries ? "summaries" : "words");
        readSummaries(summaries);
        struct Tiered {
            std::vector<std::string> patterns;
            q::PatternJoin join;
            std::string source;
            std::int64_t minLength, maxLength, minOccurrences;
            std::string expected;
        };
        const auto any = q::PatternJoin::any;
        const auto all = q::PatternJoin::all;
        const Tiered tiered[] = {
            {{"th"}, any, kUs, 3, 8, 3, "other/0.333/3/problem tenth/0.100/10/strong their/0.000/3/strong there/0.429/7/problem those/0.000/3/strong three/0.200/5/problem"},
            {{"th"}, any, kUs, 2, 30, 1, "other/0.333/3/problem tenth/0.100/10/strong their/0.000/3/strong there/0.429/7/problem think/0.500/2/problem those/0.000/3/strong three/0.200/5/problem"},
            {{"TH"}, any, kUs, 2, 30, 1, "other/0.333/3/problem tenth/0.100/10/strong their/0.000/3/strong there/0.429/7/problem think/0.500/2/problem those/0.000/3/strong three/0.200/5/problem"},
            {{"e", "r"}, any, kUs, 2, 30, 1, "bell/0.000/3/strong every/0.000/3/strong field/0.200/5/problem hello/0.571/7/problem internationalisationsprozess/0.333/3/problem letter/0.000/4/strong little/0.250/4/problem other/0.333/3/problem people/0.000/3/strong piece/0.000/3/strong receive/0.500/2/problem snake_case/0.333/3/problem snakes/0.000/3/strong tell/0.500/6/problem tenth/0.100/10/strong their/0.000/3/strong there/0.429/7/problem those/0.000/3/strong three/0.200/5/problem water/0.667/3/problem weird/0.000/3/strong yellow/0.000/3/strong"},
            {{"e", "r"}, all, kUs, 3, 10, 1, "every/0.000/3/strong letter/0.000/4/strong other/0.333/3/problem receive/0.500/2/problem their/0.000/3/strong there/0.429/7/problem three/0.200/5/problem water/0.667/3/problem weird/0.000/3/strong"},
            {{"ie", "ei"}, any, kUs, 3, 12, 3, "field/0.200/5/problem piece/0.000/3/strong their/0.000/3/strong weird/0.000/3/strong"},
            {{"_"}, any, kUs, 1, 30, 1, "snake_case/0.333/3/problem"},
            {{"%"}, any, kUs, 1, 30, 1, "fifty%/0.333/3/problem"},
            {{"\\"}, any, kUs, 1, 30, 1, "back\\slash/0.000/3/strong"},
            {{"'"}, any, kUs, 2, 30, 1, "don't/0.250/4/problem won't/0.500/2/problem"},
            {{"é"}, any, kUs, 2, 30, 1, "café/0.250/4/problem élan/0.000/2/stretch"},
            {{"É"}, any, kUs, 2, 30, 1, ""},
            {{"on"}, any, kUs, 20, 60, 1, "internationalisationsprozess/0.333/3/problem pneumonoultramicroscopicsilicovolcanoconiosis/0.000/2/stretch"},
            {{"e"}, any, kGerman, 2, 30, 1, "hello/0.250/4/problem straße/0.000/3/strong there/0.200/5/problem über/0.333/3/problem"},
        };
        for (const auto& c : tiered) {
            SCOPED_TRACE(joined(c.patterns) + " " + c.source);
            EXPECT_EQ(tieredText(read([&](Connection& db) {
                          return q::tieredWords(db, c.patterns, c.join, c.source, c.minLength, c.maxLength,
                                                c.minOccurrences);
                      })),
                      c.expected);
        }

        struct DrillOnly {
            std::vector<std::string> patterns;
            q::PatternJoin join;
            std::string source;
            bool lowercase;
            std::string expected;
        };
        const DrillOnly drillOnly[] = {
            {{"th"}, any, kUs, true, "thrive throne"},
            {{"TH"}, any, kUs, true, "thrive throne"},
            {{"TH"}, any, kUs, false, "thrive throne"},
            {{"r", "e"}, all, kUs, false, "thrive throne tree_top"},
            {{"_"}, any, kUs, true, "tree_top"},
            {{"fr", "zz"}, any, kUs, true, ""},
            {{"th"}, any, kGerman, true, "three"},
        };
        for (const auto& c : drillOnly) {
            SCOPED_TRACE(joined(c.patterns) + " " + c.source);
            EXPECT_EQ(joined(sorted(read([&](Connection& db) {
                          return q::drillOnlyWords(db, c.patterns, c.join, c.source, c.lowercase);
                      }))),
                      c.expected);
        }

        struct ErrorRates {
            std::string pattern, source;
            std::int64_t minOccurrences;
            std::string expected;
        };
        const ErrorRates errorRates[] = {
            {"th", kUs, 3, "other/0.333 tenth/0.100 their/0.000 there/0.500 those/0.000 three/0.200"}, {"th", kUs, 1, "THERE/0.000 There/0.500 other/0.333 tenth/0.100 their/0.000 there/0.500 think/0.500 those/0.000 three/0.200"}, {"E", kUs, 1, "Hello/1.000 THERE/0.000 There/0.500 bell/0.000 every/0.000 field/0.200 hello/0.500 internationalisationsprozess/0.333 letter/0.000 little/0.250 other/0.333 people/0.000 piece/0.000 pneumonoultramicroscopicsilicovolcanoconiosis/0.000 receive/0.500 snake_case/0.333 snakes/0.000 tell/0.500 tenth/0.100 their/0.000 there/0.500 those/0.000 three/0.200 water/0.667 weird/0.000 yellow/0.000"},     {"'", kUs, 1, "Don't/0.000 don't/0.333 won't/0.500"},
            {"_", kUs, 1, "snake_case/0.333"},  {"%", kUs, 1, "fifty%/0.333"},  {"the", kUs, 1, "THERE/0.000 There/0.500 other/0.333 their/0.000 there/0.500"},   {"e", kGerman, 1, "Straße/0.000 hello/0.250 there/0.200 über/0.333"},
        };
        for (const auto& c : errorRates) {
            SCOPED_TRACE(c.pattern + " " + c.source);
            EXPECT_EQ(errorRateText(read([&](Connection& db) {
                          return q::errorRateWords(db, c.pattern, c.source, c.minOccurrences);
                      })),
                      c.expected);
        }

        struct Frequent {
            std::string source;
            std::int64_t minLength, maxLength, limit;
            std::string expected;
        };
        const Frequent frequent[] = {{kUs, 4, 10, 100, "back\\slash ball bell café don't every field fifty% hello letter little other people piece receive snake_case snakes tell tenth their there think those three water weird won't yellow élan"}, {kUs, 2, 30, 100, "back\\slash ball bell café don't every field fifty% hello internationalisationsprozess letter little other people piece receive snake_case snakes tell tenth their there think those three water weird won't yellow élan"}, {kGerman, 2, 30, 100, "hello there über"}};
        for (const auto& c : frequent) {
            SCOPED_TRACE(c.source + " " + std::to_string(c.minLength));
            EXPECT_EQ(joined(sorted(read([&](Connection& db) {
                          return q::frequentOwnWords(db, c.source, c.minLength, c.maxLength, c.limit);
                      }))),
                      c.expected);
        }

        // Ordered by the read itself: most often wrong, then most recently wrong.
        struct Candidates {
            std::string pattern, source;
            std::int64_t minLength, limit;
            std::string expected;
        };
        const Candidates candidates[] = {
            {"th", kUs, 3, 12, "there tenth think three other"}, {"E", kUs, 3, 12, "tell there water hello receive field little snake_case tenth three other"}, {"e", kUs, 3, 3, "tell there water"},
            {"'", kUs, 2, 12, "won't don't"},  {"_", kUs, 2, 12, "snake_case"}, {"e", kGerman, 2, 12, "hello über there"},
        };
        for (const auto& c : candidates) {
            SCOPED_TRACE(c.pattern + " " + c.source);
            EXPECT_EQ(joined(read([&](Connection& db) {
                          return q::realWordCandidates(db, c.pattern, c.source, c.minLength, c.limit);
                      })),
                      c.expected);
        }
    }
}

TEST_F(DrillTextGoldenTest, EveryDrillTypeGeneratesTheSameText) {
    for (const bool summaries : {false, true}) {
        SCOPED_TRACE(summaries ? "summaries" : "words");
        readSummaries(summaries);
        struct Case {
            DrillType type;
            std::string target;
            std::string source;
            std::string expected;
        };
        const Case cases[] = {
            {DrillType::keyFocus, "t", kUs, "water tell tenth there other little three their water tell there other those little water tell there letter other little"},
            {DrillType::keyFocus, "E", kUs, "water snakes hello tell every there other water weird hello tell those there other letter water hello tell bell there"},
            {DrillType::keyFocus, "_", kUs, "All still pulling along the glass wall. Lilly will carefully fill small yellow bowls while older seagulls glide. Tall hillsides held level fields, where little lambs played slowly until evening fell across the valley."},
            {DrillType::keyFocus, "'", kUs, "All still pulling along the glass wall. Lilly will carefully fill small yellow bowls while older seagulls glide. Tall hillsides held level fields, where little lambs played slowly until evening fell across the valley."},
            {DrillType::fingerDrill, "e, r", kUs, "water every hello tell letter there their other little snakes field three those water hello people tell there piece other weird little field bell three"},
            {DrillType::fingerDrill, "t, h", kUs, "water hello tenth tell think there other their little three water hello those tell think there other letter little three water hello tenth tell think"},
            {DrillType::contrast, "ie/ei", kUs, "receive their field weird receive field piece receive eerie field receive their field weird receive field piece receive eerie field"},
            {DrillType::bigramFlow, "t\u2192h", kUs, "father those their there the thing tenth rather ether think three other father those their there the thing tenth rather"},
            {DrillType::bigramFlow, "e\u2192r", kUs, "better rather letter ether every there eerie frere father water other better rather letter ether every there eerie frere father"},
            {DrillType::trigramFlow, "the", kUs, "their there other ether rather father their there other ether rather father their there other ether rather father"},
            {DrillType::fingerReach, "e\u2192r", kUs, "frere water letter weird receive tree every there rather their eerie other ether father three better frere water letter weird"},
            {DrillType::fingerReach, "t", kUs, "father father father father father father father father father father father father father father father father father father father father"},
            {DrillType::slowBurn, "Slow Burn", kUs, "hello three bell their those people field other ball tenth letter weird yellow think snakes receive piece there tell water"},
            {DrillType::rhythmBuilder, "Rhythm", kUs, "their field water tenth those every think weird piece ball tell bell three other there hello"},
            {DrillType::wordReplay, "", kUs, "The morning light crept across the kitchen floor as she poured her coffee. A hungry cat waited by the door for its breakfast. She read the paper, took a slow sip, and smiled at sparrows chirping in the old trees outside."},
        };
        auto gen = generator();
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(rawValueOf(c.type)) + " " + c.target + " " + c.source);
            EXPECT_EQ(gen.generateDrillText(request(c.type, c.target), c.source), c.expected);
        }
    }
}

}  // namespace drill_text_golden
}  // namespace tarnwick
