#include "models/records/MasteryTargetNormalization.hpp"

#include "models/records/RecordText.hpp"

namespace tarnwick {

std::string normalizeMasteryTargetValue(std::string_view value, MasteryTarget::EntityType type) {
    // Trim before the cut so a leading blank never becomes part of a key; fold
    // before it so a combining mark is gone before characters are counted.
    const std::string text =
        record_text::trimmedBlanksAndLineBreaks(record_text::lowercased(record_text::foldingDiacritics(value)));
    switch (type) {
        case MasteryTarget::EntityType::word: return text;
        case MasteryTarget::EntityType::key: return record_text::prefixCharacters(text, 1);
        case MasteryTarget::EntityType::bigram: return record_text::prefixCharacters(text, 2);
        case MasteryTarget::EntityType::trigram: return record_text::prefixCharacters(text, 3);
    }
    return text;
}

}  // namespace tarnwick
