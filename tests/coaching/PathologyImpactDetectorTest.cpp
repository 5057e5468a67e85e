#include <gtest/gtest.h>

#include "tests/support/InsightDatabaseSupport.hpp"
#include "coaching/pipeline/PathologyImpactDetector.hpp"
#include "models/records/TypingBurst.hpp"

namespace tarnwick {
namespace {

constexpr const char* kSource = "com.apple.keylayout.US";

class PathologyImpactDetectorTest : public ::testing::Test {
protected:
    void addBurst(double wpm, std::int64_t chars, const std::string& source = kSource) {
        database.write([&](Connection& db) {
            TypingBurst burst;
            burst.date = "2025-06-15";
            burst.wpm = wpm;
            burst.charCount = chars;
            burst.inputSourceId = source;
            insertRecord(db, burst);
        });
    }
    // Fifteen ranked key pairs (no class of their own) and the Shift row of
    // "q", 200 presses at 100 ms against `baselineMs` without Shift.
    void addShiftedKey(double baselineMs) {
        database.write([&](Connection& db) {
            for (int i = 0; i < 15; ++i) {
                db.run("INSERT INTO letter_transitions (from_char, to_char, input_source_id, total_count, error_count, "
                       "error_rate, ema_flight_ms) VALUES ('a', ?, ?, 40, 0, 0, 250)",
                       std::string(1, static_cast<char>('b' + i)), std::string(kSource));
            }
            db.run("INSERT INTO key_stats_v2 (key_char, total_presses, correct_presses, keycode, input_source_id, "
                   "modifier_flags, sum_flight_ms, flight_count, pathology_class) "
                   "VALUES ('q', 200, 190, 24, ?, 1, 20000, 200, 'shift_chord'), "
                   "('q', 200, 200, 24, ?, 0, ?, 200, NULL)",
                   std::string(kSource), std::string(kSource), baselineMs * 200);
        });
    }

    test::InsightDatabase database;
};

TEST_F(PathologyImpactDetectorTest, BaselineSpeedWeighsBurstsByCharacters) {
    EXPECT_EQ(fetchBaselineWPM(kSource, 42, *database.manager), 42.0);  // no bursts
    addBurst(60, 0);
    addBurst(80, 0);
    addBurst(500, 100, "other");
    EXPECT_EQ(fetchBaselineWPM(kSource, 42, *database.manager), 70.0);  // no characters: the plain mean
    addBurst(90, 300);
    addBurst(50, 100);
    EXPECT_EQ(fetchBaselineWPM(kSource, 42, *database.manager), 80.0);
}

TEST_F(PathologyImpactDetectorTest, LeaderFromFivePercentDrag) {
    SessionFindings findings;
    findings.result.wpm = 40;
    addShiftedKey(95.0);  // 5 ms of every 100: exactly the threshold
    const auto candidate = detectPathologyImpact(findings, TrainingRegime::sportPolish, kSource, *database.manager);
    ASSERT_TRUE(candidate);
    EXPECT_EQ(candidate->type, InsightType::pathologyImpact);
    EXPECT_DOUBLE_EQ(candidate->signal, 0.05);
    EXPECT_EQ(candidate->attributionTarget,
              (AttributionTarget{"shift_chord", MasteryTarget::EntityType::bigram}));
    EXPECT_EQ(candidate->drillTypeAffinity.at(DrillType::contrast), 1.1);
    const auto& facts = std::get<InsightFacts::PathologyImpact>(candidate->facts.value).value;
    EXPECT_EQ(facts.leaderClass, PathologyClass::shiftChord);
    EXPECT_DOUBLE_EQ(facts.leaderWPMCost, 2.0);  // 5% of the drill's 40 WPM: no bursts
    ASSERT_EQ(facts.topPathologies.size(), 1u);
    EXPECT_FALSE(facts.leaderTentative);  // 200 presses: confidence 0.6
    EXPECT_EQ(detectPathologyImpact(findings, std::nullopt, kSource, *database.manager), std::nullopt);
}

TEST_F(PathologyImpactDetectorTest, NoCandidateBelowFivePercent) {
    addShiftedKey(95.01);
    SessionFindings findings;
    findings.result.wpm = 40;
    EXPECT_EQ(detectPathologyImpact(findings, TrainingRegime::sportPolish, kSource, *database.manager), std::nullopt);
}

}  // namespace
}  // namespace tarnwick
