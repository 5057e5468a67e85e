#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "diagnosis/RadarAxisReadings.hpp"

namespace tarnwick {
namespace {

using Axis = RadarAxisID;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

Classification classificationWith(DialOutcome speed, DialOutcome accuracy, DialOutcome rhythm,
                                   ClassificationState state = ClassificationState::provisional,
                                   std::optional<Stage> stage = std::nullopt) {
    Classification c;
    c.state = state;
    c.stage = stage;
    c.dials.averageWPM = std::move(speed);
    c.dials.accuracy = std::move(accuracy);
    c.dials.rhythm = std::move(rhythm);
    return c;
}

TEST(RadarAxisReadings, ScoresByAxisDirection) {
    struct Case {
        Axis axis;
        double value;
        double score;
    };
    for (const auto& c : std::vector<Case>{
             {Axis::accuracy, 0.8, 0},  {Axis::accuracy, 0.9, 0.5},  {Axis::accuracy, 1.0, 1},
             {Axis::speed, 60, 0.5},    {Axis::speed, 130, 1},       {Axis::rhythm, 0.3, 0.76},
             {Axis::fingerBalance, 0.1, 0.75}, {Axis::consistency, 25, 0}, {Axis::consistency, -3, 1},
             {Axis::stamina, 0.85, 0.5}, {Axis::stamina, 1.2, 1},
             {Axis::speed, kNaN, 0},    {Axis::stamina, kNaN, 0},    {Axis::rhythm, kNaN, 1},
         }) {
        EXPECT_NEAR(radarScore(c.axis, c.value), c.score, 1e-12)
            << radarAxisInfo(c.axis).label << " " << c.value;
    }
}

TEST(RadarAxisReadings, MissingOrNonFiniteInputsCalibrate) {
    const RadarMetrics metrics{7.5, std::nullopt, kNaN};
    // No classification: the dial axes calibrate, metric axes still read.
    EXPECT_TRUE(radarReading(Axis::speed, std::nullopt, metrics).calibrating);
    EXPECT_EQ(radarReading(Axis::consistency, std::nullopt, metrics), (RadarReading{0.625, 0.625, false, 7.5}));
    EXPECT_TRUE(radarReading(Axis::stamina, std::nullopt, metrics).calibrating);
    // A NaN variation is not "perfectly balanced".
    EXPECT_EQ(radarReading(Axis::fingerBalance, std::nullopt, metrics), RadarReading{});

    const auto c = classificationWith(DialOutcome::inProgress(54.4, 60, 0.9), DialOutcome::met(0.9634, 0.95),
                                      DialOutcome::missing("no rhythm"));
    const auto met = classificationWith(DialOutcome::met(54.4, 50), DialOutcome::met(0.9634, 0.95),
                                        DialOutcome::missing("no rhythm"));
    EXPECT_EQ(radarReading(Axis::speed, c, std::nullopt), radarReading(Axis::speed, met, std::nullopt));
    EXPECT_TRUE(radarReading(Axis::rhythm, c, std::nullopt).calibrating);
    EXPECT_EQ(radarReading(Axis::accuracy, c, std::nullopt).rawObserved, 0.9634);
}

TEST(RadarAxisReadings, ValueTextsAndPoints) {
    EXPECT_EQ(formatRadarValue(Axis::speed, 54.4), "54 WPM");
    EXPECT_EQ(formatRadarValue(Axis::accuracy, 0.9634), "96.3%");
    EXPECT_EQ(formatRadarValue(Axis::consistency, 7.5), "8 WPM");
    EXPECT_EQ(formatRadarValue(Axis::rhythm, 0.4213), "0.42");
    EXPECT_EQ(formatRadarValue(Axis::stamina, 0.93), "0.93\u00D7");
    EXPECT_EQ(radarPercent(0.125), 13);
    EXPECT_EQ(radarPercent(kNaN), 0);

    const auto top = axisPoint(Axis::speed, 1, 100, 100, 50);
    EXPECT_NEAR(top[0], 100, 1e-9);
    EXPECT_NEAR(top[1], 50, 1e-9);
    const auto bottom = axisPoint(Axis::rhythm, 0.5, 100, 100, 50);
    EXPECT_NEAR(bottom[1], 125, 1e-9);
}

TEST(RadarAxisReadings, SpokenSummary) {
    EXPECT_EQ(typingCharacterAccessibilitySummary(std::nullopt, RadarMetrics{5, 1, 0.1}),
              "Typing character card. No data yet. Type naturally to build your profile.");
    const auto provisional = classificationWith(DialOutcome::met(54, 50), DialOutcome::met(0.9, 0.9),
                                                DialOutcome::met(0.3, 0.4));
    EXPECT_EQ(typingCharacterAccessibilitySummary(provisional, std::nullopt),
              "Typing character radar chart. Provisional. Speed: 45 out of 100, current 54 WPM. "
              "Accuracy: 50 out of 100, current 90.0%. Consistency: calibrating. "
              "Rhythm: 76 out of 100, timing wobble 0.30. Stamina: calibrating. Finger Balance: calibrating.");
    auto confirmed = provisional;
    confirmed.state = ClassificationState::confirmed;
    confirmed.stage = Stage::consistent50;
    EXPECT_EQ(typingCharacterAccessibilitySummary(confirmed, std::nullopt).rfind(
                  "Typing character radar chart. Confirmed at Stage 50. ", 0),
              0u);
}

}  // namespace
}  // namespace tarnwick
