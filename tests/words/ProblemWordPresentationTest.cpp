#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "models/queries/ProblemWordQueries.hpp"
#include "models/queries/WordHistoryQueries.hpp"
#include "words/ProblemWordPresentation.hpp"

namespace tarnwick {
namespace {

namespace P = ProblemWordPresentation;
using TrendSignal = word_history_queries::WordTrendSignal;
using Word = problem_word_queries::ProblemWord;

DrillAttribution attributionOf(const std::string& pattern, double improvement) {
    DrillAttribution attribution;
    attribution.pattern = pattern;
    attribution.improvementPct = improvement;
    return attribution;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (auto end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
        out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    out.push_back(text.substr(start));
    return out;
}

TEST(ProblemWordPresentationTest, CombinesRealTypingAndDrillImprovementAtThreePoints) {
    struct Case {
        const char* name;
        std::optional<TrendSignal> signal;
        std::optional<double> attribution;
        std::optional<P::TrendOutcome> outcome;
        std::vector<std::string> tooltip;
    };
    const std::vector<Case> cases{
        {"improved 10pp", TrendSignal{0.30, 0.40}, {}, P::TrendOutcome::improving,
         {"Combined trend: improving", "Real typing: improved 10.0pp (prev10 40% \u2192 last10 30%)",
          "Drill transfer: no attribution yet"}},
        {"worsened 2pp is stable", TrendSignal{0.32, 0.30}, {}, P::TrendOutcome::stable,
         {"Combined trend: stable", "Real typing: worsened 2.0pp (prev10 30% \u2192 last10 32%)",
          "Drill transfer: no attribution yet"}},
        {"drill lifts it over", TrendSignal{0.32, 0.30}, 0.06, P::TrendOutcome::improving, {}},
        {"just below in doubles", TrendSignal{0.32, 0.30}, 0.05, P::TrendOutcome::stable, {}},
        {"exactly -0.03 regresses", TrendSignal{0.33, 0.30}, {}, P::TrendOutcome::regressing, {}},
        // 0.03 itself, with no rounding on the way: the bounds belong to the outcomes.
        {"0.03 improves", TrendSignal{0.0, 0.03}, {}, P::TrendOutcome::improving, {}},
        {"-0.03 regresses", TrendSignal{0.03, 0.0}, {}, P::TrendOutcome::regressing, {}},
        {"drill alone regresses", std::nullopt, -0.10, P::TrendOutcome::regressing,
         {"Combined trend: regressing", "Real typing: not enough data", "Drill transfer: -10% since drill"}},
        {"only a recent rate: no arrow", TrendSignal{0.25, std::nullopt}, {}, std::nullopt, {}},
        {"recent rate and a zero drill", TrendSignal{0.25, std::nullopt}, 0.0, P::TrendOutcome::stable,
         {"Combined trend: stable", "Real typing: need more history (last10 25%)", "Drill transfer: +0% since drill"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::map<std::string, TrendSignal> signals;
        if (c.signal) signals["dont"] = *c.signal;
        std::optional<DrillAttribution> attribution;
        if (c.attribution) attribution = attributionOf("on", *c.attribution);
        // The curly apostrophe finds the signal of the plain form.
        const auto trend = P::combinedTrend("Don\u2019t", attribution, signals);
        ASSERT_EQ(trend.has_value(), c.outcome.has_value());
        if (!trend) continue;
        EXPECT_EQ(trend->outcome, *c.outcome);
        if (!c.tooltip.empty()) {
            EXPECT_EQ(lines(trend->tooltipText), c.tooltip);
        }
    }
}

TEST(ProblemWordPresentationTest, PicksTheBestAttributionWhosePatternIsInTheWord) {
    const std::vector<DrillAttribution> attributions{attributionOf("he", 0.08), attributionOf("zz", 0.5),
                                                     attributionOf("th", 0.12), attributionOf("ei", 0.12),
                                                     attributionOf("n't", 0.9)};
    EXPECT_EQ(P::attribution("Their", attributions)->pattern, "th");  // first of the two best
    EXPECT_FALSE(P::attribution("dont", attributions));               // the apostrophe stays in the word
    EXPECT_EQ(P::attribution("don't", attributions)->pattern, "n't");
}

TEST(ProblemWordPresentationTest, BandsErrorRatesAndWritesLastSeen) {
    const std::pair<double, P::ErrorRateTone> tones[] = {
        {0.5001, P::ErrorRateTone::red}, {0.5, P::ErrorRateTone::orange}, {0.3, P::ErrorRateTone::yellow},
        {0.2, P::ErrorRateTone::plain}};
    for (const auto& [rate, tone] : tones) EXPECT_EQ(P::errorRateTone(rate), tone) << rate;

    const double now = 1'700'000'000;
    const std::pair<double, const char*> seen[] = {{42, "42s ago"}, {59, "59s ago"}, {60, "1m ago"},
                                                   {3599, "59m ago"}, {3600, "1h ago"}, {86399, "23h ago"},
                                                   {86400, "1d ago"}, {-3, "-3s ago"}};
    for (const auto& [ago, text] : seen) {
        EXPECT_EQ(P::formatLastSeen(static_cast<std::int64_t>((now - ago) * 1000), now), text) << ago;
    }
}

TEST(ProblemWordPresentationTest, DrillsTheLeastRecentlyDrilledFifteenWords) {
    std::vector<Word> words;
    for (int i = 0; i < 20; ++i) words.push_back({"w" + std::to_string(i), "", 0.2, 1, 0, 0, 0});
    // The first five were drilled on this layout, w3 longest ago.
    const std::map<std::string, std::int64_t> drilled{{"w0", 50}, {"w1", 40}, {"w2", 30}, {"w3", 10}, {"w4", 20}};
    const auto ordered = P::orderByLastDrilled(words, drilled);
    const auto drill = P::makeProblemWordsDiagnosis(ordered);
    EXPECT_EQ(drill.target, "w5,w6,w7,w8,w9,w10,w11,w12,w13,w14,w15,w16,w17,w18,w19");
    EXPECT_EQ(ordered[15].finalWord, "w3");
    EXPECT_EQ(ordered[19].finalWord, "w0");
    EXPECT_EQ(drill.drillType, DrillType::wordReplay);
    EXPECT_EQ(drill.exerciseFormat, DrillFormat::flashCards);
    EXPECT_EQ(drill.explanation,
              "Your 15 weakest words by error rate. Focused repetition will lock in the correct patterns.");
    EXPECT_DOUBLE_EQ(drill.severity, 0.4);
    EXPECT_DOUBLE_EQ(drill.baselineAccuracy, 80);

    const auto none = P::makeProblemWordsDiagnosis({});
    EXPECT_EQ(none.target, "");
    EXPECT_EQ(none.explanation, "No problem words found.");
    EXPECT_EQ(none.baselineAccuracy, 100);
}

}  // namespace
}  // namespace tarnwick
