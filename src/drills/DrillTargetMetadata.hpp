#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "drills/DrillDiagnosis.hpp"
#include "drills/DrillResult.hpp"
#include "vocabulary/DrillTargetKind.hpp"

namespace tarnwick {

// What a drill trained, as stored in drill_sessions.target_kind and
// target_payload. `components` is never empty when the value comes from the
// functions below.
struct DrillTargetMetadata {
    DrillTargetKind kind = DrillTargetKind::raw;
    std::string primary;
    std::vector<std::string> components;
    bool operator==(const DrillTargetMetadata&) const = default;
};

// The limits of a mode drill's stored payload.
inline constexpr std::size_t kModeComponentLimit = 200;
inline constexpr std::size_t kModeComponentCharacterLimit = 8000;
inline constexpr std::size_t kTargetPayloadByteLimit = 10000;

// The description read from the diagnosis' type and target; a target none of
// the readings accepts gives `raw` with the target as written.
DrillTargetMetadata targetMetadataOf(const DrillDiagnosis& diagnosis);

// What is stored for a finished drill: the mode drills describe what was
// typed (capped to the payload limits), every other drill its target.
DrillTargetMetadata encodeDrillTargetMetadata(const DrillDiagnosis& diagnosis, const DrillResult& result,
                                              const std::vector<DrillWordResult>& wordResults);

// The steps of the mode path.
std::vector<std::string> modeDrillComponents(DrillType type, std::string_view drillText,
                                             const std::vector<DrillWordResult>& wordResults);
std::vector<std::string> capModeComponents(std::vector<std::string> components, const std::string& primary);
std::string fitComponentToBudget(const std::string& component, const std::string& primary, std::size_t budget);

// The stored JSON text: compact, "/" written "\/", UTF-8. Throws when a text
// is not valid UTF-8.
std::string encodeTargetPayloadJSON(const DrillTargetMetadata& metadata);
// The payload column's text: the JSON, or "[]" when it cannot be encoded.
std::string targetPayloadColumnText(const DrillTargetMetadata& metadata);
// Reads a payload; all three keys are required; none for anything else.
std::optional<DrillTargetMetadata> decodeTargetPayloadJSON(std::string_view json);

}  // namespace tarnwick
