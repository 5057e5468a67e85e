#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "insights/MasteryTypes.hpp"

namespace tarnwick {

// A drill target's progress just before a drill: climbing, flat, graduated,
// first ever, or nothing worth saying.
struct CampaignState {
    enum class Kind { rising, stuck, graduated, firstEver, suppressed };
    Kind kind = Kind::suppressed;
    int deltaPoints = 0;   // rising
    int flatSessions = 0;  // stuck
    int sessionCount = 0;  // graduated
    int daysElapsed = 0;   // graduated

    static constexpr int kFlatSessions = 3;
    static constexpr int kRisingAbovePoints = 2;

    // `sessionNumber` counts this drill (earlier sessions + 1); a graduation's
    // age is counted from `referenceMs` to `nowMs`.
    static CampaignState derive(const MasteryScore& score, int sessionNumber, std::optional<std::int64_t> referenceMs,
                                std::optional<int> deltaPoints, bool flat, std::int64_t nowMs);
    // The case name, as the pre-drill snapshot stores it.
    std::string_view name() const;
    bool operator==(const CampaignState&) const = default;
};

}  // namespace tarnwick
