#pragma once

#include <array>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tarnwick {

// The kinds of coaching insight; the raw value is the case position (0 to 15)
// and the text name is the case name.
enum class InsightType {
    hesitation,
    perKeyMasteryDelta,
    perBigramMasteryDelta,
    rhythmConsistency,
    trajectory,
    streak,
    pbProximity,
    energyCurve,
    fatigue,
    tradeOff,
    zeroError,
    firstSession,
    trajectoryReversal,
    adviceLoopClosure,
    concentrationCap,
    pathologyImpact,
};

inline constexpr std::array<std::string_view, 16> kInsightTypeNames{
    "hesitation", "perKeyMasteryDelta", "perBigramMasteryDelta", "rhythmConsistency",
    "trajectory", "streak",             "pbProximity",           "energyCurve",
    "fatigue",    "tradeOff",           "zeroError",             "firstSession",
    "trajectoryReversal", "adviceLoopClosure", "concentrationCap", "pathologyImpact"};

// Every case in raw-value order.
inline constexpr std::array<InsightType, 16> kAllInsightTypes{
    InsightType::hesitation,         InsightType::perKeyMasteryDelta, InsightType::perBigramMasteryDelta,
    InsightType::rhythmConsistency,  InsightType::trajectory,         InsightType::streak,
    InsightType::pbProximity,        InsightType::energyCurve,        InsightType::fatigue,
    InsightType::tradeOff,           InsightType::zeroError,          InsightType::firstSession,
    InsightType::trajectoryReversal, InsightType::adviceLoopClosure,  InsightType::concentrationCap,
    InsightType::pathologyImpact};

constexpr std::string_view caseName(InsightType type) { return kInsightTypeNames[static_cast<std::size_t>(type)]; }
constexpr int rawValue(InsightType type) { return static_cast<int>(type); }

// The stored and matched text name: case-sensitive, exactly the case name.
inline std::string insightTypeName(InsightType type) { return std::string(caseName(type)); }

// None for every integer outside 0 to 15.
constexpr std::optional<InsightType> insightTypeFromRawValue(long long raw) {
    if (raw < 0 || raw >= static_cast<long long>(kInsightTypeNames.size())) return std::nullopt;
    return static_cast<InsightType>(raw);
}

// JSON that is not one of the sixteen raw values.
class InsightDecodingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Encoded as its integer raw value.
template <typename BasicJson>
void to_json(BasicJson& json, InsightType type) {
    json = rawValue(type);
}

// Accepts only the integers 0 to 15; throws `InsightDecodingError` otherwise.
template <typename BasicJson>
void from_json(const BasicJson& json, InsightType& type) {
    if (!json.is_number_integer()) throw InsightDecodingError("InsightType is not an integer");
    const auto decoded = insightTypeFromRawValue(json.template get<long long>());
    if (!decoded) throw InsightDecodingError("InsightType raw value out of range");
    type = *decoded;
}

}  // namespace tarnwick
