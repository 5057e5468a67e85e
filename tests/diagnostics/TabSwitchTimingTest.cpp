#include <gtest/gtest.h>

#include <string>

#include "diagnostics/PerformanceTelemetry.hpp"
#include "diagnostics/TabSwitchTiming.hpp"
#include "tests/support/LogRingMark.hpp"
#include "tests/support/Telemetry.hpp"

namespace tarnwick {
namespace {

using namespace std::chrono_literals;
using test::telemetryCounter;

std::size_t sampleCount(const std::string& key) {
    const auto snapshot = PerformanceTelemetry::snapshot();
    const auto it = snapshot.samples.find(key);
    return it == snapshot.samples.end() ? 0 : it->second.size();
}

double lastSample(const std::string& key) { return PerformanceTelemetry::snapshot().samples.at(key).back(); }

bool loggedSlowSwitch(const test::LogRingMark& mark) {
    for (const auto& line : mark.linesSince()) {
        if (line.find("shared.tab_switch_tracker.tab_switch_slow_tab_ms") != std::string::npos) return true;
    }
    return false;
}

TEST(TabSwitchTimingTest, SlowOnlyAbove250Milliseconds) {
    const auto t0 = std::chrono::steady_clock::now();
    for (const auto& [tab, elapsed, slow] : {std::tuple{"words", 250ms, false}, std::tuple{"trends", 251ms, true}}) {
        const std::string sampleKey = std::string("tab_switch.first_frame_ms|tab=") + tab;
        const std::string slowKey = std::string("tab_switch.slow|tab=") + tab;
        const auto clicks = telemetryCounter(std::string("tab_switch.click|to=") + tab);
        const auto slowBefore = telemetryCounter(slowKey);
        const test::LogRingMark mark;
        recordTabSwitchClick(tab, t0);
        recordTabSwitchFirstFrame(tab, t0 + elapsed);
        EXPECT_EQ(telemetryCounter(std::string("tab_switch.click|to=") + tab), clicks + 1);
        const double expectedMs = std::chrono::duration<double, std::milli>(elapsed).count();
        EXPECT_DOUBLE_EQ(lastSample(sampleKey), expectedMs);
        EXPECT_EQ(telemetryCounter(slowKey), slowBefore + (slow ? 1 : 0)) << tab;
        EXPECT_EQ(loggedSlowSwitch(mark), slow) << tab;
    }
}

TEST(TabSwitchTimingTest, OnlyTheLatestClickIsMeasuredOnce) {
    const auto t0 = std::chrono::steady_clock::now();
    const std::string keyboard = "tab_switch.first_frame_ms|tab=keyboard";
    const std::string insights = "tab_switch.first_frame_ms|tab=insights";
    const auto keyboardSamples = sampleCount(keyboard);
    const auto insightsSamples = sampleCount(insights);

    recordTabSwitchFirstFrame("keyboard", t0);  // first frame at launch: no click
    EXPECT_EQ(sampleCount(keyboard), keyboardSamples);

    recordTabSwitchClick("keyboard", t0);
    recordTabSwitchClick("insights", t0 + 10ms);
    recordTabSwitchFirstFrame("keyboard", t0 + 20ms);  // superseded: nothing, insights stays pending
    EXPECT_EQ(sampleCount(keyboard), keyboardSamples);
    recordTabSwitchFirstFrame("insights", t0 + 40ms);
    EXPECT_EQ(sampleCount(insights), insightsSamples + 1);
    EXPECT_DOUBLE_EQ(lastSample(insights), 30.0);
    recordTabSwitchFirstFrame("insights", t0 + 90ms);  // completed already
    EXPECT_EQ(sampleCount(insights), insightsSamples + 1);
}

}  // namespace
}  // namespace tarnwick
