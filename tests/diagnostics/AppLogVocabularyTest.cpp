#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "diagnostics/AppLog.hpp"

using namespace tarnwick;

TEST(AppLogEventID, TableHasEveryNumberedEventOnceWithItsTextId) {
    EXPECT_EQ(kAllAppLogEventIDs.size(), 314u);
    std::set<std::uint16_t> raws;
    std::set<std::string_view> names;
    std::size_t longest = 0;
    for (auto event : kAllAppLogEventIDs) {
        const auto raw = static_cast<std::uint16_t>(event);
        raws.insert(raw);
        const auto name = AppLog::eventName(event);
        names.insert(name);
        longest = std::max(longest, name.size());
        EXPECT_EQ(appLogEventFromName(name), event) << name;
        EXPECT_TRUE(std::all_of(name.begin(), name.end(), [](char c) {
            return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.';
        })) << name;
    }
    EXPECT_EQ(raws.size(), 314u);
    EXPECT_EQ(names.size(), 314u);
    EXPECT_EQ(longest, 120u);
    EXPECT_EQ(*raws.begin(), 0);
    EXPECT_EQ(*raws.rbegin(), 317);
    for (std::uint16_t unused : {233, 234, 235, 236}) EXPECT_EQ(raws.count(unused), 0u) << unused;
    EXPECT_TRUE(std::is_sorted(kAllAppLogEventIDs.begin(), kAllAppLogEventIDs.end()));
}

TEST(AppLogEventID, RawValuesMatchTheirTextIds) {
    const std::pair<std::uint16_t, std::string_view> cases[] = {
        {0, "analysis.classification_pipeline.classificationpipeline_finalize_disabled_by_runtime_kill_switch"},
        {9, "analysis.classification_repair_sweep.event_l156"},
        {82, "capture.capture_persistence_queue.database_health_probe_failed"},
        {83, "capture.capture_coordinator.failed_to_reload_excluded_apps"},
        {232, "insights.weekly_report_writer.weekly_report_skipped_week_start_input_source"},
        {237, "menu_bar.menu_bar_w_p_m_provider.menu_bar_wpm_prime_failed"},
        {248, "models.database_manager.db_read_slow_intent_lane_queue_delay_ms_execution_ms"},
        {264, "models.layout_resolution_log.layout_resolution_unmapped_input_source_id"},
        {295, "shared.main_thread_hang_watchdog.hangwatchdog_main_thread_unresponsive_for_ms"},
        {296, "shared.main_thread_hang_watchdog.hangwatchdog_main_thread_recovered_after_ms"},
        {301, "shared.tab_switch_tracker.tab_switch_slow_tab_ms"},
        {302, "models.database_manager.background_job_stopped_for_quit"},
    };
    for (const auto& [raw, name] : cases) {
        EXPECT_EQ(AppLog::eventName(static_cast<AppLogEventID>(raw)), name) << raw;
    }
    EXPECT_EQ(static_cast<int>(AppLogEventID::databaseManagerDbReadSlowIntentLaneQueueDelayMsExecutionMs), 248);
    EXPECT_EQ(static_cast<int>(AppLogEventID::mainThreadHangWatchdogHangwatchdogMainThreadRecoveredAfterMs), 296);
    EXPECT_FALSE(appLogEventFromName("shared.main_thread_hang_watchdog"));
    EXPECT_FALSE(appLogEventFromName("SHARED.TAB_SWITCH_TRACKER.TAB_SWITCH_SLOW_TAB_MS"));
}

TEST(AppLogFieldKey, FiftyNineKeysReadBackFromExactlyTheirText) {
    ASSERT_EQ(kAllAppLogFieldKeys.size(), 79u);
    std::set<std::string_view> texts;
    int booleans = 0, tokens = 0;
    for (std::size_t i = 0; i < kAllAppLogFieldKeys.size(); ++i) {
        const auto key = kAllAppLogFieldKeys[i];
        EXPECT_EQ(static_cast<std::size_t>(key), i);
        EXPECT_EQ(appLogFieldKey(rawValue(key)), key);
        texts.insert(rawValue(key));
        booleans += valueKind(key) == AppLogFieldKind::boolean;
        tokens += valueKind(key) == AppLogFieldKind::token;
    }
    EXPECT_EQ(texts.size(), 79u);
    EXPECT_EQ(booleans, 5);
    EXPECT_EQ(tokens, 2);

    EXPECT_EQ(rawValue(AppLogFieldKey::budgetMilliseconds), "budget_ms");
    EXPECT_EQ(rawValue(AppLogFieldKey::poolSizePass0), "pool_size_pass0");
    EXPECT_EQ(rawValue(AppLogFieldKey::updatedCount), "updated_count");
    EXPECT_NE(appLogFieldKey("pool_size_pass0"), appLogFieldKey("pool_size"));
    for (const char* text : {"budget_milliseconds", "Budget_ms", "error_code", "", "duration_ms "}) {
        EXPECT_FALSE(appLogFieldKey(text)) << text;
    }
}

TEST(AppLogFieldToken, OnlyTheFourWordsRead) {
    ASSERT_EQ(kAllAppLogFieldTokens.size(), 4u);
    for (auto token : kAllAppLogFieldTokens) EXPECT_EQ(appLogFieldToken(rawValue(token)), token);
    EXPECT_EQ(rawValue(AppLogFieldToken::terminate), "terminate");
    for (const char* text : {"stopped", "Stop", "completed ", ""}) EXPECT_FALSE(appLogFieldToken(text)) << text;
}
