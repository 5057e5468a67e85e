#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "curriculum/WeaknessDiagnosisEntry.hpp"
#include "models/DatabaseQueryIntent.hpp"
#include "models/queries/DiagnosisHistoryQueries.hpp"
#include "models/queries/WordEventInsertQueries.hpp"
#include "models/records/DrillRecords.hpp"
#include "models/records/KeyStat.hpp"
#include "models/records/LetterTransition.hpp"
#include "shared/Formatters.hpp"
#include "tests/support/InsightDatabaseSupport.hpp"

namespace tarnwick {
namespace {

using test::kInsightHour;

// The diagnosis reads its days back from the real clock itself: the fixture's rows follow it.
std::int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::vector<std::string> targetsOf(const std::vector<DrillDiagnosis>& list) {
    std::vector<std::string> targets;
    for (const auto& d : list) targets.push_back(d.target);
    return targets;
}

// Sixty words of the last three days in two applications, ten of them "teh"
// corrected to "the"; a computed mastery for t and a daily count of mostly
// transpositions.
class WeaknessDiagnosisEntryTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto now = nowMs();
        const auto start = now - 60 * kInsightHour;
        database.write([&](Connection& db) {
            for (int i = 0; i < 60; ++i) {
                WordEvent event;
                event.timestamp = start + i * kInsightHour;
                event.finalWord = "the";
                event.firstAttempt = i < 10 ? "teh" : "the";
                event.wasCorrected = i < 10;
                event.appBundleId = i % 2 ? "org.example.mail" : "org.example.editor";
                event.inputSourceId = "us";
                event.durationMs = 600;
                event.isRealWord = 1;
                event.intendedKeys = R"(["t","h","e"])";
                event.errorKeys = i < 10 ? R"(["h"])" : "[]";
                word_event_insert_queries::insertWordEvent(event, db);
            }
            db.run("INSERT INTO key_stats_v2 (keycode, input_source_id, key_char, modifier_flags, total_presses,"
                   " correct_presses, mastery_score, recent_mastery, last_mastery_compute)"
                   " VALUES (17, 'us', 't', 0, 60, 60, 42, 42, 1)");
        });
        DailyStat day =
            test::dailyRow(formatDayKey(std::chrono::system_clock::time_point(std::chrono::milliseconds(now))), 60, 90);
        day.transpositionCount = 20;
        day.substitutionCount = 20;
        database.day(day);
    }

    void improve(const std::string& pattern) {
        database.write([&](Connection& db) {
            DrillSession session;
            session.timestamp = nowMs();
            session.drillType = "contrast";
            session.targets = pattern;
            insertRecord(db, session);
            DrillBaseline baseline{std::nullopt, *session.id, pattern, PatternType::bigram, "us", 0.2, 40, 1000.0};
            insertRecord(db, baseline);
            DrillAttribution attribution{std::nullopt, *session.id, *baseline.id, pattern, PatternType::bigram,
                                         0.2, 0.1, 50.0, 12, 2000.0, AttributionStatus::improved, std::nullopt};
            insertRecord(db, attribution);
        });
    }

    test::InsightDatabase database;
};

TEST_F(WeaknessDiagnosisEntryTest, RanksTheStoredWeaknessesAndDropsImprovedPatterns) {
    const auto ranking = DiagnosisEngine::rankWeaknesses("us", *database.manager);
    EXPECT_EQ(ranking.confidence.kind, ConfidenceLevel::Kind::high);
    const auto ranked = targetsOf(ranking.diagnoses);
    EXPECT_NE(std::find(ranked.begin(), ranked.end(), "he/eh"), ranked.end());
    EXPECT_NE(std::find(ranked.begin(), ranked.end(), "T"), ranked.end());  // from the stored mastery

    auto diagnosed = DiagnosisEngine::diagnose("us", *database.manager, std::nullopt);
    EXPECT_EQ(diagnosed.confidence.kind, ConfidenceLevel::Kind::high);
    ASSERT_FALSE(diagnosed.diagnoses.empty());
    auto targets = targetsOf(diagnosed.diagnoses);
    EXPECT_NE(std::find(targets.begin(), targets.end(), "he/eh"), targets.end());

    improve("he/eh");
    targets = targetsOf(DiagnosisEngine::diagnose("us", *database.manager, std::nullopt).diagnoses);
    EXPECT_EQ(std::find(targets.begin(), targets.end(), "he/eh"), targets.end());
}

// A tab's first load reads the month's pages beside each other: the same ranking.
TEST_F(WeaknessDiagnosisEntryTest, TheForegroundRankingIsTheBackgroundOne) {
    const auto ranked = [&](DatabaseQueryIntent intent) {
        ScopedDatabaseQueryIntent scope(intent);
        const auto ranking = DiagnosisEngine::rankWeaknesses("us", *database.manager);
        std::vector<std::string> lines{std::to_string(static_cast<int>(ranking.confidence.kind))};
        for (const auto& d : ranking.diagnoses) lines.push_back(d.target + "|" + std::to_string(d.severity));
        return lines;
    };
    const auto background = ranked(DatabaseQueryIntent::background);
    EXPECT_GT(background.size(), 2u);
    EXPECT_EQ(ranked(DatabaseQueryIntent::foreground), background);
}

TEST_F(WeaknessDiagnosisEntryTest, AnotherSourceOrAClosedDatabaseHasNoDiagnosis) {
    auto other = DiagnosisEngine::diagnose("de", *database.manager, std::nullopt);
    EXPECT_EQ(other.confidence.kind, ConfidenceLevel::Kind::none);

    database.manager->shutdown();
    const auto closed = DiagnosisEngine::diagnose("us", *database.manager, std::nullopt);
    EXPECT_EQ(closed.confidence.kind, ConfidenceLevel::Kind::none);
}

TEST_F(WeaknessDiagnosisEntryTest, WeakestTransitionsQueryOrdersByMasteryAndDecline) {
    database.write([](Connection& db) {
        const char* rows[] = {
            "('a', 'b', 'us', 40, 70, 70)",  // priority 0.30
            "('c', 'd', 'us', 40, 80, 40)",  // 0.20 + 0.20 = 0.40
            "('e', 'f', 'us', 19, 10, 10)",  // too few
            "('g', 'h', 'us', 40, 0, 0)",    // no mastery yet
            "('i', 'j', 'de', 40, 10, 10)",  // another source
        };
        for (const char* row : rows) {
            db.run(std::string("INSERT INTO letter_transitions (from_char, to_char, input_source_id, total_count,"
                               " mastery_score, recent_mastery) VALUES ") +
                   row);
        }
    });
    const auto found = database.read([](Connection& reader) {
        return diagnosis_history_queries::fetchWeakestTransitionsByMastery(reader, "us", 6);
    });
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].fromChar, "c");
    EXPECT_EQ(found[1].fromChar, "a");
}

}  // namespace
}  // namespace tarnwick
