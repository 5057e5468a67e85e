#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "models/migrations/DrillWritebackRecompute.hpp"
#include "shared/UnicodeText.hpp"
#include "tests/support/MigrationTestSupport.hpp"

using namespace tarnwick;
using namespace tarnwick::app_migrations;
using namespace tarnwick::test;

namespace {

M35DrillEvent drillEvent(const std::string& word, std::optional<std::int64_t> durationMs = std::nullopt,
                         std::set<std::int64_t> errorPositions = {}) {
    M35DrillEvent event;
    event.inputSourceId = "US";
    event.word = text::lowercased(word);
    event.characters = text::characters(event.word);
    event.durationMs = durationMs;
    event.errorPositions = std::move(errorPositions);
    event.day = "2024-03-04";
    return event;
}

TEST(DrillWritebackTest, CanonicalKeyCharacterFoldsOnlyLettersOutsideTheKeyMap) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"é", "e"}, {"e\u0301", "e"}, {"A", "a"}, {"a", "a"}, {"ß", "ß"}, {"ж", "ж"},
        {"'", "'"}, {"1", "1"},       {"ab", "ab"}, {"", ""},
    };
    for (const auto& [input, expected] : cases) EXPECT_EQ(canonicalKeyCharacter(input), expected) << input;
}

TEST(DrillWritebackTest, TransitionsCountErrorsAroundAPositionAndFlightAboveFiftyMs) {
    M35Contributions contributions;
    accumulateM35Transitions(drillEvent("abcde", 200, {2}), contributions);
    ASSERT_EQ(contributions.transitions.size(), 4u);
    const auto errorsOf = [&](const char* from, const char* to) {
        return contributions.transitions.at({from, to, "US"}).errorCount;
    };
    EXPECT_EQ(errorsOf("a", "b"), 0);
    EXPECT_EQ(errorsOf("b", "c"), 1);
    EXPECT_EQ(errorsOf("c", "d"), 1);
    EXPECT_EQ(errorsOf("d", "e"), 0);
    // 200 ms over four transitions is 50 ms each: counted, but no flight.
    EXPECT_EQ(contributions.transitions.at({"a", "b", "US"}).flightCount, 0);
    EXPECT_EQ(contributions.dailyTransitions.at({"2024-03-04", "a", "b", "US"}).totalCount, 1);

    M35Contributions timed;
    accumulateM35Transitions(drillEvent("ab", 120), timed);
    const auto& ab = timed.transitions.at({"a", "b", "US"});
    EXPECT_EQ(ab.flightCount, 1);
    EXPECT_DOUBLE_EQ(ab.sumFlightMs, 120.0);
    EXPECT_DOUBLE_EQ(ab.sumSquaredFlightMs, 14400.0);
}

TEST(DrillWritebackTest, TrigramsKeepOnlyLowerCaseAsciiLettersAndApostrophes) {
    M35Contributions contributions;
    accumulateM35Trigrams(drillEvent("it's"), contributions);
    accumulateM35Trigrams(drillEvent("naïve"), contributions);
    accumulateM35Trigrams(drillEvent("abcde", std::nullopt, {2}), contributions);
    std::vector<std::string> trigrams;
    for (const auto& [key, aggregate] : contributions.trigrams) trigrams.push_back(key.trigram + "=" + std::to_string(aggregate.errorCount));
    EXPECT_EQ(trigrams, (std::vector<std::string>{"abc=1", "bcd=1", "cde=1", "it'=0", "t's=0"}));
}

TEST(DrillWritebackTest, KeyPressesFoldDiacriticsAndClipFlight) {
    M35Contributions contributions;
    accumulateM35KeyStats(drillEvent("café"), contributions);
    accumulateM35KeyStats(drillEvent("don't"), contributions);
    std::vector<std::string> keys;
    for (const auto& [key, aggregate] : contributions.keyStats) keys.push_back(std::to_string(key.keycode) + key.keyChar);
    EXPECT_EQ(keys, (std::vector<std::string>{"0a", "2d", "3f", "8c", "14e", "17t", "31o", "45n"}));

    M35Contributions slow;
    accumulateM35KeyStats(drillEvent("abcdefghij", 6000), slow);
    const auto& a = slow.keyStats.at({0, "US", "a", 0});
    EXPECT_DOUBLE_EQ(a.durationWeightedTotal, 600.0);
    EXPECT_DOUBLE_EQ(a.sumFlightMs, 500.0);
    EXPECT_DOUBLE_EQ(a.sumSquaredFlightMs, 250000.0);

    M35Contributions fast;
    M35DrillEvent misspelled = drillEvent("abcdefghij", 400);
    misspelled.wasMisspelled = true;
    accumulateM35KeyStats(misspelled, fast);
    const auto& fastA = fast.keyStats.at({0, "US", "a", 0});
    EXPECT_DOUBLE_EQ(fastA.durationWeightedTotal, 40.0);
    EXPECT_EQ(fastA.flightCount, 0);
    EXPECT_EQ(fastA.correctPresses, 0);
}

TEST(DrillWritebackTest, ErrorKindsAreAttributedToErrorKeysThenIntendedKeys) {
    struct Case {
        const char* types;
        const char* errorKeys;
        const char* intendedKeys;
        std::vector<std::string> expected;  // "kind:key"
    };
    const std::vector<Case> cases = {
        {R"(["omission","substitution"])", R"(["x"])", nullptr, {"omission:x", "substitution:x"}},
        {R"(["transposition"])", R"(["t","h"])", nullptr, {"transposition:h", "transposition:t"}},
        {R"(["transposition"])", R"(["t","t"])", nullptr, {"transposition:t"}},
        {R"(["transposition"])", R"(["t"])", R"(["h","t"])", {"transposition:t"}},
        {R"(["insertion"])", R"(["shift","É"])", nullptr, {"insertion:e"}},
        {R"(["anticipation"])", R"([])", R"(["q"])", {"anticipation:q"}},
        {R"(["other","doubledKey"])", R"(["a","b"])", nullptr, {"doubledKey:b"}},
        {R"(not json)", R"(["a"])", nullptr, {}},
    };
    for (const auto& testCase : cases) {
        M35DrillEvent event = drillEvent("word");
        event.errorTypes = testCase.types;
        if (testCase.errorKeys) event.errorKeys = testCase.errorKeys;
        if (testCase.intendedKeys) event.intendedKeys = testCase.intendedKeys;
        M35Contributions contributions;
        accumulateM35ErrorKinds(event, contributions);
        std::vector<std::string> found;
        for (const auto& [key, aggregate] : contributions.keyStats) {
            EXPECT_EQ(key.keycode, -1);
            const std::pair<const char*, std::int64_t> counts[] = {
                {"substitution", aggregate.substitutionCount}, {"transposition", aggregate.transpositionCount},
                {"omission", aggregate.omissionCount},         {"insertion", aggregate.insertionCount},
                {"anticipation", aggregate.anticipationCount}, {"doubledKey", aggregate.doubledKeyCount}};
            for (const auto& [kind, count] : counts) {
                for (std::int64_t i = 0; i < count; ++i) found.push_back(std::string(kind) + ":" + key.keyChar);
            }
        }
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, testCase.expected) << testCase.types << " " << (testCase.errorKeys ? testCase.errorKeys : "");
    }
}

TEST(DrillWritebackTest, OnlyWordsLongerThanOneAsciiCharacterAreTracked) {
    M35Contributions contributions;
    for (const char* word : {"a", "é", "\r\n", "", "ok"}) accumulateM35Words(drillEvent(word), contributions);
    EXPECT_EQ(contributions.drillWords, (std::set<std::string>{"ok", "é"}));
}

TEST(DrillWritebackTest, WordMasteryIsRebuiltFromNonDrillEvents) {
    pinLocalTimeZoneToUtc();
    MigratedDatabase database;
    database.migrateThrough("v73_classifier_versioning_coverage");
    database.db().execute(R"sql(
INSERT INTO word_events (id, timestamp, app_bundle_id, first_attempt, final_word, was_corrected, was_misspelled,
                         duration_ms) VALUES
    (1, 1709553600000, 'com.example.editor', 'Word', 'Word', 0, NULL, 400),
    (2, 1709553601000, NULL, 'WORD', 'WORD', 1, 0, NULL),
    (3, 1709553602000, 'com.example.editor', 'word', 'word', 0, 1, 600),
    (4, 1709553603000, 'com.tarnwick.drill', 'word', 'word', 0, 0, 100),
    (5, 1709553604000, 'com.example.editor', 'ÉTÉ', 'ÉTÉ', 0, 0, 300);
)sql");
    const auto recomputed = recomputeM35WordMastery(database.db(), {"word", "été"});
    const auto& word = recomputed.words.at("word");
    EXPECT_EQ(word.totalObservations, 3);
    EXPECT_EQ(word.totalCorrect, 1);
    EXPECT_EQ(word.passiveObservationCount, 2);
    EXPECT_DOUBLE_EQ(word.sumDurationMs, 1000.0);
    EXPECT_EQ(word.sumCharCount, 8);
    ASSERT_TRUE(word.emaCharFlightMs);
    EXPECT_DOUBLE_EQ(*word.emaCharFlightMs, 105.0);
    EXPECT_EQ(word.firstObservedMs, 1709553600000);
    EXPECT_EQ(word.lastObservationMs, 1709553602000);
    EXPECT_EQ(recomputed.daily.at({"2024-03-04", "word"}).totalObservations, 3);
    // SQL's LOWER does not fold É: the event is not found for été.
    EXPECT_EQ(recomputed.words.count("été"), 0u);
}

}  // namespace
