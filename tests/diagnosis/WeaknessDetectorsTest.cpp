#include <gtest/gtest.h>

#include <stdexcept>

#include "diagnosis/WeaknessDetectors.hpp"
#include "diagnosis/WeaknessRanking.hpp"
#include "shared/Formatters.hpp"

namespace tarnwick {
namespace {

using namespace DiagnosisEngine;

const std::string kUS = "com.apple.keylayout.US";
const std::string kDvorak = "com.apple.keylayout.Dvorak";
constexpr std::int64_t kDay = 86'400'000;
constexpr std::int64_t kNoon = 1'765'800'000'000;  // a weekday in December 2025, around midday UTC

// A typed word: intended keys are its final word's letters; `errors` its error keys.
ParsedDiagnosisEvent word(const std::string& finalWord, const std::string& firstAttempt = "",
                          std::vector<std::string> errors = {}, std::int64_t timestamp = kNoon) {
    ParsedDiagnosisEvent event;
    event.timestamp = timestamp;
    event.appBundleId = "org.example.editor";
    event.finalWord = finalWord;
    event.firstAttempt = firstAttempt.empty() ? finalWord : firstAttempt;
    event.wasCorrected = event.firstAttempt != finalWord;
    std::vector<std::string> keys;
    for (char c : finalWord) keys.emplace_back(1, c);
    event.intendedKeys = keys;
    event.errorKeys = std::move(errors);
    return event;
}

std::vector<ParsedDiagnosisEvent> repeated(int count, const ParsedDiagnosisEvent& event) {
    return std::vector<ParsedDiagnosisEvent>(static_cast<std::size_t>(count), event);
}

void append(std::vector<ParsedDiagnosisEvent>& to, const std::vector<ParsedDiagnosisEvent>& more) {
    to.insert(to.end(), more.begin(), more.end());
}

TEST(WeaknessDetectorsTest, TranspositionPairOfOneWord) {
    struct Case {
        const char* typed;
        const char* word;
        std::optional<std::string> pair;
    } cases[] = {
        {"teh", "the", "he/eh"}, {"hte", "the", "th/ht"},   {"Teh", "The", "he/eh"},
        {"th", "the", std::nullopt},  // different length
        {"t3e", "te3", std::nullopt},  // a digit
        {"cfaé", "cféa", std::nullopt},  // an accented letter
        {"baed", "abde", std::nullopt},  // two separate swaps
        {"the", "the", std::nullopt},   {"tha", "the", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(transpositionPair(c.typed, c.word), c.pair) << c.typed;
}

TEST(WeaknessDetectorsTest, TranspositionNeedsElevenErrorsAShareAboveATenthAndARepeatedPair) {
    auto day = [](std::int64_t transpositions, std::int64_t substitutions) {
        DailyStat stat;
        stat.transpositionCount = transpositions;
        stat.substitutionCount = substitutions;
        stat.omissionCount = -5;  // a negative count adds nothing
        return stat;
    };
    const auto twice = repeated(2, word("the", "teh"));
    std::vector<ParsedDiagnosisEvent> withDrill = {word("the", "teh")};
    withDrill.push_back(word("the", "teh"));
    withDrill.back().appBundleId = "com.tarnwick.drill";

    EXPECT_EQ(detectTransposition({day(5, 5)}, twice), std::nullopt);       // 10 errors
    EXPECT_EQ(detectTransposition({day(2, 18)}, twice), std::nullopt);      // share exactly 0.1
    EXPECT_EQ(detectTransposition({day(11, 36)}, {twice[0]}), std::nullopt);  // the pair seen once
    EXPECT_EQ(detectTransposition({day(11, 36)}, withDrill), std::nullopt);   // drill words do not count

    const auto found = detectTransposition({day(6, 20), day(5, 16)}, twice);  // 11 of 47
    ASSERT_TRUE(found);
    EXPECT_EQ(found->drillType, DrillType::contrast);
    EXPECT_EQ(found->exerciseFormat, DrillFormat::flashCards);
    EXPECT_EQ(found->target, "he/eh");
    EXPECT_EQ(found->explanation, "23% of your errors are transpositions around he/eh");
    EXPECT_NEAR(found->severity, 11.0 / 47 * 2.5, 1e-9);
    EXPECT_NEAR(found->baselineAccuracy, (1 - 11.0 / 47) * 100, 1e-9);
    EXPECT_EQ(detectTransposition({day(10, 10)}, twice)->severity, 1.0);  // share 0.5
}

TEST(WeaknessDetectorsTest, KeyMasteryPicksTheHighestPriorityComputedLetter) {
    auto stat = [](std::string key, std::int64_t presses, std::optional<double> mastery,
                   std::optional<double> recent, bool computed = true) {
        KeyStat s;
        s.keyChar = std::move(key);
        s.totalPresses = presses;
        s.masteryScore = mastery;
        s.recentMastery = recent;
        if (computed) s.lastMasteryCompute = 1;
        return s;
    };
    EXPECT_EQ(keyMasteryDiagnosis({stat("a", 19, 5, 5), stat("b", 100, 5, 5, false), stat("th", 100, 5, 5),
                                   stat("1", 100, 5, 5)}),
              std::nullopt);

    // t: 1 - 0.42 + 0.5 * 0.12 = 0.64 beats e: 1 - 0.40 = 0.60 through its recent decline.
    const auto found = keyMasteryDiagnosis({stat("e", 50, 40, 45), stat(" T\n", 50, 42, 30), stat("a", 19, 1, 1)});
    ASSERT_TRUE(found);
    EXPECT_EQ(found->target, "T");
    EXPECT_EQ(found->explanation, "Your T key mastery is 42% — needs the most practice");
    EXPECT_NEAR(found->severity, 0.64, 1e-9);
    EXPECT_EQ(found->baselineAccuracy, 42);
    EXPECT_EQ(found->drillType, DrillType::keyFocus);
}

TEST(WeaknessDetectorsTest, KeyAccuracyFallbackGates) {
    auto events = [](int occurrences, int errors) {
        auto list = repeated(occurrences - errors, word("q"));
        append(list, repeated(errors, word("q", "w", {"q"})));
        return list;
    };
    EXPECT_EQ(detectKeyAccuracy(events(49, 3)), std::nullopt);   // too few
    EXPECT_EQ(detectKeyAccuracy(events(100, 5)), std::nullopt);  // exactly 95 %
    const auto found = detectKeyAccuracy(events(1000, 51));       // 94.9 %
    ASSERT_TRUE(found);
    EXPECT_EQ(found->target, "Q");
    EXPECT_EQ(found->explanation, "Your Q key accuracy is 95% — below 95% in the last 30 days");
    EXPECT_TRUE(detectKeyAccuracy(events(50, 3)));  // 94 % over exactly 50
    EXPECT_NEAR(detectKeyAccuracy(events(50, 3))->severity, (0.95 - 0.94) / 0.95, 1e-9);
}

TEST(WeaknessDetectorsTest, TransitionMasteryText) {
    LetterTransition weak;
    weak.fromChar = "t";
    weak.toChar = "h ";
    weak.totalCount = 40;
    weak.masteryScore = 38;
    weak.lastMasteryCompute = 1;
    LetterTransition uncomputed = weak;
    uncomputed.fromChar = "a";
    uncomputed.masteryScore = 1;
    uncomputed.lastMasteryCompute.reset();
    const auto found = transitionMasteryDiagnosis({uncomputed, weak});
    ASSERT_TRUE(found);
    EXPECT_EQ(found->target, "t→h");
    EXPECT_EQ(found->explanation, "Your t→h transition mastery is 38% -- needs practice");
    EXPECT_EQ(found->drillType, DrillType::bigramFlow);
    EXPECT_EQ(transitionMasteryDiagnosis({uncomputed}), std::nullopt);
}

TEST(WeaknessDetectorsTest, TransitionErrorsChargeAnErrorKeyToItsEarliestPair) {
    // a a a with one error a: only the first of the two pairs takes the error.
    const auto found = detectTransitionErrors(repeated(10, word("aaa", "aab", {"a"})));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->target, "a→a");
    EXPECT_EQ(found->explanation, "You mistype the a→a transition 50% of the time");  // 10 of 20
    EXPECT_EQ(found->severity, 1.0);

    auto list = repeated(19, word("er", "ex", {"r"}));
    EXPECT_EQ(detectTransitionErrors(list), std::nullopt);  // 19 occurrences
    list = repeated(1, word("er", "ex", {"r"}));
    append(list, repeated(19, word("er")));
    EXPECT_EQ(detectTransitionErrors(list), std::nullopt);  // exactly 5 %
    list.push_back(word("er", "ex", {"r"}));
    ASSERT_TRUE(detectTransitionErrors(list));
    EXPECT_EQ(detectTransitionErrors(list)->explanation, "You mistype the e→r transition 10% of the time");
}

TEST(WeaknessDetectorsTest, FingerReachFollowsTheLayoutsFingers) {
    // e then d: the left middle finger on QWERTY, two hands on Dvorak.
    auto events = repeated(27, word("ed"));
    append(events, repeated(3, word("ed", "ec")));
    const auto qwerty = detectFingerReach(events, fingerMapFor(kUS));
    ASSERT_TRUE(qwerty);
    EXPECT_EQ(qwerty->drillType, DrillType::fingerReach);
    EXPECT_EQ(qwerty->target, "E→D");
    EXPECT_EQ(qwerty->explanation, "Your E→D reach has 10% error rate on incoming transitions");
    EXPECT_NEAR(qwerty->severity, 0.5, 1e-9);
    EXPECT_EQ(detectFingerReach(events, fingerMapFor(kDvorak)), std::nullopt);

    // A doubled letter is never a same-finger reach.
    auto doubled = repeated(25, word("ll"));
    append(doubled, repeated(5, word("ll", "lk")));
    EXPECT_FALSE(isSameFingerPair("l", "l", qwertyFingerMap()));
    EXPECT_EQ(detectFingerReach(doubled, qwertyFingerMap()), std::nullopt);

    // Fewer than 30 occurrences of the target letter.
    EXPECT_EQ(detectFingerReach(std::vector(events.begin() + 1, events.end()), qwertyFingerMap()), std::nullopt);
}

TEST(WeaknessDetectorsTest, SpeedSensitivityRule) {
    auto days = [](double fastAccuracy, double slowAccuracy, int count = 5) {
        std::vector<DailySpeedAggregate> list;
        for (int i = 0; i < count; ++i) {
            const bool fast = i < 2;
            list.push_back({"2025-12-0" + std::to_string(i + 1), fast ? fastAccuracy : slowAccuracy, fast ? 60.0 : 40.0});
        }
        return list;
    };
    EXPECT_EQ(speedSensitivityDiagnosis(days(80, 99, 4)), std::nullopt);  // four days
    EXPECT_EQ(speedSensitivityDiagnosis(days(92, 95)), std::nullopt);     // a drop of exactly 3

    const auto ladder = speedSensitivityDiagnosis(days(90, 95));  // overall exactly 93
    ASSERT_TRUE(ladder);
    EXPECT_EQ(ladder->drillType, DrillType::speedLadder);
    EXPECT_EQ(ladder->exerciseFormat, DrillFormat::speedLadder);
    EXPECT_EQ(ladder->explanation, "Your accuracy drops 5% at speeds above 48 WPM");
    EXPECT_EQ(ladder->target, "e");
    EXPECT_NEAR(ladder->severity, 0.5, 1e-9);
    EXPECT_EQ(ladder->baselineAccuracy, 90);

    const auto focus = speedSensitivityDiagnosis(days(70, 95));
    ASSERT_TRUE(focus);
    EXPECT_EQ(focus->drillType, DrillType::keyFocus);
    EXPECT_EQ(focus->exerciseFormat, DrillFormat::classic);
    EXPECT_EQ(focus->severity, 1.0);
}

TEST(WeaknessDetectorsTest, SpeedSensitivityTargetsTheSlowestKeyElseTheMostMistypedLetter) {
    // Five days of ten words; the two fast days have one correction in each two words.
    std::vector<ParsedDiagnosisEvent> events;
    std::map<std::string, double> wpm;
    for (int d = 0; d < 5; ++d) {
        const auto stamp = kNoon + d * kDay;
        for (int i = 0; i < 10; ++i) {
            events.push_back(d < 2 && i % 2 ? word("123", "124", {}, stamp) : word("456", "", {}, stamp));
        }
        wpm[formatDayKey(std::chrono::system_clock::time_point(std::chrono::milliseconds(stamp)))] = d < 2 ? 60 : 40;
    }
    const std::string base = "Your accuracy drops 50% at speeds above 48 WPM";

    std::vector<std::int64_t> asked;
    auto found = detectSpeedSensitivity(events, wpm, [&](std::int64_t minimum) -> std::optional<std::string> {
        asked.push_back(minimum);
        if (minimum == 50) return std::nullopt;
        return "j";
    });
    ASSERT_TRUE(found);
    EXPECT_EQ(asked, (std::vector<std::int64_t>{50, 20}));
    EXPECT_EQ(found->target, "j");
    EXPECT_EQ(found->explanation, base + " -- targeting your slowest key: j");

    auto failing = [](std::int64_t) -> std::optional<std::string> { throw std::runtime_error("closed"); };
    found = detectSpeedSensitivity(events, wpm, failing);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->target, "e");  // no letter in the events either
    EXPECT_EQ(found->explanation, base);

    events.push_back(word("k", "l", {"k"}, kNoon));
    events.back().appBundleId = "com.tarnwick.drill";  // counted as a key, not as a word of the day
    found = detectSpeedSensitivity(events, wpm, failing);
    EXPECT_EQ(found->target, "k");
    EXPECT_EQ(found->explanation, base);

    wpm.erase(wpm.begin());  // four days left
    EXPECT_EQ(detectSpeedSensitivity(events, wpm, failing), std::nullopt);
}

TEST(WeaknessDetectorsTest, WeakFingerListsTheLayoutsKeysOfTheFinger) {
    auto events = repeated(949, word("s"));
    append(events, repeated(51, word("s", "a", {"s"})));
    const auto qwerty = detectWeakFinger(events, fingerMapFor(kUS));
    ASSERT_TRUE(qwerty);
    EXPECT_EQ(qwerty->drillType, DrillType::fingerDrill);
    EXPECT_EQ(qwerty->exerciseFormat, DrillFormat::gauntlet);
    EXPECT_EQ(qwerty->target, "s,w,x");
    EXPECT_EQ(qwerty->explanation, "Your Left Ring keys (s, w, x) are at 94% accuracy");
    EXPECT_NEAR(qwerty->baselineAccuracy, 94.9, 1e-9);
    EXPECT_NEAR(qwerty->severity, 0.05, 1e-9);

    // On Dvorak the same key press is the right pinky's.
    const auto dvorak = detectWeakFinger(events, fingerMapFor(kDvorak));
    ASSERT_TRUE(dvorak);
    EXPECT_EQ(dvorak->target, "l,s,z");
    EXPECT_EQ(dvorak->explanation, "Your Right Pinky keys (l, s, z) are at 94% accuracy");

    auto few = repeated(30, word("s"));
    append(few, repeated(9, word("s", "a", {"s"})));
    EXPECT_EQ(detectWeakFinger(few, qwertyFingerMap()), std::nullopt);  // 39 occurrences
}

TEST(WeaknessDetectorsTest, DropImprovedPatternsNeedsEveryTargetImproved) {
    auto diagnosis = [](DrillType type, std::string target) {
        DrillDiagnosis d;
        d.drillType = type;
        d.target = std::move(target);
        return d;
    };
    auto attribution = [](std::string pattern, AttributionStatus status) {
        DrillAttribution a;
        a.pattern = std::move(pattern);
        a.status = status;
        return a;
    };
    const std::vector<DrillDiagnosis> list{diagnosis(DrillType::keyFocus, "t"), diagnosis(DrillType::keyFocus, ""),
                                           diagnosis(DrillType::fingerDrill, "s,w"),
                                           diagnosis(DrillType::fingerDrill, "s,x")};
    const auto kept = dropImprovedPatterns(
        list, {attribution("t", AttributionStatus::improved), attribution("s", AttributionStatus::improved),
               attribution("w", AttributionStatus::improved), attribution("x", AttributionStatus::noChange)});
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].target, "");
    EXPECT_EQ(kept[1].target, "s,x");
    EXPECT_EQ(dropImprovedPatterns(list, {attribution("t", AttributionStatus::noChange)}).size(), 4u);
}

// --- the ranking over injected sources

DiagnosisWordEvent storedWord(std::int64_t timestamp, const std::string& app, bool corrected) {
    DiagnosisWordEvent row;
    row.timestamp = timestamp;
    row.appBundleId = app;
    row.finalWord = "the";
    row.firstAttempt = corrected ? "teh" : "the";
    row.wasCorrected = corrected;
    row.intendedKeys = R"(["t","h","e"])";
    row.errorKeys = corrected ? R"(["h"])" : "[]";
    row.durationMs = 600;
    return row;
}

WeaknessSources sourcesWithErrors(int errors) {
    WeaknessSources sources;
    std::vector<DiagnosisWordEvent> rows;
    for (int i = 0; i < 60; ++i)
        rows.push_back(storedWord(kNoon + i * 3'600'000, i % 2 ? "org.a" : "org.b", i < errors));
    sources.words = [rows] {
        WeaknessTally tally;
        for (auto row : rows) tally.add(parseEvent(std::move(row)));
        return tally;
    };
    sources.fingers = qwertyFingerMap();
    sources.sleep = [](std::int64_t) {};
    return sources;
}

TEST(WeaknessDetectorsTest, RankingStopsAtTooLittleEvidenceOrAFailedLoad) {
    int loads = 0;
    auto sources = sourcesWithErrors(4);
    sources.dailyStats = [&] {
        ++loads;
        return std::vector<DailyStat>{};
    };
    auto ranking = rankWeaknesses(sources);
    EXPECT_EQ(ranking.confidence.kind, ConfidenceLevel::Kind::none);
    EXPECT_TRUE(ranking.diagnoses.empty());
    EXPECT_EQ(loads, 0);  // nothing else is loaded

    sources = sourcesWithErrors(10);
    sources.dailyStats = []() -> std::vector<DailyStat> { throw std::runtime_error("disk"); };
    ranking = rankWeaknesses(sources);
    EXPECT_EQ(ranking.confidence.kind, ConfidenceLevel::Kind::none);
    EXPECT_TRUE(ranking.diagnoses.empty());

    sources = sourcesWithErrors(10);
    sources.words = []() -> WeaknessTally { throw std::runtime_error("disk"); };
    EXPECT_EQ(rankWeaknesses(sources).confidence.kind, ConfidenceLevel::Kind::none);
}

TEST(WeaknessDetectorsTest, RankingUsesFallbacksAndOrdersBySeverity) {
    auto sources = sourcesWithErrors(10);
    int closed = 0;
    sources.dailyStats = [&] {
        if (++closed < 3) throw DatabaseManager::unavailableError(DatabaseManager::LifecycleState::closed);
        DailyStat day;
        day.transpositionCount = 20;
        day.substitutionCount = 20;
        return std::vector<DailyStat>{day};
    };
    sources.dailyWpm = [] { return std::map<std::string, double>{}; };
    sources.keyMastery = []() -> std::optional<DrillDiagnosis> { throw std::runtime_error("reader"); };
    DrillDiagnosis transition;
    transition.drillType = DrillType::bigramFlow;
    transition.target = "t→h";
    transition.severity = 0.2;
    sources.transitionMastery = [transition] { return std::optional(transition); };

    const auto ranking = rankWeaknesses(sources);
    EXPECT_EQ(ranking.confidence.kind, ConfidenceLevel::Kind::high);
    EXPECT_EQ(closed, 3);  // the closed database was retried
    // The transposition (share 0.5), the right index (h: 50 of 60), the mastery
    // slot's pair, then the key accuracy fallback on h.
    std::vector<std::string> targets;
    for (const auto& d : ranking.diagnoses) targets.push_back(d.target);
    EXPECT_EQ(targets, (std::vector<std::string>{"he/eh", "h,j,m,n,u,y", "t→h", "H"}));
}

}  // namespace
}  // namespace tarnwick
