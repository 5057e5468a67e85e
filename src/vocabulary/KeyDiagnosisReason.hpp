#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick::KeyDiagnosisEngine {

// The words the reasons read: the newest keyed ones of this span before the diagnosis.
inline constexpr std::int64_t kRecentWordsSpanMs = 30LL * 86'400'000;

enum class KeyReasonType {
    lowAccuracy,
    badTransition,
    hesitation,
    speedSensitive,
    fingerWeakness,
    transposition,
    fatigue,
    contextSpecific,
};

inline constexpr std::array<std::string_view, 8> kKeyReasonTypeRawValues{
    "lowAccuracy", "badTransition", "hesitation", "speedSensitive",
    "fingerWeakness", "transposition", "fatigue", "contextSpecific"};

constexpr std::string_view rawValue(KeyReasonType type) {
    return kKeyReasonTypeRawValues[static_cast<std::size_t>(type)];
}

constexpr std::optional<KeyReasonType> parseKeyReasonType(std::string_view raw) {
    for (std::size_t i = 0; i < kKeyReasonTypeRawValues.size(); ++i)
        if (kKeyReasonTypeRawValues[i] == raw) return static_cast<KeyReasonType>(i);
    return std::nullopt;
}

// One reason why a key is weak: its kind, a severity in (0, 1], the short
// figure shown beside it, and whether a drill may be offered from it.
struct KeyReason {
    KeyReasonType type = KeyReasonType::lowAccuracy;
    double severity = 0;
    std::string displayData;
    bool isDrillable = true;
    bool operator==(const KeyReason&) const = default;
};

// Key character (one lower-case letter, as UTF-8) to its reasons.
using KeyReasons = std::map<std::string, std::vector<KeyReason>>;

}  // namespace tarnwick::KeyDiagnosisEngine
