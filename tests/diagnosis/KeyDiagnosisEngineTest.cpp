#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <limits>
#include <set>
#include <tuple>

#include "diagnosis/KeyDiagnosisEngine.hpp"
#include "models/KeyErrorTypePages.hpp"
#include "models/migrations/AppMigrations.hpp"
#include "tests/support/ManagerTestSupport.hpp"
#include "tests/support/MigrationTestSupport.hpp"

namespace tarnwick {
namespace {

using namespace KeyDiagnosisEngine;

KeyStat keyStat(std::string key, std::int64_t total, std::int64_t correct, std::optional<double> sumFlight = {},
                std::optional<std::int64_t> flights = {}) {
    KeyStat stat;
    stat.keyChar = std::move(key);
    stat.totalPresses = total;
    stat.correctPresses = correct;
    stat.sumFlightMs = sumFlight;
    stat.flightCount = flights;
    return stat;
}

KeyedWord wordEvent(std::int64_t timestamp, std::string intended, std::string errors = "[]",
                    std::optional<std::string> positions = {}, std::optional<std::string> app = "org.example.mail") {
    KeyedWord event;
    event.timestamp = timestamp;
    event.intendedKeys = std::move(intended);
    event.errorKeys = std::move(errors);
    event.errorPositions = std::move(positions);
    event.appBundleId = std::move(app);
    return event;
}

LetterTransition transition(std::string from, std::string to, std::int64_t total, double errorRate) {
    LetterTransition row;
    row.fromChar = std::move(from);
    row.toChar = std::move(to);
    row.totalCount = total;
    row.errorRate = errorRate;
    return row;
}

FingerStat fingerStat(std::int64_t id, std::string name, std::int64_t presses, double accuracyPct) {
    FingerStat row;
    row.fingerId = id;
    row.fingerName = std::move(name);
    row.totalPresses = presses;
    row.accuracyPct = accuracyPct;
    return row;
}

std::vector<std::string> noKeys(FingerID) { return {}; }
std::string lastPart(const std::string& id) { return id.substr(id.rfind('.') + 1); }

TEST(KeyDiagnosisEngineTest, ReasonTypeRawValuesRoundTrip) {
    EXPECT_EQ(rawValue(KeyReasonType::contextSpecific), "contextSpecific");
    EXPECT_EQ(parseKeyReasonType("fatigue"), KeyReasonType::fatigue);
    EXPECT_EQ(parseKeyReasonType("Fatigue"), std::nullopt);
}

TEST(KeyDiagnosisEngineTest, StatisticReasonsGatesAndTexts) {
    KeyReasons result;
    addLowAccuracyReasons({keyStat("A", 100, 87), keyStat("a", 50, 47), keyStat("b", 49, 0), keyStat("c", 100, 95),
                           keyStat("1", 100, 10), keyStat(";", 100, 10)},
                          result);
    ASSERT_EQ(result.size(), 1u);
    ASSERT_EQ(result["a"].size(), 2u);  // A and a rows are judged one by one
    EXPECT_EQ(result["a"][0].displayData, "87%");
    EXPECT_NEAR(result["a"][0].severity, (0.95 - 0.87) / 0.95, 1e-12);
    EXPECT_EQ(result["a"][1].displayData, "94%");

    KeyReasons transitions;
    addBadTransitionReasons({transition("t", "h", 20, 0.06), transition("t", "e", 19, 0.5),
                             transition("t", "o", 100, 0.05), transition("t", "1", 100, 0.5)},
                            transitions);
    ASSERT_EQ(transitions.size(), 1u);
    EXPECT_EQ(transitions["h"].at(0).displayData, "t\u2192h 6% err");
    EXPECT_NEAR(transitions["h"].at(0).severity, 0.12, 1e-12);
}

TEST(KeyDiagnosisEngineTest, HesitationAtExactlyOneAndAHalfTimesTheMeanIsNoReason) {
    // Mean flight exactly 200 ms over all rows, z's 19 flights included; q at 300 ms is exactly 1.5 times it,
    // w at 400 ms is above, z at 1,000 ms is never judged.
    KeyReasons result;
    addHesitationReasons({keyStat("a", 0, 0, 212 * 100.0, 212), keyStat("q", 0, 0, 20 * 300.0, 20),
                          keyStat("w", 0, 0, 20 * 400.0, 20), keyStat("z", 0, 0, 19 * 1000.0, 19),
                          keyStat("y", 0, 0, std::nullopt, 50)},
                         result);
    ASSERT_EQ(result.size(), 1u);
    ASSERT_TRUE(result.contains("w"));
    EXPECT_EQ(result["w"][0].displayData, "400ms vs 200ms avg");
    EXPECT_DOUBLE_EQ(result["w"][0].severity, 1.0);
}

TEST(KeyDiagnosisEngineTest, SpeedSensitiveComparesFastAndSlowDays) {
    auto daily = [](std::string date, std::int64_t correct) {
        KeyStatDaily d;
        d.date = std::move(date);
        d.keyChar = "e";
        d.totalPresses = 10;
        d.correctPresses = correct;
        return d;
    };
    std::map<std::string, double> wpm{{"d1", 40}, {"d2", 45}, {"d3", 50}, {"d4", 70}, {"d5", 80}};
    KeyReasons result;
    // Median 50: fast days d4, d5 at 80%; slow days at 100%.
    addSpeedSensitiveReasons({daily("d1", 10), daily("d2", 10), daily("d3", 10), daily("d4", 8), daily("d5", 8)}, wpm,
                             result);
    ASSERT_EQ(result["e"].size(), 1u);
    EXPECT_EQ(result["e"][0].displayData, "80% at speed");
    EXPECT_DOUBLE_EQ(result["e"][0].severity, 1.0);

    KeyReasons fourDays;
    addSpeedSensitiveReasons({daily("d1", 10), daily("d2", 10), daily("d4", 5), daily("d5", 5)}, wpm, fourDays);
    EXPECT_TRUE(fourDays.empty());

    std::map<std::string, double> flat{{"d1", 50}, {"d2", 50}, {"d3", 50}, {"d4", 50}, {"d5", 50}};
    KeyReasons allSlow;
    addSpeedSensitiveReasons({daily("d1", 10), daily("d2", 10), daily("d3", 10), daily("d4", 1), daily("d5", 1)}, flat,
                             allSlow);
    EXPECT_TRUE(allSlow.empty());
}

TEST(KeyDiagnosisEngineTest, FingerWeaknessGoesToEveryKeyOfTheFinger) {
    std::vector<FingerID> asked;
    auto keys = [&](FingerID finger) {
        asked.push_back(finger);
        return std::vector<std::string>{"a", "q"};
    };
    KeyReasons result;
    addFingerWeaknessReasons({fingerStat(42, "Left Pinky", 40, 85.5), fingerStat(3, "Left Index", 400, 95.0),
                              fingerStat(4, "Left Thumb", 39, 10.0)},
                             keys, result);
    EXPECT_EQ(asked, std::vector<FingerID>{FingerID::leftPinky});  // out-of-range id
    ASSERT_EQ(result["q"].size(), 1u);
    EXPECT_EQ(result["q"][0].displayData, "Left Pinky 85%");
    EXPECT_NEAR(result["q"][0].severity, 9.5 / 20, 1e-12);
}

TEST(KeyDiagnosisEngineTest, TranspositionCountsSwapsAndHonoursStoredCounts) {
    // Positions 2 and 3 with error keys h and t where t, h were intended: one swap of ht.
    auto swap = [](std::int64_t t) { return wordEvent(t, R"(["o","t","t","h","e"])", R"(["h","t"])", "[2,3]"); };
    auto apart = wordEvent(10, R"(["o","t","t","h","e"])", R"(["h","t"])", "[2,4]");
    apart.errorTypes = R"(["transposition"])";  // not consulted: the positional test ran
    auto typed = [](std::string errors) {
        auto event = wordEvent(20, R"(["e","r"])", std::move(errors));
        event.errorTypes = R"(["substitution","transposition"])";
        return event;
    };

    struct Case {
        std::vector<KeyedWord> events;
        ErrorTypeCounts counts;
        std::map<std::string, std::string> expected;  // key -> displayData
    } cases[] = {
        {{swap(1), swap(2)}, {}, {}},
        {{swap(1), swap(2), swap(3), apart, apart}, {}, {{"h", "h\u2194t 3 swaps"}, {"t", "h\u2194t 3 swaps"}}},
        {{typed(R"(["r","e"])"), typed(R"(["R","e"])"), typed(R"(["e","r"])"), typed(R"(["e","r"])"),
          typed(R"(["e","e"])")},
         {},
         {{"e", "e\u2194r 4 swaps"}, {"r", "e\u2194r 4 swaps"}}},
        {{swap(1), swap(2), swap(3)}, {{"h", {{ErrorType::transposition, 2}}}, {"x", {{ErrorType::transposition, 9}}}}, {}},
        {{swap(1), swap(2), swap(3)}, {{"t", {{ErrorType::transposition, 3}}}}, {{"h", "h\u2194t 3 swaps"}, {"t", "h\u2194t 3 swaps"}}},
        {{typed(R"(["sh","t"])"), typed(R"(["sh","t"])"), typed(R"(["sh","t"])")}, {}, {}},  // pair of three characters
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        KeyReasons result;
        addTranspositionReasons(cases[i].events, cases[i].counts, result);
        std::map<std::string, std::string> got;
        for (const auto& [key, reasons] : result) {
            ASSERT_EQ(reasons.size(), 1u) << i;
            got[key] = reasons[0].displayData;
            EXPECT_TRUE(reasons[0].isDrillable);
        }
        EXPECT_EQ(got, cases[i].expected) << "case " << i;
    }

    std::vector<KeyedWord> many;
    for (int i = 0; i < 12; ++i) many.push_back(swap(i));
    KeyReasons capped;
    addTranspositionReasons(many, {}, capped);
    EXPECT_DOUBLE_EQ(capped["h"].at(0).severity, 1.0);
}

// A session from `start` lasting `length` ms: ten words of "e" at its start and twelve at its end, of which
// `lateErrors` were mistyped.
std::vector<KeyedWord> fatigueSession(std::int64_t start, std::int64_t length, int lateErrors) {
    std::vector<KeyedWord> events;
    for (int i = 0; i < 10; ++i) events.push_back(wordEvent(start + i, R"(["e"])"));
    for (std::int64_t t = start + 900'000; t < start + length - 900'000; t += 900'000)
        events.push_back(wordEvent(t, R"(["x"])"));  // keeps the gaps below 30 minutes
    for (int i = 0; i < 12; ++i)
        events.push_back(wordEvent(start + length - 11 + i, R"(["e"])", i < lateErrors ? R"(["e"])" : "[]"));
    return events;
}

TEST(KeyDiagnosisEngineTest, FatigueKeepsTheWorstSessionPerKey) {
    struct Case {
        std::int64_t length;
        std::vector<int> lateErrors;  // one session each, 2 hours apart
        std::optional<std::string> expected;
    } cases[] = {
        {1'800'000, {1}, "-8% after 20min"},      // a drop of 8.33
        {1'799'999, {5}, std::nullopt},          // too short
        {3'000'000, {2, 1}, "-16% after 20min"},  // the worse session stays
        {3'000'000, {1, 2}, "-16% after 20min"},
    };
    for (const auto& c : cases) {
        std::vector<KeyedWord> events;
        std::int64_t start = 0;
        for (int errors : c.lateErrors) {
            auto session = fatigueSession(start, c.length, errors);
            events.insert(events.end(), session.begin(), session.end());
            start += c.length + 7'200'000;
        }
        KeyReasons result;
        addFatigueReasons(events, result);
        if (!c.expected) {
            EXPECT_TRUE(result["e"].empty()) << c.length;
            continue;
        }
        ASSERT_EQ(result["e"].size(), 1u) << *c.expected;
        EXPECT_EQ(result["e"][0].displayData, *c.expected);
        EXPECT_FALSE(result["e"][0].isDrillable);
    }
    KeyReasons severe;
    addFatigueReasons(fatigueSession(0, 1'800'000, 2), severe);
    EXPECT_DOUBLE_EQ(severe["e"].at(0).severity, 1.0);
}

TEST(KeyDiagnosisEngineTest, FatigueGapOfExactlyThirtyMinutesKeepsOneSession) {
    std::vector<KeyedWord> events;
    for (int i = 0; i < 10; ++i) events.push_back(wordEvent(i, R"(["e"])"));
    for (int i = 0; i < 10; ++i) events.push_back(wordEvent(1'800'009 + i, R"(["e"])", i < 2 ? R"(["e"])" : "[]"));
    KeyReasons joined;
    addFatigueReasons(events, joined);
    EXPECT_EQ(joined["e"].size(), 1u);

    for (auto& event : events)
        if (event.timestamp >= 1'800'009) event.timestamp += 1;  // one millisecond more splits it
    KeyReasons split;
    addFatigueReasons(events, split);
    EXPECT_TRUE(split["e"].empty());
}

TEST(KeyDiagnosisEngineTest, ContextComparesApplicationsWithEnoughUse) {
    auto typedIn = [](std::string app, int count, int errors) {
        std::vector<KeyedWord> events;
        for (int i = 0; i < count; ++i) events.push_back(wordEvent(i, R"(["k"])", i < errors ? R"(["k"])" : "[]", {}, app));
        return events;
    };
    auto join = [](std::vector<std::vector<KeyedWord>> parts) {
        std::vector<KeyedWord> all;
        for (auto& part : parts) all.insert(all.end(), part.begin(), part.end());
        return all;
    };
    struct Case {
        std::vector<KeyedWord> events;
        std::optional<std::string> expected;
    } cases[] = {
        {join({typedIn("org.example.Mail", 100, 3), typedIn("org.example.Terminal", 20, 3)}), "97% Mail, 85% Terminal"},
        {join({typedIn("org.example.Mail", 100, 3), typedIn("org.example.Terminal", 19, 3)}), std::nullopt},
        {join({typedIn("org.example.Mail", 100, 0), typedIn("org.example.Terminal", 25, 2)}), std::nullopt},  // gap 8.0
        {join({typedIn("org.example.Mail", 100, 0), typedIn("", 25, 25)}), std::nullopt},
        {typedIn("org.example.Mail", 100, 50), std::nullopt},
    };
    for (const auto& c : cases) {
        KeyReasons result;
        addContextSpecificReasons(c.events, lastPart, result);
        if (!c.expected) {
            EXPECT_TRUE(result["k"].empty());
            continue;
        }
        ASSERT_EQ(result["k"].size(), 1u);
        EXPECT_EQ(result["k"][0].displayData, *c.expected);
        EXPECT_DOUBLE_EQ(result["k"][0].severity, 12.0 / 20);
    }
}

TEST(KeyDiagnosisEngineTest, MergeKeepsLettersAndTheThreeMostSevereReasons) {
    Inputs inputs;
    inputs.keyStats = {keyStat("t", 100, 60), keyStat("T", 100, 90), keyStat("5", 100, 10), keyStat(";", 100, 10)};
    inputs.transitions = {transition("h", "t", 50, 0.2), transition("e", "t", 50, 0.45)};
    inputs.fingerStats = {fingerStat(3, "Left Index", 100, 80)};
    auto fingerKeys = [](FingerID) { return std::vector<std::string>{"t", "5"}; };
    auto result = mergeReasons(inputs, fingerKeys, lastPart);
    ASSERT_EQ(result.size(), 1u);
    const auto& reasons = result.at("t");
    ASSERT_EQ(reasons.size(), 3u);
    // Severities: lowAccuracy .368 and .053, badTransition .4 and .9, fingerWeakness .75.
    EXPECT_EQ(reasons[0].type, KeyReasonType::badTransition);
    EXPECT_EQ(reasons[0].displayData, "e\u2192t 45% err");
    EXPECT_EQ(reasons[1].type, KeyReasonType::fingerWeakness);
    EXPECT_EQ(reasons[2].displayData, "h\u2192t 20% err");
}

TEST(KeyDiagnosisEngineTest, MergeSortsWordEventsOldestFirst) {
    // Newest first, as they are loaded: the sessions only form once sorted.
    auto events = fatigueSession(0, 1'800'000, 1);
    std::reverse(events.begin(), events.end());
    Inputs inputs;
    inputs.words = events;
    auto result = mergeReasons(inputs, noKeys, lastPart);
    ASSERT_TRUE(result.contains("e"));
    EXPECT_EQ(result["e"][0].type, KeyReasonType::fatigue);
}

}  // namespace
}  // namespace tarnwick

namespace tarnwick {
namespace {

using namespace KeyDiagnosisEngine;

// The load turns the newest-first words around in place: the order a stable
// sort by time gives, ties included.
TEST(KeyDiagnosisEngineTest, NewestFirstWordsComeOldestFirstAsAStableSortGives) {
    for (const std::vector<std::int64_t>& times :
         {std::vector<std::int64_t>{}, {5}, {5, 5, 5}, {9, 7, 7, 3, 3, 3, 1}, {4, 4, 2, 1, 1}}) {
        std::vector<KeyedWord> words;
        for (std::size_t i = 0; i < times.size(); ++i) {
            KeyedWord word;
            word.timestamp = times[i];
            word.appBundleId = std::to_string(i);
            words.push_back(word);
        }
        auto expected = words;
        std::stable_sort(expected.begin(), expected.end(),
                         [](const KeyedWord& a, const KeyedWord& b) { return a.timestamp < b.timestamp; });
        putOldestFirst(words);
        std::vector<std::optional<std::string>> got, want;
        for (const auto& w : words) got.push_back(w.appBundleId);
        for (const auto& w : expected) want.push_back(w.appBundleId);
        EXPECT_EQ(got, want) << times.size() << " words";
    }
}

class ErrorTypeCountsTest : public ::testing::Test {
protected:
    void SetUp() override { database.migrateAll(); }
    Connection& db() { return database.db(); }
    void keyRow(std::int64_t keycode, const std::string& key, std::int64_t flags, std::int64_t transpositions,
                std::int64_t substitutions = 0) {
        db().run("INSERT INTO key_stats_v2 (keycode, input_source_id, key_char, modifier_flags, total_presses, "
                 "correct_presses, transposition_count, substitution_count) VALUES (?, 'src', ?, ?, 10, 5, ?, ?)",
                 keycode, key, flags, transpositions, substitutions);
    }
    void word(std::int64_t timestamp, const std::string& types, const std::string& errors,
              const std::string& source = "pipeline_v1", const std::string& inputSource = "src") {
        db().run("INSERT INTO word_events (timestamp, input_source_id, first_attempt, final_word, error_types, "
                 "error_keys, intended_keys, event_source, classification_source, attempt_id) "
                 "VALUES (?, ?, 'x', 'x', ?, ?, '[\"t\",\"h\"]', 'passive', ?, lower(hex(randomblob(16))))",
                 timestamp, inputSource, types, errors, source);
    }
    // The counts as a diagnosis loads them, its reads and writes counted; one
    // page a read unless told.
    ErrorTypeCounts loadPaged(const std::string& inputSource = "src", std::size_t pagesPerCall = 1,
                              const CountsSuffice& suffice = {}) {
        return loadErrorTypeCountsInPages(
            inputSource,
            [&](const std::function<void(Connection&)>& read) {
                ++reads;
                read(db());
            },
            [&](const std::function<void(Connection&)>& write) {
                ++writes;
                write(db());
            },
            pagesPerCall, {}, suffice);
    }
    int reads = 0;
    int writes = 0;
    void appliedAt(std::int64_t ms) {
        db().run("UPDATE schema_migration_timestamps SET applied_at_ms = ? WHERE identifier = "
                 "'v57_key_stat_per_error_type'",
                 ms);
    }
    test::MigratedDatabase database;
};

TEST_F(ErrorTypeCountsTest, StoredCountersPlusWordsFromBeforeTheyExisted) {
    keyRow(17, "t", 0, 2, 1);
    keyRow(17, "t", 1, 1);  // a Shift row of the same key is summed with it
    keyRow(4, "h", 0, 0);   // no counts: no key
    appliedAt(1'000);
    word(999, R"(["transposition"])", R"(["h","t"])");
    word(999, R"(["transposition","abandonment","unknown"])", R"(["T","T"])");  // one pair of equal keys
    word(500, R"(["omission","substitution"])", "[]");  // kinds fall on the intended keys
    word(998, R"(["bogus"])", R"(["q"])");
    word(998, "not json", R"(["q"])");
    word(997, R"(["substitution"])", R"(["q"])", "legacy_detect");
    word(1'000, R"(["transposition"])", R"(["h","t"])");  // counted by key_stats_v2 already

    auto counts = loadErrorTypeCounts("src", db());
    ErrorTypeCounts expected{
        {"t", {{ErrorType::transposition, 3 + 1 + 1}, {ErrorType::substitution, 1}, {ErrorType::omission, 1}}},
        {"h", {{ErrorType::transposition, 1}, {ErrorType::substitution, 1}}},
    };
    EXPECT_EQ(counts, expected);
    EXPECT_EQ(loadPaged(), expected);  // computed and stored
    reads = 0;
    EXPECT_EQ(loadPaged(), expected);  // from the stored page
    EXPECT_EQ(reads, 1);
}

// After each change to the old words, the stored path gives what the whole
// computation gives, computing again only the pages the change touched.
TEST_F(ErrorTypeCountsTest, StoredPagesFollowEveryChangeToTheOldWords) {
    constexpr std::int64_t kPage = key_error_type_pages::kPageMs;
    keyRow(17, "t", 0, 2, 1);
    appliedAt(3 * kPage + 500);  // pages 0 to 3, the last one cut short
    word(10, R"(["transposition"])", R"(["h","t"])");
    word(kPage + 5, R"(["substitution","omission"])", R"(["q","w"])");
    word(kPage + 6, R"(["substitution"])", R"(["e"])");
    word(2 * kPage + 7, R"(["insertion"])", "[]");
    word(3 * kPage + 400, R"(["doubledKey"])", R"(["r"])");
    word(3 * kPage + 600, R"(["doubledKey"])", R"(["z"])");  // after the cutoff: counted by the counters
    word(kPage + 8, R"(["substitution"])", R"(["y"])", "pipeline_v1", "other");
    const auto expectParity = [&](int pagesComputed, const char* step) {
        reads = 0;
        EXPECT_EQ(loadPaged(), loadErrorTypeCounts("src", db())) << step;
        EXPECT_EQ(reads - 1, pagesComputed) << step;
        reads = 0;
        EXPECT_EQ(loadPaged(), loadErrorTypeCounts("src", db())) << step;
        EXPECT_EQ(reads, 1) << step << ": stored";
    };
    expectParity(4, "first");
    EXPECT_EQ(loadPaged("other"), loadErrorTypeCounts("other", db()));

    const std::vector<std::tuple<const char*, std::string, int>> changes{
        {"reclassified", "UPDATE word_events SET error_types = '[\"transposition\"]', error_keys = '[\"w\",\"q\"]' "
                         "WHERE timestamp = " + std::to_string(kPage + 5), 1},
        {"rewritten as it was",  "UPDATE word_events SET error_types = error_types, was_misspelled = 1", 0},
        {"deleted", "DELETE FROM word_events WHERE timestamp = " + std::to_string(kPage + 6), 1},
        {"old word added", "INSERT INTO word_events (timestamp, input_source_id, first_attempt, final_word, "
                           "error_types, error_keys, intended_keys, event_source, classification_source, attempt_id) "
                           "VALUES (" + std::to_string(2 * kPage + 9) + ", 'src', 'x', 'x', '[\"omission\"]', '[]', "
                           "'[\"k\"]', 'passive', 'pipeline_v1', 'a1')", 1},
        {"new word added", "INSERT INTO word_events (timestamp, input_source_id, first_attempt, final_word, "
                           "error_types, error_keys, intended_keys, event_source, classification_source, attempt_id) "
                           "VALUES (" + std::to_string(3 * kPage + 700) + ", 'src', 'x', 'x', '[\"omission\"]', "
                           "'[]', '[\"k\"]', 'passive', 'pipeline_v1', 'a2')", 0},
        {"source changed", "UPDATE word_events SET input_source_id = 'src' WHERE input_source_id = 'other'", 1},
        {"moved to another page", "UPDATE word_events SET timestamp = 5 WHERE timestamp = " +
                                      std::to_string(2 * kPage + 7), 2},
        {"source of the classification", "UPDATE word_events SET classification_source = 'legacy_detect' "
                                         "WHERE timestamp = 10", 1},
        {"no longer passive", "UPDATE word_events SET event_source = 'pipeline_v1_legacy' WHERE timestamp = " +
                                 std::to_string(3 * kPage + 400), 1},
        {"moved before 1970", "UPDATE word_events SET timestamp = -3 WHERE timestamp = 5", 1},
    };
    for (const auto& [step, sql, pages] : changes) {
        db().execute(sql);
        expectParity(pages, step);
    }
    EXPECT_EQ(loadPaged("other"), loadErrorTypeCounts("other", db()));

    // Another cutoff computes every page again, the last one now whole.
    appliedAt(4 * kPage + 1);
    expectParity(5, "cutoff moved");
    db().execute("DELETE FROM word_events");
    expectParity(0, "all deleted");
}

// Pages are read and stored a few at a time: each group in one read and one
// write, whatever the group's size, with the figures of one page a read.
TEST_F(ErrorTypeCountsTest, PagesAreReadAndStoredAFewAtATime) {
    constexpr std::int64_t kPage = key_error_type_pages::kPageMs;
    appliedAt(5 * kPage);  // pages 0 to 4
    for (std::int64_t page = 0; page < 5; ++page) word(page * kPage + 3, R"(["omission"])", R"(["x"])");
    word(2 * kPage + 9, R"(["transposition"])", R"(["h","t"])");
    const auto whole = loadErrorTypeCounts("src", db());
    struct Case {
        std::size_t pagesPerCall;
        int groups;
    };
    for (const auto [pagesPerCall, groups] : {Case{2, 3}, Case{5, 1}, Case{13, 1}}) {
        db().execute("DELETE FROM key_error_type_pages; DELETE FROM key_error_type_page_totals");
        reads = writes = 0;
        EXPECT_EQ(loadPaged("src", pagesPerCall), whole) << pagesPerCall;
        EXPECT_EQ(reads, 1 + groups) << pagesPerCall;
        EXPECT_EQ(writes, 1 + groups) << pagesPerCall;  // the pages' rows, then each group's totals
        EXPECT_EQ(db().fetchOne<std::int64_t>("SELECT COUNT(*) FROM key_error_type_pages WHERE stored = 1"), 5);
        reads = 0;
        EXPECT_EQ(loadPaged("src", pagesPerCall), whole) << pagesPerCall << ": stored";
        EXPECT_EQ(reads, 1) << pagesPerCall;
    }
}

// Read together (side by side, in any order), the pages count and store as
// they do one read at a time.
TEST_F(ErrorTypeCountsTest, PagesReadTogetherCountAsPagesReadInTurn) {
    constexpr std::int64_t kPage = key_error_type_pages::kPageMs;
    appliedAt(6 * kPage);
    for (std::int64_t page = 0; page < 6; ++page) word(page * kPage + 3, R"(["omission"])", R"(["x"])");
    word(4 * kPage + 9, R"(["transposition"])", R"(["h","t"])");
    const auto whole = loadErrorTypeCounts("src", db());
    std::size_t together = 0;
    const auto counts = loadErrorTypeCountsInPages(
        "src", [&](const std::function<void(Connection&)>& read) { read(db()); },
        [&](const std::function<void(Connection&)>& write) { write(db()); }, 2,
        [&](const std::vector<std::function<void(Connection&)>>& reads) {
            together = reads.size();
            for (auto it = reads.rbegin(); it != reads.rend(); ++it) (*it)(db());  // the last first
        });
    EXPECT_EQ(together, 3u);
    EXPECT_EQ(counts, whole);
    EXPECT_EQ(db().fetchOne<std::int64_t>("SELECT COUNT(*) FROM key_error_type_pages WHERE stored = 1"), 6);
}

// A waiting screen reads no page when the counters and the stored pages
// already decide the reasons: the result is what all the pages would give.
TEST_F(ErrorTypeCountsTest, PagesThatCannotChangeTheReasonsAreLeftUnread) {
    constexpr std::int64_t kPage = key_error_type_pages::kPageMs;
    keyRow(17, "t", 0, 3);
    appliedAt(3 * kPage);  // pages 0 to 2, none stored
    for (std::int64_t page = 0; page < 3; ++page) word(page * kPage + 3, R"(["transposition"])", R"(["h","t"])");
    const auto counters = fetchAggregatedErrorTypeCounts(db(), "src");
    for (const bool enough : {true, false}) {
        db().execute("DELETE FROM key_error_type_pages; DELETE FROM key_error_type_page_totals");
        reads = 0;
        std::optional<ErrorTypeCounts> asked;
        const auto counts = loadPaged("src", 1, [&](const ErrorTypeCounts& some) {
            asked = some;
            return enough;
        });
        EXPECT_EQ(asked, counters) << enough;
        EXPECT_EQ(counts, enough ? counters : loadErrorTypeCounts("src", db())) << enough;
        EXPECT_EQ(reads, enough ? 1 : 4) << enough;
    }

    // Whether some of the counts decide: every pair swapped three times or
    // more has a key the classifier saw swapped three times.
    auto swap = [](std::int64_t t) { return wordEvent(t, R"(["o","t","t","h","e"])", R"(["h","t"])", "[2,3]"); };
    const std::vector<KeyedWord> twice{swap(1), swap(2)}, thrice{swap(1), swap(2), swap(3)};
    struct Case {
        const std::vector<KeyedWord>* words;
        ErrorTypeCounts counts;
        bool decided;
    } cases[] = {
        {&twice, {}, true},  // no pair to decide
        {&thrice, {}, false},  // none yet: all of them may still be none
        {&thrice, {{"h", {{ErrorType::transposition, 2}}}}, false},
        {&thrice, {{"t", {{ErrorType::transposition, 3}}}}, true},
        {&thrice, {{"x", {{ErrorType::transposition, 9}}}}, false},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(transpositionsDecidedBy(*cases[i].words, cases[i].counts), cases[i].decided) << "case " << i;
}

// A change to a page's words between its read and its store voids the store:
// the figures of the run are the read's, the next run reads the page again.
TEST_F(ErrorTypeCountsTest, APageChangedWhileReadIsNotStored) {
    appliedAt(1'000);
    word(10, R"(["transposition"])", R"(["h","t"])");
    int writes = 0;
    const auto counts = loadErrorTypeCountsInPages(
        "src", [&](const std::function<void(Connection&)>& read) { read(db()); },
        [&](const std::function<void(Connection&)>& write) {
            if (writes++ == 1) word(20, R"(["omission"])", "[]");  // the store, after the page's read
            write(db());
        });
    EXPECT_EQ(counts, (ErrorTypeCounts{{"h", {{ErrorType::transposition, 1}}}, {"t", {{ErrorType::transposition, 1}}}}));
    EXPECT_EQ(db().fetchOne<std::int64_t>("SELECT stored FROM key_error_type_pages"), 0);
    EXPECT_EQ(loadPaged(), loadErrorTypeCounts("src", db()));
    EXPECT_EQ(db().fetchOne<std::int64_t>("SELECT stored FROM key_error_type_pages"), 1);

    // A failing store loses nothing but the stored copy.
    db().execute("DELETE FROM key_error_type_pages");
    const auto unstored = loadErrorTypeCountsInPages(
        "src", [&](const std::function<void(Connection&)>& read) { read(db()); },
        [](const std::function<void(Connection&)>&) { throw std::runtime_error("disk full"); });
    EXPECT_EQ(unstored, loadErrorTypeCounts("src", db()));
    EXPECT_EQ(db().fetchOne<std::int64_t>("SELECT COUNT(*) FROM key_error_type_pages"), 0);
}

TEST_F(ErrorTypeCountsTest, WithoutTheMigrationRecordOnlyStoredCountersCount) {
    keyRow(17, "t", 0, 4);
    word(10, R"(["transposition"])", R"(["h","t"])");
    db().run("DELETE FROM schema_migration_timestamps");
    EXPECT_EQ(loadErrorTypeCounts("src", db()), (ErrorTypeCounts{{"t", {{ErrorType::transposition, 4}}}}));
    db().execute("DROP TABLE schema_migration_timestamps");
    EXPECT_EQ(errorTypeCountCutoff(db()), std::numeric_limits<std::int64_t>::max());
}

TEST(KeyDiagnosisCacheTest, KeepsOneSourceAndNeverAFailure) {
    std::vector<std::string> computed;
    bool fail = false;
    KeyDiagnosisCache cache([&](const std::string& source) -> std::optional<KeyReasons> {
        computed.push_back(source);
        if (fail) return std::nullopt;
        return KeyReasons{{"a", {KeyReason{KeyReasonType::fatigue, 0.5, source, false}}}};
    });
    EXPECT_EQ(cache.reasons("us").at("a")[0].displayData, "us");
    EXPECT_EQ(cache.reasons("us").at("a")[0].displayData, "us");
    EXPECT_EQ(cache.reasons("de").at("a")[0].displayData, "de");
    EXPECT_EQ(cache.reasons("us").at("a")[0].displayData, "us");
    EXPECT_EQ(computed, (std::vector<std::string>{"us", "de", "us"}));

    fail = true;
    EXPECT_TRUE(cache.reasons("fr").empty());
    EXPECT_TRUE(cache.reasons("fr").empty());
    EXPECT_EQ(computed.size(), 5u);  // the failure was not kept
    EXPECT_EQ(cache.reasons("us").at("a")[0].displayData, "us");
}

}  // namespace
}  // namespace tarnwick

namespace tarnwick {
namespace {

TEST(KeyDiagnosisEngineTest, WeakFingerKeysFollowTheInputSourcesLayout) {
    KeyDiagnosisEngine::Inputs inputs;
    inputs.fingerStats = {fingerStat(static_cast<std::int64_t>(FingerID::leftIndex), "Left Index", 100, 80)};
    auto reasonKeys = [&](const std::string& source) {
        std::set<std::string> keys;
        for (const auto& [key, reasons] : KeyDiagnosisEngine::mergeReasons(
                 inputs, KeyDiagnosisEngine::fingerKeysFor(source), lastPart))
            keys.insert(key);
        return keys;
    };
    const auto qwerty = reasonKeys("com.apple.keylayout.US");
    const auto dvorak = reasonKeys("com.apple.keylayout.Dvorak");
    EXPECT_TRUE(qwerty.contains("f") && qwerty.contains("g"));
    EXPECT_TRUE(dvorak.contains("u") && dvorak.contains("i"));  // Dvorak's left index home keys
    EXPECT_FALSE(dvorak.contains("f"));
    EXPECT_EQ(reasonKeys("xkb:unknown-layout"), qwerty);
}

}  // namespace
}  // namespace tarnwick

namespace tarnwick {
namespace {

// A diagnosis says where the month's words it read begin, so that what it
// read can be told unchanged later: the oldest word of the span, or the
// span's start when it read none.
TEST(KeyDiagnosisEngineTest, ADiagnosisSaysWhereTheWordsItReadBegin) {
    test::TempHome home;
    test::ManagerFixture fixture;
    auto deps = fixture.dependencies();
    AppMigrations::install(deps, test::smallWordSet());
    auto db = DatabaseManager::create(deps);
    db->openDatabase(true);
    const std::string source = "com.apple.keylayout.US";
    constexpr std::int64_t kDay = 86'400'000;
    const std::int64_t now = 400 * kDay;
    const auto diagnose = [&] {
        return KeyDiagnosisEngine::tryDiagnoseForKeeping(source, *db, KeyDiagnosisEngine::fingerKeysFor(source),
                                                         lastPart, now);
    };
    const auto none = diagnose();
    ASSERT_TRUE(none);
    EXPECT_FALSE(none->anyWordRead);
    EXPECT_EQ(none->wordsFromMs, now - KeyDiagnosisEngine::kRecentWordsSpanMs);
    db->requireWriter()->write([&](Connection& c) {
        for (const std::int64_t daysAgo : {40, 10, 1}) {
            c.run("INSERT INTO word_events (timestamp, input_source_id, first_attempt, final_word, intended_keys, "
                  "event_source, attempt_id) VALUES (?, ?, 'th', 'th', '[\"t\",\"h\"]', 'passive', ?)",
                  now - daysAgo * kDay, source, "w" + std::to_string(daysAgo));
        }
    });
    const auto some = diagnose();
    ASSERT_TRUE(some);
    EXPECT_TRUE(some->anyWordRead);
    EXPECT_EQ(some->wordsFromMs, now - 10 * kDay);
    db->shutdown();
}

// A diagnosis a screen waits for reads the history's missing pages side by
// side and never waits for a writer another holds (the one-time fills hold
// it for seconds): it stores nothing then, and a later diagnosis, which may
// wait, stores the pages.
TEST(KeyDiagnosisEngineTest, AWaitedDiagnosisDoesNotWaitForTheWriter) {
    test::TempHome home;
    test::ManagerFixture fixture;
    auto deps = fixture.dependencies();
    AppMigrations::install(deps, test::smallWordSet());
    auto db = DatabaseManager::create(deps);
    db->openDatabase(true);
    constexpr std::int64_t kPage = key_error_type_pages::kPageMs;
    const std::string source = "com.apple.keylayout.US";
    db->requireWriter()->write([&](Connection& c) {
        c.run("UPDATE schema_migration_timestamps SET applied_at_ms = ? WHERE identifier = "
              "'v57_key_stat_per_error_type'",
              9 * kPage);
        for (std::int64_t page = 0; page < 9; ++page) {
            c.run("INSERT INTO word_events (timestamp, input_source_id, first_attempt, final_word, error_types, "
                  "error_keys, intended_keys, event_source, classification_source, attempt_id) VALUES (?, ?, 'x', "
                  "'x', '[\"omission\"]', '[\"x\"]', '[\"t\",\"h\"]', 'passive', 'pipeline_v1', ?)",
                  page * kPage + 5, source, "old-" + std::to_string(page));
        }
    });
    const auto storedPages = [&] {
        return db->requireReader()->read([](Connection& c) {
            return c.fetchOne<std::int64_t>("SELECT COUNT(*) FROM key_error_type_pages WHERE stored = 1").value_or(0);
        });
    };
    const auto diagnose = [&](DatabaseQueryIntent intent) {
        return KeyDiagnosisEngine::tryDiagnose(source, *db, KeyDiagnosisEngine::fingerKeysFor(source), lastPart,
                                               [intent] { return intent; });
    };

    std::promise<void> release;
    std::promise<void> holding;
    auto holder = std::async(std::launch::async, [&] {
        db->requireWriter()->write([&](Connection&) {
            holding.set_value();
            release.get_future().wait();
        });
    });
    holding.get_future().wait();
    auto waited = std::async(std::launch::async, [&] { return diagnose(DatabaseQueryIntent::foreground); });
    // A guard against a hang, not a measure: the diagnosis must end while the writer is held.
    ASSERT_EQ(waited.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_TRUE(waited.get().has_value());
    release.set_value();
    holder.get();
    EXPECT_EQ(storedPages(), 0);

    EXPECT_TRUE(diagnose(DatabaseQueryIntent::batch).has_value());
    EXPECT_EQ(storedPages(), 9);
    db->shutdown();
}

TEST(KeyDiagnosisEngineTest, DiagnosesFromTheDatabaseAndFailsEmptyWhenItIsClosed) {
    test::TempHome home;
    test::ManagerFixture fixture;
    auto deps = fixture.dependencies();
    AppMigrations::install(deps, test::smallWordSet());
    auto db = DatabaseManager::create(deps);
    db->openDatabase(true);
    db->requireWriter()->write([](Connection& c) {
        c.run("INSERT INTO key_stats_v2 (keycode, input_source_id, key_char, modifier_flags, total_presses, "
              "correct_presses) VALUES (20, 'com.apple.keylayout.US', 't', 0, 100, 42)");
        // Five days of 'h', worse on the two fast ones; another source's rows and
        // a day without bursts do not count.
        const std::vector<std::tuple<const char*, double, int>> days{
            {"2026-03-01", 40, 10}, {"2026-03-02", 45, 10}, {"2026-03-03", 50, 10}, {"2026-03-04", 70, 7},
            {"2026-03-05", 80, 7}};
        for (const auto& [date, wpm, correct] : days) {
            c.run("INSERT INTO key_stats_daily (date, keycode, input_source_id, key_char, total_presses, "
                  "correct_presses) VALUES (?, 4, 'com.apple.keylayout.US', 'h', 10, ?)",
                  date, correct);
            c.run("INSERT INTO typing_bursts (date, start_ts, end_ts, char_count, wpm, input_source_id) "
                  "VALUES (?, 0, 1, 50, ?, 'com.apple.keylayout.US')",
                  date, wpm);
            c.run("INSERT INTO key_stats_daily (date, keycode, input_source_id, key_char, total_presses, "
                  "correct_presses) VALUES (?, 4, 'other', 'h', 10, 10)",
                  date);
        }
        c.run("INSERT INTO key_stats_daily (date, keycode, input_source_id, key_char, total_presses, "
              "correct_presses) VALUES ('2026-03-06', 4, 'com.apple.keylayout.US', 'h', 10, 0)");
    });
    auto computed = KeyDiagnosisEngine::tryDiagnose("com.apple.keylayout.US", *db,
                                                    KeyDiagnosisEngine::fingerKeysFor("com.apple.keylayout.US"), lastPart);
    ASSERT_TRUE(computed.has_value());
    ASSERT_EQ(computed->size(), 2u);
    EXPECT_EQ(computed->at("t").at(0).displayData, "42%");
    ASSERT_EQ(computed->at("h").size(), 1u);
    EXPECT_EQ(computed->at("h").at(0).type, KeyReasonType::speedSensitive);
    EXPECT_EQ(computed->at("h").at(0).displayData, "70% at speed");

    // The days' speeds are kept: the next diagnosis reads them from the record, here made all alike.
    db->requireWriter()->write([](Connection& c) {
        c.execute("UPDATE settings SET value = json_set(value, '$.days[0][1]', 50, '$.days[1][1]', 50,"
                  " '$.days[2][1]', 50, '$.days[3][1]', 50, '$.days[4][1]', 50)"
                  " WHERE key = 'daily_weighted_wpm_kept_v1_com.apple.keylayout.US'");
    });
    const auto kept = KeyDiagnosisEngine::tryDiagnose("com.apple.keylayout.US", *db,
                                                      KeyDiagnosisEngine::fingerKeysFor("com.apple.keylayout.US"),
                                                      lastPart);
    ASSERT_TRUE(kept.has_value());
    EXPECT_FALSE(kept->contains("h")) << "no day faster than another";

    db->shutdown();
    EXPECT_EQ(KeyDiagnosisEngine::tryDiagnose("com.apple.keylayout.US", *db, noKeys, lastPart), std::nullopt);
}

}  // namespace
}  // namespace tarnwick
