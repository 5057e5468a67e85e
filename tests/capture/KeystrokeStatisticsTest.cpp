#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "capture/KeystrokeStatistics.hpp"
#include "models/queries/QueryConventions.hpp"
#include "models/queries/SpellingQueries.hpp"
#include "models/queries/WordEventInsertQueries.hpp"
#include "models/records/WordEvent.hpp"
#include "tests/support/RecordTestSupport.hpp"
#include "vocabulary/LanguageCode.hpp"

namespace tarnwick::test {
namespace {

using Keystroke = KeystrokeStatistics::Keystroke;

constexpr std::uint16_t kBackspaceKeycode = 51;
constexpr std::uint64_t kTicksPerMs = 1'000'000;

Keystroke typed(const std::string& character, std::uint16_t keycode, std::uint64_t atMs, int modifiers = 0) {
    return {character, keycode, atMs * kTicksPerMs, false, modifiers};
}
Keystroke backspace(std::uint64_t atMs) { return {"\b", kBackspaceKeycode, atMs * kTicksPerMs, true, 0}; }

// The analysed keys as "a b! c" (! marks a key erased by the next keystroke).
std::string analysedText(const KeystrokeStatistics::Analysis& analysis) {
    std::string out;
    for (const auto& key : analysis.keystrokes) {
        if (!out.empty()) out += " ";
        out += key.keystroke.character + (key.wasError ? "!" : "");
    }
    return out;
}

TEST(KeystrokeStatisticsAnalysisTest, CountsCorrectionsOnlyForTheFirstQuickBackspaceOfARun) {
    struct Case {
        const char* name;
        std::vector<Keystroke> keystrokes;
        std::string analysed;
        KeystrokeStatistics::Counters counters;
    };
    const std::vector<Case> cases{
        {"one quick fix", {typed("a", 0, 0), typed("b", 11, 100), backspace(200), typed("c", 8, 300)}, "a b! c",
         {4, 1, 2}},
        {"late backspace", {typed("a", 0, 0), backspace(1500), typed("s", 1, 1600)}, "a! s", {3, 1, 0}},
        {"run of two", {typed("a", 0, 0), typed("b", 11, 100), backspace(200), backspace(300)}, "a b!", {4, 2, 2}},
        {"backspace first", {backspace(0), typed("a", 0, 100)}, "a", {2, 1, 0}},
        {"nothing", {}, "", {0, 0, 0}},
    };
    for (const auto& c : cases) {
        const auto analysis = KeystrokeStatistics::analyze(c.keystrokes);
        EXPECT_EQ(analysedText(analysis), c.analysed) << c.name;
        EXPECT_EQ(analysis.counters, c.counters) << c.name;
    }
}

TEST(KeystrokeStatisticsAnalysisTest, KeyAndTransitionInputsFollowThePhysicalKeys) {
    // "q" typed on a layout whose key code 0 produces it is counted under the
    // model's label of that key; "!" has no key in the model.
    const auto analysis = KeystrokeStatistics::analyze(
        {typed("q", 0, 0), typed("B", 11, 100, 1), backspace(200), typed("c", 8, 300), typed("!", 18, 1300)});
    const auto keys = KeystrokeStatistics::keyInputs(analysis.keystrokes);
    const std::vector<KeystrokeStatistics::KeyStatInput> expectedKeys{
        {"a", 0, true, std::nullopt, 0, "Left Pinky", 0},
        {"b", 11, false, 100.0, 3, "Left Index", 1},
        {"c", 8, true, 200.0, 2, "Left Middle", 0},  // the gap spans the backspace
        {"!", 18, true, 1000.0, std::nullopt, std::nullopt, 0},
    };
    EXPECT_EQ(keys, expectedKeys);

    // b and c were never typed one after the other: the backspace came between them.
    const auto transitions = KeystrokeStatistics::transitionInputs(analysis.keystrokes);
    const std::vector<KeystrokeStatistics::TransitionInput> expectedTransitions{
        {"a", "b", true, std::nullopt}, {"c", "!", false, 1000.0}};
    EXPECT_EQ(transitions, expectedTransitions);

    const auto rows = KeystrokeStatistics::wordRows(keys, transitions, "2026-12-16", "us", true, 500.0);
    ASSERT_EQ(rows.transitions.size(), 2u);
    EXPECT_EQ(rows.transitions[1].flightMs, 500.0);  // capped
    EXPECT_EQ(rows.transitions[1].date, "2026-12-16");
    EXPECT_EQ(rows.fingers.size(), 3u);  // "!" has no finger
    EXPECT_EQ(rows.dailyKeys[0].character, "a");
}

// "ht⌫⌫th" typed as "th": t, erased twice, then t again is no t→t pair.
TEST(KeystrokeStatisticsAnalysisTest, NoPairIsCountedAcrossAnErasure) {
    const auto analysis = KeystrokeStatistics::analyze({typed("h", 4, 0), typed("t", 17, 100), backspace(200),
                                                        backspace(300), typed("t", 17, 400), typed("h", 4, 500)});
    const auto transitions = KeystrokeStatistics::transitionInputs(analysis.keystrokes);
    const std::vector<KeystrokeStatistics::TransitionInput> expected{{"h", "t", true, std::nullopt},
                                                                     {"t", "h", false, 100.0}};
    EXPECT_EQ(transitions, expected);
}

TEST(KeystrokeStatisticsAnalysisTest, FlightCapFallsBackToTheDefaultAverage) {
    const std::vector<std::pair<std::optional<std::string>, double>> cases{
        {std::nullopt, 500.0}, {"120", 300.0}, {" 80.5 ", 201.25}, {"0", 500.0},
        {"-40", 500.0},        {"abc", 500.0}, {"inf", 500.0},      {"12ms", 500.0}};
    for (const auto& [setting, cap] : cases) {
        EXPECT_DOUBLE_EQ(KeystrokeStatistics::flightCap(setting), cap) << setting.value_or("<none>");
    }
}

class KeystrokeStatisticsWriteTest : public ::testing::Test {
protected:
    void TearDown() override { KeystrokeStatistics::installTrigramAggregator({}); }

    WordEvent storeWord(const std::string& word, const std::optional<std::string>& app = "com.example.editor") {
        WordEvent event;
        event.timestamp = 1'000;
        event.appBundleId = app;
        event.inputSourceId = "us";
        event.firstAttempt = word;
        event.finalWord = word;
        event.eventSource = "passive";
        event.attemptId = "attempt-" + word;
        event.typingDomain = "prose";
        return word_event_insert_queries::insertWordEvent(event, database.db());
    }

    KeystrokeStatistics::WordWrite wordWrite(const WordEvent& event, const std::vector<Keystroke>& keystrokes,
                                             bool corrected) {
        const auto analysis = KeystrokeStatistics::analyze(keystrokes);
        KeystrokeStatistics::WordWrite word;
        word.storedEvent = &event;
        word.wordEventId = event.id;
        word.appBundleId = event.appBundleId;
        word.inputSourceId = "us";
        word.dayKey = "2026-12-16";
        word.writeTimeMs = 5'000;
        word.wasCorrected = corrected;
        word.flightCapMs = 500.0;
        word.counters = analysis.counters;
        word.rows = KeystrokeStatistics::wordRows(KeystrokeStatistics::keyInputs(analysis.keystrokes),
                                                  KeystrokeStatistics::transitionInputs(analysis.keystrokes),
                                                  word.dayKey, "us", true, word.flightCapMs);
        return word;
    }

    RecordDatabase database;
};

TEST_F(KeystrokeStatisticsWriteTest, AWordUpdatesEveryStatisticsTable) {
    std::vector<std::string> trigramCalls;
    KeystrokeStatistics::installTrigramAggregator(
        {[&](const WordEvent& event, Connection&) { trigramCalls.push_back("record " + event.finalWord); },
         [&](Connection&) { trigramCalls.push_back("classify"); }});
    const auto event = storeWord("ac");
    // a, b erased after 100 ms, c 900 ms after a (capped to 500 ms).
    KeystrokeStatistics::write(
        wordWrite(event, {typed("a", 0, 0), typed("b", 11, 100), backspace(200), typed("c", 8, 900)}, true),
        database.db());

    EXPECT_EQ(database.rows("SELECT key_char, total_presses, correct_presses, sum_flight_ms, flight_count "
                            "FROM key_stats_v2 ORDER BY key_char"),
              "a|1|1|0.0|0\nb|1|0|100.0|1\nc|1|1|500.0|1\n");
    EXPECT_EQ(database.rows("SELECT date, key_char, total_presses, correct_presses FROM key_stats_daily "
                            "ORDER BY key_char"),
              "2026-12-16|a|1|1\n2026-12-16|b|1|0\n2026-12-16|c|1|1\n");
    EXPECT_EQ(database.rows("SELECT finger_id, finger_name, total_presses, correct_presses FROM finger_stats "
                            "ORDER BY finger_id"),
              "0|Left Pinky|1|1\n2|Left Middle|1|1\n3|Left Index|1|0\n");
    EXPECT_EQ(database.rows("SELECT from_char, to_char, total_count, error_count, flight_count, sum_flight_ms "
                            "FROM letter_transitions ORDER BY from_char"),
              "a|b|1|1|0|0.0\n");  // c came after the erasure, not after b
    EXPECT_EQ(database.row("SELECT COUNT(*) FROM letter_transitions_daily WHERE date = '2026-12-16'"), "1");
    EXPECT_EQ(database.row("SELECT total_words, correct_words, total_corrections, current_streak, accuracy_pct, "
                           "total_keystrokes, correction_keystrokes, backspace_count FROM daily_stats "
                           "WHERE date = '2026-12-16' AND input_source_id = 'us'"),
              "1|0|1|0|0.0|4|2|1");
    EXPECT_EQ(database.row("SELECT trigram_aggregated_at_ms FROM word_events WHERE id = " +
                           std::to_string(*event.id)),
              "5000");
    EXPECT_EQ(trigramCalls, (std::vector<std::string>{"record ac", "classify"}));
}

TEST_F(KeystrokeStatisticsWriteTest, TerminalAndDrillWordsAddOnlyWhatTheyMay) {
    std::vector<std::string> trigramCalls;
    KeystrokeStatistics::installTrigramAggregator(
        {[&](const WordEvent&, Connection&) { trigramCalls.push_back("record"); },
         [&](Connection&) { trigramCalls.push_back("classify"); }});

    const auto drill = storeWord("as", std::string(query_conventions::kDrillBundleId));
    KeystrokeStatistics::write(wordWrite(drill, {typed("a", 0, 0), typed("s", 1, 100)}, false), database.db());
    EXPECT_TRUE(trigramCalls.empty());
    EXPECT_EQ(database.row("SELECT trigram_aggregated_at_ms FROM word_events WHERE id = " +
                           std::to_string(*drill.id)),
              "5000");
    EXPECT_EQ(database.row("SELECT SUM(total_presses) FROM key_stats_v2"), "2");

    const auto terminal = storeWord("ls", "com.apple.terminal");
    auto word = wordWrite(terminal, {typed("l", 37, 0), typed("s", 1, 100)}, false);
    word.inTerminal = true;
    KeystrokeStatistics::write(word, database.db());
    EXPECT_EQ(database.row("SELECT SUM(total_presses) FROM key_stats_v2"), "2");
    EXPECT_EQ(database.row("SELECT COUNT(*) FROM letter_transitions"), "1");
    EXPECT_EQ(database.row("SELECT total_words, correct_words, current_streak, longest_streak, accuracy_pct, "
                           "total_keystrokes FROM daily_stats"),
              "2|2|2|2|100.0|4");
    EXPECT_TRUE(trigramCalls.empty());
}

// Without an installed aggregator no trigram is counted, so the word stays
// unstamped for the backfill; a drill word is stamped all the same.
TEST_F(KeystrokeStatisticsWriteTest, OnlyAggregatedWordsGetTheTrigramStamp) {
    const auto plain = storeWord("ok");
    KeystrokeStatistics::write(wordWrite(plain, {typed("o", 31, 0), typed("k", 40, 100)}, false), database.db());
    EXPECT_EQ(database.row("SELECT trigram_aggregated_at_ms IS NULL FROM word_events WHERE id = " +
                           std::to_string(*plain.id)),
              "1");
    const auto drill = storeWord("as", std::string(query_conventions::kDrillBundleId));
    KeystrokeStatistics::write(wordWrite(drill, {typed("a", 0, 0), typed("s", 1, 100)}, false), database.db());
    EXPECT_EQ(database.row("SELECT trigram_aggregated_at_ms FROM word_events WHERE id = " +
                           std::to_string(*drill.id)),
              "5000");
}

TEST_F(KeystrokeStatisticsWriteTest, RejudgingARealWordCreditsItsCorrectKeysWithinTheTotals) {
    const auto event = storeWord("zq");
    const auto analysis = KeystrokeStatistics::analyze({typed("z", 6, 0), typed("q", 12, 100)});
    const auto keys = KeystrokeStatistics::keyInputs(analysis.keystrokes);
    auto word = wordWrite(event, {typed("z", 6, 0), typed("q", 12, 100)}, false);
    KeystrokeStatistics::write(word, database.db());
    spelling_queries::recordMisspelling(database.db(), *event.id, "2026-12-16", "us", "zq");
    EXPECT_EQ(database.row("SELECT misspelled_words FROM daily_stats"), "1");

    KeystrokeStatistics::adjustCorrectPresses(database.db(), *event.id, "2026-12-16", "us",
                                              *LanguageCode::make("en"), keys, 6'000, word.rows.transitions);
    EXPECT_EQ(database.row("SELECT is_real_word, was_misspelled, matched_language FROM word_events WHERE id = " +
                           std::to_string(*event.id)),
              "1|0|en");
    EXPECT_EQ(database.row("SELECT misspelled_words FROM daily_stats"), "0");
    // All keys were already correct: the credit stays within the totals.
    EXPECT_EQ(database.rows("SELECT key_char, total_presses, correct_presses, confidence_score, last_updated "
                            "FROM key_stats_v2 ORDER BY key_char"),
              "q|1|1|1.0|6000\nz|1|1|1.0|6000\n");
    EXPECT_EQ(database.rows("SELECT key_char, total_presses, correct_presses FROM key_stats_daily ORDER BY key_char"),
              "q|1|1\nz|1|1\n");
    // The misspelling is taken back, so the pair is counted again.
    EXPECT_EQ(database.row("SELECT total_count FROM letter_transitions WHERE from_char = 'z'"), "2");
}

}  // namespace
}  // namespace tarnwick::test
