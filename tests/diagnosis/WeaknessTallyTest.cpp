#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>

#include <unicode/timezone.h>

#include "diagnosis/WeaknessDetectors.hpp"
#include "diagnosis/WeaknessRanking.hpp"
#include "diagnosis/WeaknessTallyBytes.hpp"
#include "models/ConsistencyStatistics.hpp"
#include "shared/Formatters.hpp"
#include "tests/support/MigrationTestSupport.hpp"

namespace tarnwick {
namespace weakness_tally_test {

using namespace DiagnosisEngine;

constexpr std::int64_t kStart = 1'765'800'000'000;  // December 2025
constexpr std::int64_t kMinute = 60'000;

// A month of varied typing: three applications and drills, corrected words
// with swapped, wrong and missing letters, misspellings, words without key
// lists or durations, and pauses that start new sessions. Fixed seed: the
// same month every run.
std::vector<DiagnosisWordEvent> variedMonth() {
    const std::vector<std::string> words{"the",   "and",   "with",   "they",   "from",  "would", "there",
                                         "their", "which", "about",  "could",  "other", "ready", "deck",
                                         "Über",  "it's",  "cedar",  "minimum", "fund",  "jump",  "number"};
    const std::vector<std::string> apps{"org.example.editor", "org.example.browser", "org.example.mail",
                                        "com.tarnwick.drill"};
    std::mt19937 random(20251218);
    auto below = [&](std::uint32_t n) { return static_cast<std::size_t>(random() % n); };
    std::vector<DiagnosisWordEvent> rows;
    std::int64_t at = kStart;
    for (int i = 0; i < 2400; ++i) {
        at += below(5) == 0 ? (40 + below(600)) * kMinute : 300 + static_cast<std::int64_t>(below(2000));
        const auto& word = words[below(words.size())];
        std::string attempt = word;
        std::vector<std::string> errors;
        switch (below(8)) {
            case 0:  // neighbouring letters swapped
                if (word.size() > 3) {
                    std::swap(attempt[1], attempt[2]);
                    errors = {std::string(1, word[2])};
                }
                break;
            case 1:  // one wrong letter
                attempt[word.size() - 1] = 'x';
                errors = {std::string(1, word[word.size() - 1])};
                break;
            case 2:  // one letter missing
                attempt.erase(0, 1);
                errors = {std::string(1, word[0]), "e"};
                break;
            default: break;
        }
        DiagnosisWordEvent row;
        row.timestamp = at;
        row.appBundleId = apps[below(apps.size())];
        row.finalWord = word;
        row.firstAttempt = attempt;
        row.wasCorrected = attempt != word;
        row.wasMisspelled = below(25) == 0;
        row.isRealWord = 1;
        std::string intended = "[";
        for (std::size_t c = 0; c < word.size(); ++c) intended += (c ? ",\"" : "\"") + word.substr(c, 1) + "\"";
        if (below(30) != 0) row.intendedKeys = intended + "]";
        std::string errorJson = "[";
        for (std::size_t e = 0; e < errors.size(); ++e) errorJson += (e ? ",\"" : "\"") + errors[e] + "\"";
        if (!errors.empty() || below(3) == 0) row.errorKeys = errorJson + "]";
        if (below(20) != 0) row.durationMs = 150 + static_cast<std::int64_t>(below(900));
        rows.push_back(std::move(row));
    }
    return rows;
}

std::string describe(const DrillDiagnosis& diagnosis) {
    char figures[64];
    std::snprintf(figures, sizeof figures, "%.6f|%.6f", diagnosis.severity, diagnosis.baselineAccuracy);
    return std::to_string(static_cast<int>(diagnosis.drillType)) + "|" + diagnosis.target + "|" +
           diagnosis.explanation + "|" + figures;
}

std::vector<std::string> describe(const WeaknessRanking& ranking) {
    std::vector<std::string> lines{std::to_string(static_cast<int>(ranking.confidence.kind))};
    for (const auto& diagnosis : ranking.diagnoses) lines.push_back(describe(diagnosis));
    return lines;
}

std::vector<ParsedDiagnosisEvent> parsed(std::vector<DiagnosisWordEvent> rows) {
    std::vector<ParsedDiagnosisEvent> events;
    for (auto& row : rows) events.push_back(parseEvent(std::move(row)));
    return events;
}

// Burst speeds that rise as a day's share of corrected words rises, so the
// speed detector finds accuracy falling on fast days.
std::map<std::string, double> speedsFallingWithAccuracy() {
    std::map<std::string, std::pair<int, int>> days;  // words, corrected
    for (const auto& row : variedMonth()) {
        auto& day = days[formatDayKey(std::chrono::system_clock::time_point(std::chrono::milliseconds(row.timestamp)))];
        ++day.first;
        day.second += row.wasCorrected ? 1 : 0;
    }
    std::map<std::string, double> wpm;
    for (const auto& [key, day] : days) wpm[key] = 30.0 + 200.0 * day.second / day.first;
    return wpm;
}

WeaknessSources monthSources(std::map<std::string, double> wpmByDay, std::optional<std::string> slowest) {
    WeaknessSources sources;
    sources.words = [] {
        WeaknessTally tally;
        for (auto& row : variedMonth()) tally.add(parseEvent(std::move(row)));
        return tally;
    };
    sources.dailyStats = [] {
        DailyStat day;
        day.transpositionCount = 30;
        day.substitutionCount = 90;
        day.omissionCount = 40;
        return std::vector<DailyStat>{day};
    };
    sources.dailyWpm = [wpmByDay] { return wpmByDay; };
    sources.slowestLetter = [slowest](std::int64_t minimum) -> std::optional<std::string> {
        return minimum >= 50 ? std::nullopt : slowest;
    };
    sources.fingers = qwertyFingerMap();
    sources.sleep = [](std::int64_t) {};
    return sources;
}

const std::string kReach = "9|U→N|Your U→N reach has 33% error rate on incoming transitions|1.000000|67.289720";
const std::string kFinger = "8|c,d,e|Your Left Middle keys (c, d, e) are at 80% accuracy|0.706633|80.867347";
const std::string kTransposition = "11|he/eh|19% of your errors are transpositions around he/eh|0.468750|81.250000";
const std::string kTransition = "1|h→e|You mistype the h→e transition 22% of the time|0.444056|77.797203";
const std::string kKey = "0|E|Your E key accuracy is 72% — below 95% in the last 30 days|0.245708|71.657754";

// The expected figures are what the ranking gave when it held the month's
// parsed words and each detector walked them again: counted one word at a
// time, every detector must still find the same.
TEST(WeaknessTallyTest, VariedMonthRanksAsWhenTheMonthWasHeld) {
    test::pinLocalTimeZoneToUtc();  // the month's days, and so its daily speeds, are UTC days
    const std::string high = std::to_string(static_cast<int>(ConfidenceLevel::Kind::high));
    struct Case {
        std::map<std::string, double> wpmByDay;
        std::optional<std::string> slowest;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases{
        {speedsFallingWithAccuracy(), "k",
         {high,
          "0|k|Your accuracy drops 19% at speeds above 101 WPM -- targeting your slowest key: k|1.000000|54.764898",
          kReach, kFinger, kTransposition, kTransition, kKey}},
        {speedsFallingWithAccuracy(), std::nullopt,  // the most mistyped letter stands in
         {high, "0|e|Your accuracy drops 19% at speeds above 101 WPM|1.000000|54.764898", kReach, kFinger,
          kTransposition, kTransition, kKey}},
        {{}, std::nullopt, {high, kReach, kFinger, kTransposition, kTransition, kKey}},
    };
    for (const auto& c : cases) EXPECT_EQ(describe(rankWeaknesses(monthSources(c.wpmByDay, c.slowest))), c.expected);

    const auto events = parsed(variedMonth());
    EXPECT_EQ(measureEvidence(events), (Evidence{919, 467, 4}));
    EXPECT_NEAR(stabilityIndex(wordWpmSamples(events)), 0.669897178, 1e-9);
    EXPECT_EQ(mostMistypedLetter(events), "e");
    EXPECT_EQ(describe(*detectKeyAccuracy(events)), kKey);
    EXPECT_EQ(describe(*detectTransitionErrors(events)), kTransition);
    EXPECT_EQ(describe(*detectFingerReach(events, qwertyFingerMap())), kReach);
    EXPECT_EQ(describe(*detectWeakFinger(events, qwertyFingerMap())), kFinger);
}

// A month read in pages beside each other is tallied page by page and joined
// in the pages' order: the same tally, and the same ranking, as one pass;
// also when each page was stored as bytes and decoded again.
TEST(WeaknessTallyTest, PagesTalliedApartAndJoinedInOrderAreTheMonthsTally) {
    test::pinLocalTimeZoneToUtc();
    const auto rows = variedMonth();
    WeaknessTally whole;
    for (auto row : rows) whole.add(parseEvent(std::move(row)));
    bool throughBytes = false;
    const auto joined = [&rows, &throughBytes] {
        WeaknessTally tally;
        for (std::size_t from = 0; from < rows.size(); from += 350) {  // pages of uneven days
            WeaknessTally page;
            for (std::size_t i = from; i < std::min(rows.size(), from + 350); ++i) {
                page.add(parseEvent(DiagnosisWordEvent(rows[i])));
            }
            if (throughBytes) {
                auto decoded = decodeWeaknessTally(encodeWeaknessTally(page));
                if (!decoded) throw std::runtime_error("a page did not decode");
                page = std::move(*decoded);
            }
            tally.merge(std::move(page));
        }
        return tally;
    };
    for (const bool stored : {false, true}) {
        SCOPED_TRACE(stored ? "stored pages" : "pages");
        throughBytes = stored;
        const WeaknessTally pages = joined();
        EXPECT_EQ(pages.errors, whole.errors);
        EXPECT_EQ(pages.sessions, whole.sessions);
        EXPECT_EQ(pages.apps, whole.apps);
        EXPECT_EQ(pages.speeds.count(), whole.speeds.count());
        EXPECT_NEAR(pages.speeds.mean(), whole.speeds.mean(), 1e-9);
        EXPECT_NEAR(pages.speeds.stabilityIndex(), stabilityIndex(wordWpmSamples(parsed(rows))), 1e-12);
        EXPECT_EQ(pages.keys.occurrences, whole.keys.occurrences);
        EXPECT_EQ(pages.keys.errors, whole.keys.errors);
        EXPECT_EQ(pages.transpositions, whole.transpositions);
        const auto stats = [](const auto& map) {
            std::vector<std::pair<int, int>> out;
            for (const auto& [key, stat] : map) out.emplace_back(stat.total, stat.errors);
            return std::pair(map.size(), out);
        };
        EXPECT_EQ(stats(pages.transitions), stats(whole.transitions));
        EXPECT_EQ(stats(pages.reaches), stats(whole.reaches));
        std::map<std::string, std::pair<int, int>> pageDays, wholeDays;
        for (const auto& [day, words] : pages.days) pageDays[day] = {words.totalWords, words.correctedWords};
        for (const auto& [day, words] : whole.days) wholeDays[day] = {words.totalWords, words.correctedWords};
        EXPECT_EQ(pageDays, wholeDays);

        auto sources = monthSources(speedsFallingWithAccuracy(), "k");
        const auto once = describe(rankWeaknesses(sources));
        sources.words = joined;
        EXPECT_EQ(describe(rankWeaknesses(sources)), once);
    }
}

// Sessions as runs of times: whatever order the times come in, and however
// the runs of parts are joined, as many as the sorted times' long gaps say.
TEST(WeaknessTallyTest, SessionRunsCountAsTheSortedTimesGaps) {
    const auto sortedCount = [](std::vector<std::int64_t> times) {
        std::sort(times.begin(), times.end());
        std::size_t sessions = times.empty() ? 0 : 1;
        for (std::size_t i = 1; i < times.size(); ++i)
            if (times[i] - times[i - 1] > kSessionGapMs) ++sessions;
        return sessions;
    };
    std::mt19937_64 random(11);
    std::uniform_int_distribution<std::int64_t> pause(0, 2 * kSessionGapMs);
    for (int round = 0; round < 50; ++round) {
        std::vector<std::int64_t> times;
        std::int64_t at = kStart;
        for (int i = 0; i < 60; ++i) times.push_back(at += pause(random) / (i % 7 == 0 ? 1 : 8));
        times.push_back(times[3] + kSessionGapMs);  // exactly the gap after another: the same session
        std::shuffle(times.begin(), times.end(), random);
        SessionSpans one;
        for (const auto time : times) one.add(time);
        SessionSpans joined;
        for (std::size_t from = 0; from < times.size(); from += 9) {
            SessionSpans part;
            for (std::size_t i = from; i < std::min(times.size(), from + 9); ++i) part.add(times[i]);
            joined.merge(part);
        }
        ASSERT_EQ(one.count(), sortedCount(times)) << round;
        ASSERT_EQ(joined, one) << round;
        ASSERT_EQ(SessionSpans::of(one.spans()), one) << round;
    }
    using Span = SessionSpans::Span;
    EXPECT_FALSE(SessionSpans::of({Span{10, 5}}));
    EXPECT_FALSE(SessionSpans::of({Span{0, 10}, Span{10 + kSessionGapMs, 20 + kSessionGapMs}})) << "within the gap";
    EXPECT_FALSE(SessionSpans::of({Span{kSessionGapMs * 3, kSessionGapMs * 3}, Span{0, 0}})) << "out of order";
}

// Stored bytes cut short, or followed by more, decode to nothing: the day is
// read from its words again.
TEST(WeaknessTallyTest, BytesThatAreNotAWholeTallyDecodeToNothing) {
    WeaknessTally tally;
    auto rows = variedMonth();
    rows.resize(40);
    for (auto& row : rows) tally.add(parseEvent(std::move(row)));
    const auto bytes = encodeWeaknessTally(tally);
    ASSERT_TRUE(decodeWeaknessTally(bytes));
    for (std::size_t size = 0; size < bytes.size(); ++size) {
        EXPECT_FALSE(decodeWeaknessTally(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + size))) << size;
    }
    auto longer = bytes;
    longer.push_back(0);
    EXPECT_FALSE(decodeWeaknessTally(longer));
    // A length larger than the bytes left is refused before anything is allocated for it.
    auto huge = bytes;
    for (int i = 8; i < 16; ++i) huge[i] = 0xff;
    EXPECT_FALSE(decodeWeaknessTally(huge));
}

// A word's letter pairs, whatever its case, with an error where the first
// attempt had another letter; ASCII words and others alike.
TEST(WeaknessTallyTest, ReachesCountLetterPairsWithoutRegardToCase) {
    WeaknessTally tally;
    for (const auto& [attempt, final] : std::vector<std::pair<std::string, std::string>>{
             {"HEllo", "Hello"}, {"Wrold", "World"}, {"Üebr", "Über"}, {"it's", "it's"}}) {
        ParsedDiagnosisEvent event;
        event.timestamp = kStart;
        event.firstAttempt = attempt;
        event.finalWord = final;
        event.wasCorrected = attempt != final;
        tally.add(event);
    }
    std::map<std::string, std::pair<int, int>> reaches;  // "from>to" -> total, errors
    for (const auto& [pair, stat] : tally.reaches) reaches[pair.from + ">" + pair.to] = {stat.total, stat.errors};
    const std::map<std::string, std::pair<int, int>> expected{
        {"h>e", {1, 0}}, {"e>l", {1, 0}}, {"l>l", {1, 0}}, {"l>o", {1, 0}},  // Hello
        {"w>o", {1, 1}}, {"o>r", {1, 1}}, {"r>l", {1, 0}}, {"l>d", {1, 0}},  // World
        {"ü>b", {1, 1}}, {"b>e", {1, 1}}, {"e>r", {1, 0}},                  // Über
        {"i>t", {1, 0}},                                                    // it's
    };
    EXPECT_EQ(reaches, expected);
}

// Each word counts on its own local day, also where a day begins inside a
// quarter hour (Monrovia's offset until 1972, -0:44:30) and where a clock
// change repeats the hour before midnight (Sao Paulo fell back at 00:00 to 23:00).
TEST(WeaknessTallyTest, WordsCountOnTheirLocalDaysWhereverTheDayBegins) {
    struct Case {
        const char* zone;
        std::int64_t midnightUtcMs;  // a local midnight, as UTC
    };
    const std::vector<Case> cases{
        {"UTC", 1'765'843'200'000},               // 2025-12-16 00:00
        {"Asia/Kathmandu", 1'765'822'500'000},    // +5:45
        {"Africa/Monrovia", 31'538'670'000},      // 1971-01-01 00:00 local, 00:44:30 UTC
        {"America/Sao_Paulo", 1'550'372'400'000},  // 2019-02-17, after the change
    };
    for (const auto& c : cases) {
        setenv("TZ", c.zone, 1);
        tzset();
        icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone(c.zone));
        WeaknessTally tally;
        std::map<std::string, int> expected;
        for (std::int64_t offset = -3 * 3'600'000; offset <= 3 * 3'600'000; offset += 7 * 60'000 + 31'000) {
            ParsedDiagnosisEvent event;
            event.timestamp = c.midnightUtcMs + offset;
            event.finalWord = event.firstAttempt = "word";
            tally.add(event);
            ++expected[formatDayKey(std::chrono::system_clock::time_point(std::chrono::milliseconds(event.timestamp)))];
        }
        std::map<std::string, int> days;
        for (const auto& [day, counts] : tally.days) days[day] = counts.totalWords;
        EXPECT_EQ(days, expected) << c.zone;
        EXPECT_EQ(days.size(), 2u) << c.zone;
    }
    test::pinLocalTimeZoneToUtc();
}

}  // namespace weakness_tally_test
}  // namespace tarnwick
