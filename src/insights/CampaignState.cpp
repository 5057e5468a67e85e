#include "insights/CampaignState.hpp"

#include <algorithm>

namespace tarnwick {

CampaignState CampaignState::derive(const MasteryScore& score, int sessionNumber,
                                    std::optional<std::int64_t> referenceMs, std::optional<int> deltaPoints,
                                    bool flat, std::int64_t nowMs) {
    if (score.graduated && !score.isSparse) {
        CampaignState state{Kind::graduated};
        state.sessionCount = sessionNumber;
        if (referenceMs) state.daysElapsed = static_cast<int>(std::max<std::int64_t>(nowMs - *referenceMs, 0) / 86'400'000);
        return state;
    }
    if (sessionNumber == 1) return {Kind::firstEver};
    if (score.isSparse) return {Kind::suppressed};
    if (flat) return {Kind::stuck, 0, kFlatSessions};
    if (deltaPoints && *deltaPoints > kRisingAbovePoints) return {Kind::rising, *deltaPoints};
    return {Kind::suppressed};
}

std::string_view CampaignState::name() const {
    switch (kind) {
        case Kind::rising: return "rising";
        case Kind::stuck: return "stuck";
        case Kind::graduated: return "graduated";
        case Kind::firstEver: return "firstEver";
        case Kind::suppressed: return "suppressed";
    }
    return "suppressed";
}

}  // namespace tarnwick
