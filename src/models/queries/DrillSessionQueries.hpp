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

namespace tarnwick::drill_session_queries {

// The recording of a finished drill: its session row and the baselines of
// the patterns it targeted, against which its attributions are measured.

// The drill's target metadata as its session stores it in target_payload.
struct StoredDrillTargetMetadata {
    std::string kind;
    std::string primary;
    std::vector<std::string> components;
};
struct BaselinePatternInput {
    std::string pattern;
    PatternType patternType;
    bool operator==(const BaselinePatternInput&) const = default;
};
struct PatternValue {
    double value = 0;             // accuracy on the 0-to-1 scale
    std::int64_t totalCount = 0;  // observations behind it
    bool operator==(const PatternValue&) const = default;
};
// Inside the caller's write: inserts the session and one baseline per
// targeted pattern that has statistics. Returns the session's id.
std::int64_t recordDrillSession(Connection& db, const DrillSession& session, const std::vector<std::string>& targets,
                                const std::string& inputSourceId);
// A key's press-weighted confidence over its real key rows, or a key
// pair's accuracy; none without observations.
std::optional<PatternValue> fetchPatternCurrentValue(Connection& db, const std::string& pattern,
                                                     PatternType patternType, const std::string& inputSourceId);
std::optional<PatternValue> fetchPatternCurrentValue(DatabaseManager& manager, const std::string& pattern,
                                                     PatternType patternType, const std::string& inputSourceId);
std::vector<BaselinePatternInput> baselinePatterns(const std::optional<std::string>& targetPayload,
                                                   const std::vector<std::string>& targets);
std::vector<BaselinePatternInput> baselinePatternsFromTargetMetadata(const std::optional<std::string>& targetPayload);
std::vector<BaselinePatternInput> baselinePatternsFromTargets(const std::vector<std::string>& targets);
std::optional<std::string> normalizeBaselineKey(std::string_view text);
std::optional<std::string> normalizeBaselineBigram(std::string_view text);

}  // namespace tarnwick::drill_session_queries
