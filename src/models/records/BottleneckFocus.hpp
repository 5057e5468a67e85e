#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "models/records/RecordMapping.hpp"

namespace tarnwick {

// A key, key pair or key triple flagged as the user's current bottleneck,
// with its review arc. Status, target type and tier are plain text: only the
// table's checks refuse texts it does not admit.
struct BottleneckFocus {
    std::optional<std::int64_t> id;
    std::string target;
    std::string targetType;  // "key", "bigram" or "trigram"
    std::string impactTier;  // "high", "moderate" or "low"
    std::string regime;
    std::int64_t flaggedAtMs = 0;
    std::optional<std::int64_t> resolvedAtMs;
    std::optional<std::int64_t> transferTestId;
    std::string status;  // "active", "resolved" or "superseded"
    std::int64_t consecutiveTopRankCount = 1;
    std::string inputSourceId;
    std::optional<double> baselineEmaFlightMs;
    std::int64_t arcStep = 0;
    std::int64_t arcSize = 4;
    std::optional<std::int64_t> nextDueAtMs;
    std::optional<std::int64_t> lastAdvancedDrillSession;
};

template <>
struct RecordTable<BottleneckFocus> {
    static constexpr std::string_view name = "bottleneck_focus";
    static constexpr bool assignsRowId = true;
    static constexpr std::array<std::string_view, 1> primaryKey{"id"};
    static constexpr auto fields = std::make_tuple(
        TARNWICK_FIELD(BottleneckFocus, id), TARNWICK_FIELD(BottleneckFocus, target),
        TARNWICK_FIELD(BottleneckFocus, targetType), TARNWICK_FIELD(BottleneckFocus, impactTier),
        TARNWICK_FIELD(BottleneckFocus, regime), TARNWICK_FIELD(BottleneckFocus, flaggedAtMs),
        TARNWICK_FIELD(BottleneckFocus, resolvedAtMs), TARNWICK_FIELD(BottleneckFocus, transferTestId),
        TARNWICK_FIELD(BottleneckFocus, status), TARNWICK_FIELD(BottleneckFocus, consecutiveTopRankCount),
        TARNWICK_FIELD(BottleneckFocus, inputSourceId), TARNWICK_FIELD(BottleneckFocus, baselineEmaFlightMs),
        TARNWICK_FIELD(BottleneckFocus, arcStep), TARNWICK_FIELD(BottleneckFocus, arcSize),
        TARNWICK_FIELD(BottleneckFocus, nextDueAtMs), TARNWICK_FIELD(BottleneckFocus, lastAdvancedDrillSession));
};

}  // namespace tarnwick
