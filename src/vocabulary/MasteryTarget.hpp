#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace tarnwick {

// A training target. Only its kind lives here so far.
struct MasteryTarget {
    // Word, single key, key pair, key triple; raw texts equal the case names.
    enum class EntityType { word, key, bigram, trigram };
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
