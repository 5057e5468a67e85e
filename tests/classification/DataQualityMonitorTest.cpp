#include <gtest/gtest.h>

#include "tests/support/StageTestSupport.hpp"
#include "classification/DataQualityMonitor.hpp"
#include "diagnostics/AppLog.hpp"
#include "tests/support/TempHome.hpp"

namespace tarnwick {
namespace {

class DataQualityMonitorTest : public ::testing::Test {
protected:
    void SetUp() override { DataQualityMonitor::clearStoredWarnings(); }
    void TearDown() override { DataQualityMonitor::clearStoredWarnings(); }

    // `total` transitions of one source without layout family, `anomalies`
    // of them without pathology class either.
    void addTransitions(const std::string& source, int total, int anomalies) {
        db.write([&](Connection& c) {
            for (int i = 0; i < total; ++i) {
                LetterTransition t;
                t.fromChar = "k" + std::to_string(i);
                t.toChar = "x";
                t.inputSourceId = source;
                if (i >= anomalies) t.pathologyClass = PathologyClass::sfb;
                insertRecord(c, t);
            }
        });
    }

    test::TempHome home;
    test::StageDatabase db;
};

TEST_F(DataQualityMonitorTest, WarnsForLargeGroupsWithPoorCoverage) {
    addTransitions("us", 1000, 250);  // 25 %
    addTransitions("de", 999, 999);   // too few to judge
    addTransitions("fr", 1000, 199);  // below 20 %
    DataQualityMonitor::evaluateAll(*db.manager);
    const auto warnings = DataQualityMonitor::storedWarnings();
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].ruleId, "classification_coverage");
    EXPECT_EQ(warnings[0].detail["input_source_id"], "us");
    EXPECT_EQ(warnings[0].detail["n_total"], 1000);
    const auto& summary = warnings[0].summary;
    EXPECT_EQ(summary.rfind("low classification coverage for us (family=<null>)", 0), 0u) << summary;
    EXPECT_NE(summary.find("n_total=1000, anomaly_pct=25.0%"), std::string::npos) << summary;
    const auto lines = AppLog::recentLines(3);
    EXPECT_NE(lines.back().find("warn_data_quality_rule_summary warning_count=1"), std::string::npos);
}

TEST_F(DataQualityMonitorTest, StoreKeepsTheNewestHundred) {
    std::vector<DataQualityWarning> batch(95);
    for (int i = 0; i < 95; ++i) batch[i].ms = i;
    DataQualityMonitor::appendWarnings(batch);
    std::vector<DataQualityWarning> more(10);
    for (int i = 0; i < 10; ++i) more[i].ms = 95 + i;
    DataQualityMonitor::appendWarnings(more);
    const auto stored = DataQualityMonitor::storedWarnings();
    ASSERT_EQ(stored.size(), 100u);
    EXPECT_EQ(stored.front().ms, 5);
    EXPECT_EQ(stored.back().ms, 104);
}

TEST_F(DataQualityMonitorTest, FailingRuleIsLoggedAndAddsNothing) {
    db.manager->shutdown();
    DataQualityMonitor::evaluateAll(*db.manager);
    EXPECT_TRUE(DataQualityMonitor::storedWarnings().empty());
    const auto lines = AppLog::recentLines(3);
    EXPECT_NE(lines.back().find("dataqualitymonitor_rule_failed"), std::string::npos);
}

}  // namespace
}  // namespace tarnwick
