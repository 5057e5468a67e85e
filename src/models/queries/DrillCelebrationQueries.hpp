#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "models/records/DrillRecords.hpp"

namespace tarnwick {
class Connection;
class DatabaseManager;
}

namespace tarnwick::drill_celebration_queries {

// The improvements a drill earned that the training tab celebrates once, and
// the motor patterns that graduated.

// A motor pattern that graduated, as the training tab lists it.
struct GraduatedPattern {
    enum class Status { due, holding };
    std::string id;     // the same text as `glyph`
    std::string glyph;  // the pattern's pathology class, raw text
    Status status = Status::due;
    std::int64_t graduatedAtMs = 0;
    bool operator==(const GraduatedPattern&) const = default;
};
std::string_view rawValue(GraduatedPattern::Status status);
std::optional<GraduatedPattern::Status> graduatedPatternStatus(std::string_view rawValue);

inline constexpr std::int64_t kCelebrationQuietMs = 3'600'000;
// Up to 10 improvements not yet celebrated, largest first; none within an
// hour of the newest celebration.
std::vector<DrillAttribution> fetchPendingCelebrations(Connection& reader);
std::vector<DrillAttribution> fetchPendingCelebrations(Connection& reader, std::int64_t nowMs);
// Stamps the rows as celebrated now; an empty list touches nothing.
void markAttributionsCelebrated(DatabaseManager& manager, const std::vector<std::int64_t>& ids);
void updateCelebratedAt(Connection& writer, const std::vector<std::int64_t>& ids);
void updateCelebratedAt(Connection& writer, const std::vector<std::int64_t>& ids, std::int64_t nowMs);

}  // namespace tarnwick::drill_celebration_queries
