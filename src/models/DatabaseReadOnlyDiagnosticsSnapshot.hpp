#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tarnwick {

// A few facts about a database file, read without changing it, for the
// recovery screens.
struct DatabaseReadOnlyDiagnosticsSnapshot {
    std::string quickCheck;  // "ok" for a sound file; "nil" when no row came back
    std::int64_t userVersion = 0;
    std::int64_t tableCount = 0;
    std::optional<std::int64_t> wordEventCount;  // none without a word_events table
    std::int64_t dataRepairRequiresReviewCount = 0;

    bool operator==(const DatabaseReadOnlyDiagnosticsSnapshot&) const = default;
};

}  // namespace tarnwick
