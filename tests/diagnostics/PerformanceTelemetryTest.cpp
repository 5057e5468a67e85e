#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>
#include <vector>

#include "diagnostics/PerformanceTelemetry.hpp"

using namespace tarnwick;

// The store is process-wide, so each test uses metric names of its own.

TEST(PerformanceTelemetry, MetricKeysSortTagsAsWholeTexts) {
    EXPECT_EQ(PerformanceTelemetry::makeMetricKey("db_read.total_ms", {}), "db_read.total_ms");
    EXPECT_EQ(PerformanceTelemetry::makeMetricKey("m", {{"b", "2"}, {"a", "1"}}), "m|a=1,b=2");
    EXPECT_EQ(PerformanceTelemetry::makeMetricKey("db_read.total_ms", {{"lane", "foreground"}, {"intent", "foreground"}}),
              "db_read.total_ms|intent=foreground,lane=foreground");
    // Whole texts in byte order: "a=" (0x3D) before "a_" (0x5F) before "ab".
    EXPECT_EQ(PerformanceTelemetry::makeMetricKey("m", {{"ab", "1"}, {"a_", "2"}, {"a", "3"}}), "m|a=3,a_=2,ab=1");
    EXPECT_EQ(PerformanceTelemetry::makeMetricKey("m", {{"k", "b"}, {"k", "a"}}), "m|k=a,k=b");
    const std::map<std::string, std::string> map = {{"reason", "manual"}, {"fallback", "canonical"}};
    EXPECT_EQ(PerformanceTelemetry::makeMetricKey("overview_refresh.fallback", map),
              "overview_refresh.fallback|fallback=canonical,reason=manual");
}

TEST(PerformanceTelemetry, CountersAddUpPerKey) {
    PerformanceTelemetry::increment("test.counter");
    PerformanceTelemetry::increment("test.counter", 4);
    PerformanceTelemetry::increment("test.counter", 1, {{"lane", "utility"}});
    PerformanceTelemetry::increment("test.counter", 1, {{"lane", "foreground"}});
    PerformanceTelemetry::increment("test.counter.saturating", std::numeric_limits<std::int64_t>::max());
    PerformanceTelemetry::increment("test.counter.saturating", 5);

    const auto counters = PerformanceTelemetry::snapshot().counters;
    EXPECT_EQ(counters.at("test.counter"), 5);
    EXPECT_EQ(counters.at("test.counter|lane=utility"), 1);
    EXPECT_EQ(counters.at("test.counter|lane=foreground"), 1);
    EXPECT_EQ(counters.at("test.counter.saturating"), std::numeric_limits<std::int64_t>::max());
}

TEST(PerformanceTelemetry, SamplesAreClampedAndBounded) {
    for (double value : {-5.0, std::nan(""), HUGE_VAL, -HUGE_VAL, 0.25}) {
        PerformanceTelemetry::recordSample("test.clamp_ms", value);
    }
    EXPECT_EQ(PerformanceTelemetry::snapshot().samples.at("test.clamp_ms"), (std::vector<double>{0, 0, 0, 0, 0.25}));

    for (int i = 0; i < 1025; ++i) PerformanceTelemetry::recordSample("test.bounded_ms", i, {{"intent", "batch"}});
    const auto samples = PerformanceTelemetry::snapshot().samples.at("test.bounded_ms|intent=batch");
    ASSERT_EQ(samples.size(), 1024u);
    EXPECT_EQ(samples.front(), 1);
    EXPECT_EQ(samples.back(), 1024);
}

TEST(PerformanceTelemetry, GaugesKeepTheLastValueUnclamped) {
    PerformanceTelemetry::setGauge("test.gauge", 3.5);
    PerformanceTelemetry::setGauge("test.gauge", -2.0);
    EXPECT_EQ(PerformanceTelemetry::snapshot().gauges.at("test.gauge"), -2.0);
}

TEST(PerformanceTelemetry, EventsKeepTheNewestFiveHundredTwelve) {
    for (int i = 0; i < 513; ++i) {
        PerformanceTelemetry::recordEvent("test_event", {{"index", std::to_string(i)}});
    }
    const auto events = PerformanceTelemetry::snapshot().events;
    ASSERT_EQ(events.size(), 512u);
    EXPECT_EQ(events.front().fields.at("index"), "1");
    EXPECT_EQ(events.back().fields.at("index"), "512");
    EXPECT_EQ(events.back().name, "test_event");
}

TEST(PerformanceTelemetry, ConcurrentIncrementsAreAllCounted) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([] {
            for (int i = 0; i < 10000; ++i) {
                PerformanceTelemetry::increment("test.concurrent");
                PerformanceTelemetry::increment("test.concurrent", 1, {{"lane", "utility"}});
            }
        });
    }
    for (auto& thread : threads) thread.join();
    const auto counters = PerformanceTelemetry::snapshot().counters;
    EXPECT_EQ(counters.at("test.concurrent"), 40000);
    EXPECT_EQ(counters.at("test.concurrent|lane=utility"), 40000);
}
