#pragma once

#include <chrono>
#include <string_view>

namespace tarnwick {

// How long the window takes to show a newly selected tab: a click starts a
// measurement (replacing one still pending), the first frame of the same tab
// completes it as the sample "tab_switch.first_frame_ms"; above 250 ms it also
// counts "tab_switch.slow" and logs an error. Tabs are their raw values
// ("overview", "keyboard", ...). Main thread only.
void recordTabSwitchClick(std::string_view tab);
void recordTabSwitchFirstFrame(std::string_view tab);

// The same at a given moment of the steady clock.
void recordTabSwitchClick(std::string_view tab, std::chrono::steady_clock::time_point now);
void recordTabSwitchFirstFrame(std::string_view tab, std::chrono::steady_clock::time_point now);

}  // namespace tarnwick
