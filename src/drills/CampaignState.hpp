#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>

namespace tarnwick {

// A drill target's progress just before a drill: climbing, flat, graduated,
// first ever, or nothing worth saying.
struct CampaignState {
    enum class Kind { rising, stuck, graduated, firstEver, suppressed };
    Kind kind = Kind::firstEver;
    int deltaPoints = 0;   // rising
    int flatSessions = 0;  // stuck
    int sessionCount = 0;  // graduated
    int daysElapsed = 0;   // graduated

    static constexpr int kFlatSessions = 3;
    static constexpr int kRisingAbovePoints = 2;
    static constexpr std::int64_t kDayMs = 86'400'000;

    static CampaignState rising(int deltaPoints) { return {Kind::rising, deltaPoints, 0, 0, 0}; }
    static CampaignState stuck(int flatSessions) { return {Kind::stuck, 0, flatSessions, 0, 0}; }
    static CampaignState graduated(int sessionCount, int daysElapsed) {
        return {Kind::graduated, 0, 0, sessionCount, daysElapsed};
    }
    static CampaignState firstEver() { return {Kind::firstEver, 0, 0, 0, 0}; }
    static CampaignState suppressed() { return {Kind::suppressed, 0, 0, 0, 0}; }

    // `score` is any mastery score with `isSparse` and `graduated`.
    // `sessionNumber` counts this drill (earlier sessions + 1); a graduation's
    // age is counted from `referenceMs` to `nowMs`.
    template <class Score>
    static CampaignState derive(const Score& score, int sessionNumber, std::optional<std::int64_t> referenceMs,
                                std::optional<int> deltaPoints, bool flat, std::int64_t nowMs) {
        if (score.graduated && !score.isSparse) {
            const std::int64_t days = referenceMs ? std::max<std::int64_t>(nowMs - *referenceMs, 0) / kDayMs : 0;
            return graduated(sessionNumber, static_cast<int>(days));
        }
        if (sessionNumber == 1) return firstEver();
        if (score.isSparse) return suppressed();
        if (flat) return stuck(kFlatSessions);
        if (deltaPoints && *deltaPoints > kRisingAbovePoints) return rising(*deltaPoints);
        return suppressed();
    }

    // The case name.
    std::string_view name() const {
        switch (kind) {
            case Kind::rising: return "rising";
            case Kind::stuck: return "stuck";
            case Kind::graduated: return "graduated";
            case Kind::firstEver: return "firstEver";
            case Kind::suppressed: return "suppressed";
        }
        return "suppressed";
    }

    bool operator==(const CampaignState&) const = default;
};

}  // namespace tarnwick
