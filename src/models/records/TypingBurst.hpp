#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "models/records/RecordMapping.hpp"

namespace tarnwick {

// One stretch of continuous typing. Never updated after its insert.
struct TypingBurst {
    std::optional<std::int64_t> id;
    std::string date;  // day key of the burst's end
    std::int64_t startTs = 0;
    std::int64_t endTs = 0;
    std::int64_t charCount = 0;
    double wpm = 0;
    std::string inputSourceId;  // '' when none was known
};

template <>
struct RecordTable<TypingBurst> {
    static constexpr std::string_view name = "typing_bursts";
    static constexpr bool assignsRowId = true;
    static constexpr std::array<std::string_view, 1> primaryKey{"id"};
    // Coded in this order, which differs from the declaration order.
    static constexpr auto fields = std::make_tuple(
        TARNWICK_FIELD(TypingBurst, id), TARNWICK_FIELD(TypingBurst, date), TARNWICK_FIELD(TypingBurst, wpm),
        TARNWICK_FIELD(TypingBurst, startTs), TARNWICK_FIELD(TypingBurst, endTs),
        TARNWICK_FIELD(TypingBurst, charCount), TARNWICK_FIELD(TypingBurst, inputSourceId));
};

}  // namespace tarnwick
