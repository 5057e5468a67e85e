#include "diagnostics/TabSwitchTiming.hpp"

#include <optional>
#include <string>

#include "diagnostics/AppLog.hpp"
#include "diagnostics/PerformanceTelemetry.hpp"

namespace tarnwick {

namespace {

constexpr double kSlowTabSwitchMs = 250;

struct PendingTabSwitch {
    std::optional<std::string> target;
    std::optional<std::chrono::steady_clock::time_point> clickTime;
};

PendingTabSwitch& pendingTabSwitch() {
    static PendingTabSwitch pending;
    return pending;
}

}  // namespace

void recordTabSwitchClick(std::string_view tab) { recordTabSwitchClick(tab, std::chrono::steady_clock::now()); }

void recordTabSwitchFirstFrame(std::string_view tab) {
    recordTabSwitchFirstFrame(tab, std::chrono::steady_clock::now());
}

void recordTabSwitchClick(std::string_view tab, std::chrono::steady_clock::time_point now) {
    PerformanceTelemetry::increment("tab_switch.click", 1, {{"to", tab}});
    auto& pending = pendingTabSwitch();
    pending.target = std::string(tab);
    pending.clickTime = now;
}

void recordTabSwitchFirstFrame(std::string_view tab, std::chrono::steady_clock::time_point now) {
    auto& pending = pendingTabSwitch();
    if (!pending.target || *pending.target != tab || !pending.clickTime) return;
    const double elapsedMs = std::chrono::duration<double, std::milli>(now - *pending.clickTime).count();
    PerformanceTelemetry::recordSample("tab_switch.first_frame_ms", elapsedMs, {{"tab", tab}});
    if (elapsedMs > kSlowTabSwitchMs) {
        PerformanceTelemetry::increment("tab_switch.slow", 1, {{"tab", tab}});
        AppLog::error(AppLog::EventID::tabSwitchTrackerTabSwitchSlowTabMs);
    }
    pending = {};
}

}  // namespace tarnwick
