#include <gtest/gtest.h>

#include <cmath>

#include "diagnosis/RhythmClassifier.hpp"

namespace tarnwick {
namespace {

using Kind = RhythmClassifier::Kind;

DrillRep cleanRep(double ms) {
    DrillRep rep;
    rep.durationMs = ms;
    rep.clean = true;
    return rep;
}
DrillRep slip(const char* intended, const char* typed, double ms = 300) {
    DrillRep rep;
    rep.durationMs = ms;
    rep.errorTyped = typed;
    rep.errorIntended = intended;
    return rep;
}

// `n` reps; the last third `lateFactor` times as fast as the rest.
std::vector<DrillRep> paced(std::size_t n, double lateFactor) {
    std::vector<DrillRep> reps(n, cleanRep(300));
    for (std::size_t i = n - n / 3; i < n; ++i) reps[i].durationMs = 300 / lateFactor;
    return reps;
}

TEST(RhythmClassifierTest, KindsFromRepsAndVariability) {
    auto tenWithSlips = [](std::vector<DrillRep> slips) {
        std::vector<DrillRep> reps(10 - slips.size(), cleanRep(300));
        reps.insert(reps.end(), slips.begin(), slips.end());
        return reps;
    };
    struct Case {
        const char* name;
        std::optional<double> cv;
        std::vector<DrillRep> reps;
        bool firstLook, escaped, mastered;
        Kind kind;
        std::optional<double> ratio;
    };
    const std::vector<Case> cases = {
        {"seven reps", 0.1, paced(7, 1.5), false, false, false, Kind::factualFallback, std::nullopt},
        {"first look", 0.1, paced(9, 1.0), true, false, false, Kind::factualFallback, std::nullopt},
        {"escaped early", 0.1, paced(9, 1.0), false, true, false, Kind::factualFallback, std::nullopt},
        {"clustered", 0.1,
         tenWithSlips({slip("a", "s"), slip("a", "s"), slip("a", "s"), slip("d", "f")}), false, false, false,
         Kind::clustered, std::nullopt},
        {"two of four is no cluster", 0.1,
         tenWithSlips({slip("a", "s"), slip("a", "s"), slip("d", "f"), slip("g", "h")}), false, false, false,
         Kind::steady, 1.0},
        {"three of six is no cluster", 0.1,
         tenWithSlips({slip("a", "s"), slip("a", "s"), slip("a", "s"), slip("d", "f"), slip("g", "h"),
                       slip("j", "k")}),
         false, false, false, Kind::steady, 1.0},
        {"four of six", 0.1,
         tenWithSlips({slip("a", "s"), slip("a", "s"), slip("a", "s"), slip("a", "s"), slip("g", "h"),
                       slip("j", "k")}),
         false, false, false, Kind::clustered, std::nullopt},
        {"clean sweep despite high cv", 0.9, paced(12, 1.0), false, false, true, Kind::cleanSweep, std::nullopt},
        {"no cv", std::nullopt, paced(12, 1.0), false, false, false, Kind::factualFallback, std::nullopt},
        {"steady accelerating", 0.15, paced(12, 1.1), false, false, false, Kind::steadyAccelerating, 1.1},
        {"steady", 0.15, paced(12, 1.05), false, false, false, Kind::steady, 1.05},
        {"uneven", 0.3, paced(12, 1.0), false, false, false, Kind::uneven, 1.0},
        {"between bounds", 0.25, paced(12, 1.0), false, false, false, Kind::factualFallback, std::nullopt},
        {"nan cv", NAN, paced(12, 1.0), false, false, false, Kind::factualFallback, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto result = RhythmClassifier::classify(c.cv, c.reps, c.firstLook, c.escaped, c.mastered);
        EXPECT_EQ(result.kind, c.kind) << c.name;
        ASSERT_EQ(result.accelerationRatio.has_value(), c.ratio.has_value()) << c.name;
        if (c.ratio) {
            EXPECT_NEAR(*result.accelerationRatio, *c.ratio, 1e-9) << c.name;
        }
        EXPECT_EQ(result.totalCount, int(c.reps.size())) << c.name;
    }
}

TEST(RhythmClassifierTest, FallbackDescriptionCountsCleanWords) {
    auto reps = paced(12, 1.0);
    reps[0] = slip("a", "s");
    reps[5] = slip("d", "f");
    reps[9] = slip("g", "h");
    const auto result = RhythmClassifier::classify(0.25, reps, false, false, false);
    EXPECT_EQ(result.description(), "Pattern: 9/12 clean words recorded.");
    EXPECT_EQ((RhythmClassifier::Result{Kind::uneven, {}, 0, 0}).description(), "Pattern: pace bounced between words.");
}

TEST(RhythmClassifierTest, AccelerationRatioEdges) {
    EXPECT_FALSE(RhythmClassifier::accelerationRatio(paced(5, 2.0)));
    auto zeroEarly = paced(6, 1.0);
    zeroEarly[0].durationMs = zeroEarly[1].durationMs = 0;
    EXPECT_FALSE(RhythmClassifier::accelerationRatio(zeroEarly));
    auto oneZero = paced(6, 1.0);
    oneZero[0].durationMs = 0;  // speed 0 within its third: mean halves
    EXPECT_NEAR(*RhythmClassifier::accelerationRatio(oneZero), 2.0, 1e-9);
}

}  // namespace
}  // namespace tarnwick
