#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tarnwick {

// A training target: its text and kind, compared exactly (case-sensitive).
struct MasteryTarget {
    // Word, single key, key pair, key triple; raw texts equal the case names.
    enum class EntityType { word, key, bigram, trigram };

    std::string value;
    EntityType type = EntityType::word;

    bool operator==(const MasteryTarget&) const = default;
};

inline constexpr std::array<std::string_view, 4> kMasteryTargetEntityTypeRawValues{"word", "key", "bigram", "trigram"};

constexpr std::string_view rawValue(MasteryTarget::EntityType type) {
    return kMasteryTargetEntityTypeRawValues[static_cast<std::size_t>(type)];
}

// None for any text other than "word", "key", "bigram" and "trigram".
constexpr std::optional<MasteryTarget::EntityType> masteryTargetEntityTypeFromRawValue(std::string_view text) {
    for (std::size_t i = 0; i < kMasteryTargetEntityTypeRawValues.size(); ++i) {
        if (kMasteryTargetEntityTypeRawValues[i] == text) return static_cast<MasteryTarget::EntityType>(i);
    }
    return std::nullopt;
}

}  // namespace tarnwick

template <>
struct std::hash<tarnwick::MasteryTarget> {
    std::size_t operator()(const tarnwick::MasteryTarget& target) const noexcept {
        const std::size_t text = std::hash<std::string>{}(target.value);
        return text ^ (static_cast<std::size_t>(target.type) + 0x9e3779b97f4a7c15ULL + (text << 6) + (text >> 2));
    }
};
