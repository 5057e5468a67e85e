#include <gtest/gtest.h>

#include <vector>

#include "menu_bar/MenuBarWPMProvider.hpp"
#include "overview/OverviewCanonicalBuild.hpp"
#include "shared/Formatters.hpp"
#include "tests/support/InsightDatabaseSupport.hpp"

namespace tarnwick {
namespace {

using test::kInsightHour;

constexpr std::int64_t kNowMs = 1'742'482'800'000;  // 2025-03-20 15:00 UTC
constexpr const char* kFiguresDay = "2025-03-20";

struct Burst {
    const char* source;
    std::int64_t chars;
    double wpm;
};

// Today's speed is one figure on two screens, the tray popup and the
// dashboard's Today: over the same stored bursts both show the same number.
TEST(SharedFiguresTest, TodaysWpmIsOneNumberInTheTrayAndOnTheDashboard) {
    struct Case {
        const char* what;
        std::vector<Burst> bursts;
        const char* shown;
    };
    const std::vector<Case> cases{
        {"147.6: whole words, not rounded", {{"us", 100, 147.2}, {"us", 100, 148.0}}, "147"},
        {"147.8", {{"us", 300, 147.9}, {"us", 100, 147.5}}, "147"},
        {"weighted by characters", {{"us", 50, 60.0}, {"us", 150, 100.0}}, "90"},
        {"other input sources do not count", {{"us", 100, 71.9}, {"de", 500, 120.0}}, "71"},
        {"only another input source", {{"de", 100, 80.0}}, "--"},
        {"no characters", {{"us", 0, 80.0}}, "--"},
        {"no bursts", {}, "--"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::ScopedInsightZone zone("UTC");
        test::InsightDatabase db;
        db.write([&](Connection& writer) {
            std::int64_t at = kNowMs - 2 * kInsightHour;
            for (const auto& b : c.bursts) {
                TypingBurst burst;
                burst.date = kFiguresDay;
                burst.startTs = at;
                burst.endTs = at + 30'000;
                burst.charCount = b.chars;
                burst.wpm = b.wpm;
                burst.inputSourceId = std::string(b.source);
                insertRecord(writer, burst);
                at += 60'000;
            }
        });
        const auto tray = db.read([](Connection& reader) {
            return MenuBarWPMProvider::wholeWPM(MenuBarWPMProvider::fetchTodayWPM(reader, kFiguresDay, "us"));
        });
        const auto today = OverviewCanonicalBuild::loadRanges(*db.manager, "us", kNowMs, {OverviewTimeRange::today})
                               .at(OverviewTimeRange::today);
        const std::string trayText = wpmFigureText(tray ? std::optional<double>(*tray) : std::nullopt);
        const std::string dashboardText = today.hasWpmData ? wpmFigureText(today.wpm) : "--";
        EXPECT_EQ(trayText, c.shown);
        EXPECT_EQ(dashboardText, trayText);
    }
}

}  // namespace
}  // namespace tarnwick
