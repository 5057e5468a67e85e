#include "models/records/MasteryTargetNormalization.hpp"

#include "shared/UnicodeText.hpp"

namespace tarnwick {

std::string normalizeMasteryTargetValue(std::string_view value, MasteryTarget::EntityType type) {
    // Trim before the cut so a leading blank never becomes part of a key; fold
    // before it so a combining mark is gone before characters are counted.
    const std::string text =
        text::trimmed(text::lowercased(text::foldDiacritics(value)));
    switch (type) {
        case MasteryTarget::EntityType::word: return text;
        case MasteryTarget::EntityType::key: return text::prefixCharacters(text, 1);
        case MasteryTarget::EntityType::bigram: return text::prefixCharacters(text, 2);
        case MasteryTarget::EntityType::trigram: return text::prefixCharacters(text, 3);
    }
    return text;
}

}  // namespace tarnwick
