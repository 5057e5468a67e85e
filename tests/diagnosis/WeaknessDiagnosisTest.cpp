#include <gtest/gtest.h>

#include <stdexcept>

#include "diagnosis/WeaknessDiagnosis.hpp"

namespace tarnwick {
namespace weakness_diagnosis_test {

using namespace DiagnosisEngine;

DiagnosisWordEvent row(std::int64_t timestamp, std::string app = "org.example.editor", bool error = false) {
    DiagnosisWordEvent event;
    event.timestamp = timestamp;
    event.appBundleId = std::move(app);
    event.finalWord = "word";
    event.firstAttempt = "word";
    event.wasCorrected = error;
    return event;
}

std::vector<ParsedDiagnosisEvent> parsed(std::vector<DiagnosisWordEvent> rows) {
    std::vector<ParsedDiagnosisEvent> events;
    for (auto& r : rows) events.push_back(parseEvent(std::move(r)));
    return events;
}

DrillDiagnosis diagnosis(DrillType type, double severity, std::string target = "x") {
    DrillDiagnosis d;
    d.drillType = type;
    d.severity = severity;
    d.target = std::move(target);
    return d;
}

TEST(WeaknessDiagnosisTest, EvidenceCountsErrorsSessionsAndApplications) {
    std::vector<DiagnosisWordEvent> rows{row(0, "a", true), row(1'800'000, "b", false),
                                         row(3'600'001, "", true), row(3'600'002, "a", false)};
    rows.back().appBundleId.reset();
    // 0 -> 1,800,000 is exactly 30 minutes: same session; the next gap is one millisecond more.
    EXPECT_EQ(measureEvidence(parsed(rows)), (Evidence{2, 2, 2}));
    EXPECT_EQ(measureEvidence(std::vector<ParsedDiagnosisEvent>{}), (Evidence{0, 0, 0}));

    // Stored order does not matter: sessions come from the sorted stamps.
    std::vector<DiagnosisWordEvent> shuffled{row(5'000'000), row(0), row(2'000'000)};
    EXPECT_EQ(measureEvidence(parsed(shuffled)).sessions, 3);
}

TEST(WeaknessDiagnosisTest, ConfidenceLevels) {
    struct Case {
        Evidence evidence;
        std::vector<double> samples;
        ConfidenceLevel::Kind kind;
        std::string caveat;
    } cases[] = {
        {{4, 10, 5}, {}, ConfidenceLevel::Kind::none, ""},
        {{5, 2, 3}, {}, ConfidenceLevel::Kind::low, "Early estimate -- 5 errors across 2 session(s)"},
        {{7, 3, 1}, {}, ConfidenceLevel::Kind::low, "Early estimate -- 7 errors across 3 session(s)"},
        {{5, 3, 2}, {10, 200}, ConfidenceLevel::Kind::high, ""},  // too few samples: consistent
        {{5, 3, 2}, {40, 42, 41, 39}, ConfidenceLevel::Kind::high, ""},
        {{5, 3, 2},
         {5, 200, 10, 180},
         ConfidenceLevel::Kind::low,
         "Your typing speed varies a lot between sessions -- we need more data to be certain."},
    };
    for (const auto& c : cases) {
        auto level = assessConfidence(c.evidence, c.samples);
        EXPECT_EQ(level.kind, c.kind) << c.evidence.errors << " " << c.evidence.sessions;
        EXPECT_EQ(level.caveat, c.caveat);
    }
}

TEST(WeaknessDiagnosisTest, ConfidenceComparesLevelsOnly) {
    EXPECT_EQ(ConfidenceLevel::low("one"), ConfidenceLevel::low("two"));
    EXPECT_LT(ConfidenceLevel::none(), ConfidenceLevel::low("x"));
    EXPECT_LT(ConfidenceLevel::low("x"), ConfidenceLevel::high());
    EXPECT_NE(ConfidenceLevel::none(), ConfidenceLevel::high());
}

TEST(WeaknessDiagnosisTest, WordWpmSamplesSkipUnusableWords) {
    auto timed = [](std::string word, std::optional<std::int64_t> ms, std::string app = "org.example.editor") {
        auto r = row(0, std::move(app));
        r.finalWord = std::move(word);
        r.durationMs = ms;
        return r;
    };
    std::vector<DiagnosisWordEvent> rows{
        timed("hello", 1'000),                        // 60 WPM
        timed(std::string(100, 'a'), 1),             // 1,200,000 WPM: out of range
        timed("hello", 1'000, "com.tarnwick.drill"),  // drill word
        timed("hello", std::nullopt), timed("hello", 0), timed("", 1'000),
    };
    auto samples = wordWpmSamples(parsed(rows));
    ASSERT_EQ(samples.size(), 1u);
    EXPECT_DOUBLE_EQ(samples[0], 60.0);
}

TEST(WeaknessDiagnosisTest, ParseEventsDecodesKeyLists) {
    auto r = row(5);
    r.isRealWord = 1;
    r.intendedKeys = R"(["T","","he"])";
    r.errorKeys = std::nullopt;
    auto missingIntended = row(6);
    missingIntended.errorKeys = "not json";
    auto events = parsed({r, missingIntended});
    ASSERT_EQ(events.size(), 2u);
    EXPECT_TRUE(events[0].isRealWord);
    EXPECT_EQ(events[0].intendedKeys, (std::vector<std::string>{"t", "h"}));
    EXPECT_EQ(events[0].errorKeys, std::vector<std::string>{});  // NULL error keys: none made
    EXPECT_FALSE(events[1].intendedKeys.has_value());
    EXPECT_FALSE(events[1].errorKeys.has_value());  // stored but unreadable: unknown
}

TEST(WeaknessDiagnosisTest, OrderingTiesGoByDrillTypeRank) {
    std::vector<DrillDiagnosis> list{diagnosis(DrillType::bigramFlow, 0.800, "a"),
                                     diagnosis(DrillType::keyFocus, 0.795, "b"),
                                     diagnosis(DrillType::fingerDrill, 0.78, "c"),
                                     diagnosis(DrillType::contrast, 0.9, "d")};
    orderDiagnoses(list);
    std::vector<std::string> targets;
    for (const auto& d : list) targets.push_back(d.target);
    EXPECT_EQ(targets, (std::vector<std::string>{"d", "b", "a", "c"}));
}

TEST(WeaknessDiagnosisTest, CombineDropsUnusedTypesAndFallsBackToAllMastered) {
    auto r = row(0);
    r.intendedKeys = R"(["t","h","e"])";
    r.errorKeys = R"(["h"])";
    auto events = parsed({r});

    auto combined = combineCandidates({std::nullopt, diagnosis(DrillType::slowBurn, 0.9),
                                       diagnosis(DrillType::codeDrill, 0.9), diagnosis(DrillType::rhythmBuilder, 1)},
                                      events);
    ASSERT_EQ(combined.size(), 1u);
    EXPECT_EQ(combined[0].drillType, DrillType::keyFocus);
    EXPECT_EQ(combined[0].target, "h");
    EXPECT_EQ(combined[0].explanation, "You've mastered all weaknesses -- your typing is in great shape.");
    EXPECT_DOUBLE_EQ(combined[0].severity, 0.1);
    EXPECT_DOUBLE_EQ(combined[0].baselineAccuracy, 100.0);

    EXPECT_EQ(combineCandidates({}, std::vector<ParsedDiagnosisEvent>{}).at(0).target, "e");

    auto kept = combineCandidates({diagnosis(DrillType::keyFocus, 0.2, "k"), std::nullopt,
                                   diagnosis(DrillType::fingerReach, 0.7, "f"), diagnosis(DrillType::keyFocus, 0.2, "k")},
                                  events);
    ASSERT_EQ(kept.size(), 3u);  // not de-duplicated here
    EXPECT_EQ(kept[0].target, "f");
}

TEST(WeaknessDiagnosisTest, MostMistypedLetterPrefersErrorsThenOccurrencesThenKey) {
    auto event = [](std::string intended, std::string errors) {
        auto r = row(0);
        r.intendedKeys = std::move(intended);
        r.errorKeys = std::move(errors);
        return r;
    };
    EXPECT_EQ(mostMistypedLetter(parsed({event(R"(["a","b","b"])", "[]")})), "b");
    EXPECT_EQ(mostMistypedLetter(parsed({event(R"(["a","b","b","c"])", R"(["c","a"])")})), "a");
    EXPECT_EQ(mostMistypedLetter(parsed({event(R"(["d","c"])", R"(["d","c"])")})), "c");
    EXPECT_EQ(mostMistypedLetter(parsed({event(R"(["1",";"])", R"(["1"])")})), std::nullopt);
}

TEST(WeaknessDiagnosisTest, SharedFetchRetriesOnlyAClosedDatabase) {
    std::vector<std::int64_t> slept;
    auto sleep = [&](std::int64_t ns) { slept.push_back(ns); };
    int calls = 0;
    auto closedTwice = [&]() -> int {
        if (++calls <= 2) throw DatabaseManager::unavailableError(DatabaseManager::LifecycleState::closed);
        return 7;
    };
    EXPECT_EQ(sharedFetch<int>(0, kSharedFetchDelaysNs, sleep, closedTwice), 7);
    EXPECT_EQ(slept, (std::vector<std::int64_t>{25'000'000, 75'000'000}));

    calls = 0;
    slept.clear();
    auto alwaysClosed = [&]() -> int {
        ++calls;
        throw DatabaseManager::unavailableError(DatabaseManager::LifecycleState::closed);
    };
    EXPECT_EQ(sharedFetch<int>(-1, kSharedFetchDelaysNs, sleep, alwaysClosed), -1);
    EXPECT_EQ(calls, 4);
    EXPECT_EQ(slept.size(), 3u);

    auto shuttingDown = []() -> int {
        throw DatabaseManager::unavailableError(DatabaseManager::LifecycleState::shuttingDown);
    };
    EXPECT_THROW(sharedFetch<int>(0, kSharedFetchDelaysNs, sleep, shuttingDown), std::exception);
    auto other = []() -> int { throw std::runtime_error("disk I/O error"); };
    EXPECT_THROW(sharedFetch<int>(0, kSharedFetchDelaysNs, sleep, other), std::runtime_error);
}

TEST(WeaknessDiagnosisTest, SymbolDrillCharacters) {
    EXPECT_EQ(symbolDrillCharacters().size(), 13u);
    EXPECT_TRUE(symbolDrillCharacters().contains("{"));
    EXPECT_FALSE(symbolDrillCharacters().contains("a"));
}

}  // namespace weakness_diagnosis_test
}  // namespace tarnwick
