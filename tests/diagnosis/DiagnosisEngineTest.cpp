#include <gtest/gtest.h>

#include "diagnosis/DiagnosisEngine.hpp"
#include "models/DatabaseManager.hpp"
#include "models/queries/WordEventInsertQueries.hpp"
#include "models/records/LetterTrigram.hpp"
#include "models/records/WordEvent.hpp"
#include "tests/support/MigrationTestSupport.hpp"

namespace tarnwick {
namespace {

constexpr const char* kUS = "com.apple.keylayout.US";
constexpr const char* kUnknownSource = "xkb:unknown-layout";

class DiagnosisEngineTest : public ::testing::Test {
protected:
    void SetUp() override { database.migrateAll(); }
    Connection& db() { return database.db(); }

    WordEvent word(const std::string& text, std::optional<std::string> positions = std::nullopt,
                   std::int64_t timestamp = 1'000) {
        WordEvent event;
        event.finalWord = text;
        event.firstAttempt = text;
        event.inputSourceId = kUS;
        event.errorPositions = std::move(positions);
        event.timestamp = timestamp;
        return event;
    }
    std::string trigrams() {
        return database.rows("SELECT input_source_id, trigram, total_count, error_count, last_observation_ms, "
                             "pathology_class, pathology_severity FROM letter_trigrams ORDER BY trigram");
    }
    void addTransition(const std::string& from, const std::string& to, const std::string& source,
                       std::int64_t total = 10, std::int64_t errors = 0, double sumFlight = 0,
                       std::int64_t flights = 0) {
        db().run("INSERT INTO letter_transitions (from_char, to_char, input_source_id, total_count, error_count, "
                 "sum_flight_ms, flight_count) VALUES (?, ?, ?, ?, ?, ?, ?)",
                 from, to, source, total, errors, sumFlight, flights);
    }
    std::string transition(const std::string& from, const std::string& to) {
        return database.row("SELECT pathology_class, pathology_severity, classifier_version, "
                            "classifier_layout_family FROM letter_transitions WHERE from_char = '" +
                            from + "' AND to_char = '" + to + "'");
    }
    std::int64_t addPassiveWord(const std::string& finalWord, const std::string& types, const std::string& positions,
                                const std::string& app = "com.example.editor") {
        WordEvent event = word(finalWord, positions);
        event.firstAttempt = finalWord + "x";
        event.wasCorrected = true;
        event.errorTypes = types;
        event.eventSource = "passive";
        event.attemptId = "attempt-" + std::to_string(++attempts);
        event.appBundleId = app;
        return *word_event_insert_queries::insertWordEvent(event, db()).id;
    }

    test::MigratedDatabase database;
    int attempts = 0;
};

TEST_F(DiagnosisEngineTest, StoredWordsCountTheirTrigramsAndTheSweepClassifiesThem) {
    DiagnosisEngine::recordWordTrigrams(word("the"), db());
    EXPECT_EQ(trigrams(), std::string(kUS) + "|the|1|0|1000|NULL|0\n");
    DiagnosisEngine::classifyPendingTrigrams(db());
    EXPECT_EQ(trigrams(), std::string(kUS) + "|the|1|0|1000|unclassified|0\n");

    // Counting again adds to the totals, keeps the class and the latest time.
    DiagnosisEngine::recordWordTrigrams(word("The", "[0]", 500), db());
    EXPECT_EQ(trigrams(), std::string(kUS) + "|the|2|1|1000|unclassified|0\n");
}

TEST_F(DiagnosisEngineTest, TrigramWindowsAndTheirErrors) {
    struct Case {
        const char* word;
        std::optional<std::string> positions;
        const char* expected;  // trigram:total:errors, sorted
    };
    const Case cases[] = {
        {"to", std::nullopt, ""},
        {"sad", std::nullopt, "sad:1:0 "},
        {"naïve", std::nullopt, ""},
        {"don't", std::nullopt, "don:1:0 n't:1:0 on':1:0 "},
        {"hello", std::string("[1]"), "ell:1:1 hel:1:1 llo:1:0 "},
        {"hello", std::string("[0, 1, 2]"), "ell:1:1 hel:1:1 llo:1:1 "},  // one error per window at most
        {"hello", std::string("not json"), "ell:1:0 hel:1:0 llo:1:0 "},
        {"café", std::nullopt, "caf:1:0 "},
        {"a b c", std::nullopt, ""},
    };
    for (const auto& c : cases) {
        db().execute("DELETE FROM letter_trigrams");
        DiagnosisEngine::recordWordTrigrams(word(c.word, c.positions), db());
        std::string got;
        auto rows = fetchRecords<LetterTrigram>(db(), "SELECT * FROM letter_trigrams ORDER BY trigram");
        for (const auto& row : rows)
            got += row.trigram + ":" + std::to_string(row.totalCount) + ":" + std::to_string(row.errorCount) + " ";
        EXPECT_EQ(got, c.expected) << c.word;
    }
    // No input source: nothing is written.
    WordEvent anonymous = word("hello");
    anonymous.inputSourceId.reset();
    db().execute("DELETE FROM letter_trigrams");
    DiagnosisEngine::recordWordTrigrams(anonymous, db());
    EXPECT_EQ(trigrams(), "");
}

TEST_F(DiagnosisEngineTest, PendingTrigramsOfUnknownLayoutsStayPending) {
    db().run("INSERT INTO letter_trigrams (input_source_id, trigram, total_count) VALUES (?, 'sad', 1), "
             "(?, 'sad', 1), (?, 'efe', 1)",
             std::string(kUS), std::string(kUnknownSource), std::string("com.apple.keylayout.Dvorak"));
    DiagnosisEngine::classifyPendingTrigrams(db());
    EXPECT_EQ(database.rows("SELECT input_source_id, trigram, pathology_class, pathology_severity FROM "
                            "letter_trigrams ORDER BY input_source_id"),
              "com.apple.keylayout.Dvorak|efe|unclassified|0\n"  // e and f sit on other fingers there
              "com.apple.keylayout.US|sad|redirect|16\n"
              "xkb:unknown-layout|sad|NULL|0\n");
}

TEST_F(DiagnosisEngineTest, RolloverEvidenceCountsTranspositionsOfPassiveWords) {
    addPassiveWord("hte", R"(["transposition","substitution"])", "[2, 0]");  // no character after 2
    addPassiveWord("hte", R"(["transposition","substitution"])", "[0, 2]");
    addPassiveWord("Hte", R"(["noSuchKind","transposition"])", "[5, 0]");
    addPassiveWord("hte", R"(["transposition"])", "[0]", "com.tarnwick.drill");  // the drill window
    addPassiveWord("hte", R"(["transposition"])", "{broken");
    const auto evidence = DiagnosisEngine::loadRolloverEvidence(db());
    ASSERT_EQ(evidence.size(), 1u);
    EXPECT_EQ(evidence.at({"h", "t", kUS}), 2);
}

TEST_F(DiagnosisEngineTest, RolloverEvidenceReadInIdRangesAddsUpToTheWhole) {
    const auto first = addPassiveWord("the", R"(["transposition"])", "[0]");
    addPassiveWord("the", R"(["transposition"])", "[1]");
    const auto last = addPassiveWord("the", R"(["transposition"])", "[0]");
    DiagnosisEngine::RolloverEvidence steps;
    for (std::int64_t after = first - 1; after < last; ++after)
        DiagnosisEngine::addRolloverEvidence(db(), after, after + 1, steps);
    EXPECT_EQ(steps, DiagnosisEngine::loadRolloverEvidence(db()));
    EXPECT_EQ(steps.at({"t", "h", kUS}), 2);
    EXPECT_EQ(steps.at({"h", "e", kUS}), 1);
}

TEST_F(DiagnosisEngineTest, RolloverEvidenceMattersOnlyForAPairThatCouldBeARollover) {
    struct Case {
        const char* what;
        std::int64_t total, errors;
        double meanFlight;
        const char *from, *to, *source;
        bool matters;
    };
    const Case cases[] = {
        {"fast cross-hand pair with errors", 200, 5, 80, "t", "h", kUS, true},
        {"too few transitions", 199, 5, 80, "t", "h", kUS, false},
        {"too few errors", 200, 4, 80, "t", "h", kUS, false},
        {"too slow", 200, 5, 100, "t", "h", kUS, false},
        {"one hand", 200, 5, 80, "s", "d", kUS, false},
        {"same finger: classed without evidence", 200, 5, 80, "e", "d", kUS, false},
        {"no layout", 200, 5, 80, "t", "h", kUnknownSource, false},
    };
    for (const auto& c : cases) {
        db().execute("DELETE FROM letter_transitions");
        addTransition(c.from, c.to, c.source, c.total, c.errors, c.meanFlight * 100, 100);
        EXPECT_EQ(DiagnosisEngine::rolloverEvidenceMatters(db()), c.matters) << c.what;
    }
    // Once classified a rollover, the pair is not looked at again.
    db().execute("DELETE FROM letter_transitions");
    addTransition("t", "h", kUS, 200, 5, 8'000, 100);
    for (int i = 0; i < 3; ++i) addPassiveWord("the", R"(["transposition"])", "[0]");
    DiagnosisEngine::classifyTransitions(db(), 1'000);
    EXPECT_EQ(transition("t", "h"), "rollover|32|1|staggeredQwertyUS");
    EXPECT_FALSE(DiagnosisEngine::rolloverEvidenceMatters(db()));
}

TEST_F(DiagnosisEngineTest, TransitionSweepClassifiesPendingAndUnclassifiedRows) {
    addTransition("a", "q", kUS);
    addTransition("t", "h", kUS, 200, 5, 200 * 80.0, 200);
    addTransition("c", "r", kUnknownSource);
    addTransition("xy", "z", kUS);
    addTransition("e", "d", kUS);
    db().execute("UPDATE letter_transitions SET pathology_class = 'sfb', pathology_severity = 9, "
                 "classifier_version = 1, classifier_layout_family = 'staggeredQwertyUS' WHERE from_char = 'e'");
    // Three of the five errors of t→h are transpositions in typed words.
    for (int i = 0; i < 3; ++i) addPassiveWord("the", R"(["transposition"])", "[0]");

    DiagnosisEngine::classifyTransitions(db(), 1'234);
    EXPECT_EQ(transition("a", "q"), "sfb|1|1|staggeredQwertyUS");
    EXPECT_EQ(transition("t", "h"), "rollover|32|1|staggeredQwertyUS");
    EXPECT_EQ(transition("c", "r"), "NULL|0|NULL|NULL");  // no layout: stays pending
    EXPECT_EQ(transition("xy", "z"), "unclassified|0|1|staggeredQwertyUS");
    EXPECT_EQ(transition("e", "d"), "sfb|9|1|staggeredQwertyUS");  // classified rows are not read again
    EXPECT_EQ(database.row("SELECT last_completed_version, last_completed_ms, length(snapshot_hash) FROM "
                           "motor_classifier_version_state"),
              "1|1234|64");

    // An unclassified pair is looked at on every run; a run without rows still records itself.
    db().execute("UPDATE letter_transitions SET pathology_class = 'unclassified', pathology_severity = 0 "
                 "WHERE from_char = 'a'");
    DiagnosisEngine::classifyTransitions(db(), 2'000);
    EXPECT_EQ(transition("a", "q"), "sfb|1|1|staggeredQwertyUS");
    db().execute("DELETE FROM letter_transitions");
    DiagnosisEngine::classifyTransitions(db(), 3'000);
    EXPECT_EQ(database.row("SELECT last_completed_version, last_completed_ms FROM motor_classifier_version_state"),
              "1|3000");
}

TEST_F(DiagnosisEngineTest, ShiftedKeysAreJudgedAgainstTheirPlainKey) {
    const auto key = [this](const std::string& source, const std::string& character, std::int64_t keycode,
                            std::int64_t flags, std::int64_t total, std::int64_t correct) {
        db().run("INSERT INTO key_stats_v2 (keycode, input_source_id, key_char, modifier_flags, total_presses, "
                 "correct_presses) VALUES (?, ?, ?, ?, ?, ?)",
                 keycode, source, character, flags, total, correct);
    };
    key(kUS, "a", 38, 0, 1000, 970);
    key(kUS, "A", 38, 1, 100, 90);       // 0.10 against 0.03
    key(kUS, "B", 56, 1, 100, 90);       // no plain row: 0.10 ≥ 0.08
    key(kUS, "!", 10, 1, 49, 40);        // too few presses
    key(kUnknownSource, "!", 10, 1, 50, 46);  // needs no layout
    key(kUS, "AB", 38, 1, 100, 0);       // not one character: left alone
    DiagnosisEngine::classifyShiftedKeys(db());
    EXPECT_EQ(database.rows("SELECT input_source_id, key_char, pathology_class FROM key_stats_v2 "
                            "ORDER BY input_source_id, key_char"),
              std::string(kUS) + "|!|unclassified\n" + kUS + "|A|shift_chord\n" + kUS + "|AB|NULL\n" + kUS +
                  "|B|shift_chord\n" + kUS + "|a|NULL\n" + kUnknownSource + "|!|shift_chord\n");

    // A shift chord is re-examined as the counts move.
    db().execute("UPDATE key_stats_v2 SET correct_presses = 99 WHERE key_char = 'A'");
    DiagnosisEngine::classifyShiftedKeys(db());
    EXPECT_EQ(database.row("SELECT pathology_class FROM key_stats_v2 WHERE key_char = 'A'"), "unclassified");
}

TEST_F(DiagnosisEngineTest, WorstTrigramsByErrorRate) {
    const auto add = [this](const std::string& source, const std::string& trigram, std::int64_t total,
                            std::int64_t errors) {
        db().run("INSERT INTO letter_trigrams (input_source_id, trigram, total_count, error_count) "
                 "VALUES (?, ?, ?, ?)",
                 source, trigram, total, errors);
    };
    add(kUS, "abc", 5, 1);    // rate 0.2, 1 error (below the minimum of 8)
    add(kUS, "bcd", 10, 2);   // rate 0.2, 2 errors
    add(kUS, "cde", 20, 4);   // rate 0.2, 4 errors
    add(kUS, "aaa", 20, 4);   // same rate and errors: text order
    add(kUS, "efg", 7, 7);    // below the minimum
    add(kUS, "fgh", 8, 1);
    add(kUS, "ghi", 500, 0);  // never without an error
    add(kUS, "hij", 9, 9);
    add(kUnknownSource, "zzz", 10, 10);
    std::string order;
    for (const auto& row : LetterTrigram::fetchWorst(db(), kUS, 8)) order += row.id() + " ";
    EXPECT_EQ(order, "com.apple.keylayout.US/hij com.apple.keylayout.US/aaa com.apple.keylayout.US/cde "
                     "com.apple.keylayout.US/bcd com.apple.keylayout.US/fgh ");
    const auto rows = LetterTrigram::fetchWorst(db(), kUS, 9);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.front().pathologyClass, std::nullopt);
    EXPECT_EQ(rows.front().pathologySeverity, 0);
}

}  // namespace
}  // namespace tarnwick
