#include "training/CurriculumPreview.hpp"

#include <array>

#include "shared/UnicodeText.hpp"

namespace tarnwick {

std::string formatTargetGlyph(std::string_view value, MasteryTarget::EntityType type) {
    switch (type) {
        case MasteryTarget::EntityType::word:
        case MasteryTarget::EntityType::key: return std::string(value);
        case MasteryTarget::EntityType::bigram: {
            const auto chars = text::characters(value);
            return chars.size() == 2 ? chars[0] + "→" + chars[1] : std::string(value);
        }
        case MasteryTarget::EntityType::trigram: return text::lowercased(value);
    }
    return std::string(value);
}

int curriculumPreviewDuration(DrillType type) {
    switch (type) {
        case DrillType::bigramFlow:
        case DrillType::trigramFlow:
        case DrillType::fingerReach:
        case DrillType::contrast: return 4;
        case DrillType::wordReplay: return 3;
        default: return 2;
    }
}

namespace {

// Every occurrence of an ASCII term, matched without regard to case.
std::string replaceTermIgnoringCase(std::string text, std::string_view term, std::string_view replacement) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    std::string result;
    std::size_t i = 0;
    while (i < text.size()) {
        bool match = i + term.size() <= text.size();
        for (std::size_t k = 0; match && k < term.size(); ++k) match = lower(text[i + k]) == term[k];
        if (match) {
            result += replacement;
            i += term.size();
        } else {
            result += text[i++];
        }
    }
    return result;
}

}  // namespace

std::string curriculumPreviewRationaleText(const std::optional<PlanItemRationale>& rationale) {
    static const std::string fallback = "Your recent typing shows this target costs more accuracy than nearby patterns.";
    if (!rationale || text::trimmed(rationale->plainLanguage).empty()) return fallback;
    std::string sentence = rationale->plainLanguage;
    for (const std::string_view term : {"sfb", "lsb", "scissor", "geminate", "rollover"}) {
        sentence = replaceTermIgnoringCase(std::move(sentence), term, "pattern");
    }
    return sentence;
}

}  // namespace tarnwick
