#pragma once

#include <cstdint>

#include "models/QueryRowColumns.hpp"

namespace tarnwick {

// The rows in which the typing-character radar receives focus-session speeds.
// Every column is optional: NULL or missing reads as 0.
struct RadarFocusSessionQueries {
    RadarFocusSessionQueries() = delete;

    // A focus session's average speed (`wpm`) and start (`ts`).
    struct ConsistencyRow {
        double wpm = 0;
        std::int64_t timestampMs = 0;
        bool operator==(const ConsistencyRow&) const = default;

        static ConsistencyRow decode(const QueryRowColumns& columns, const Statement& row) {
            return {columns.real(row, "wpm"), columns.integer(row, "ts")};
        }
    };

    // One burst of a focus session: the session (`sid`), its start (`sts`)
    // and the burst's speed (`wpm`).
    struct StaminaBurstRow {
        std::int64_t sessionId = 0;
        std::int64_t sessionStartMs = 0;
        double wpm = 0;
        bool operator==(const StaminaBurstRow&) const = default;

        static StaminaBurstRow decode(const QueryRowColumns& columns, const Statement& row) {
            return {columns.integer(row, "sid"), columns.integer(row, "sts"), columns.real(row, "wpm")};
        }
    };
};

}  // namespace tarnwick
