#include "drills/DrillTextSource.hpp"

#include "drills/BuiltInDrillTexts.hpp"
#include "language/BlockedWords.hpp"
#include "shared/UnicodeText.hpp"

namespace tarnwick {

namespace {
constexpr std::size_t kInstantWordCount = 12;
}

std::string InstantDrillTextSource::instantText(const DrillDiagnosis& diagnosis, std::string_view language) {
    switch (diagnosis.drillType) {
    case DrillType::slowBurn:
    case DrillType::onboarding: return std::string(everydayProsePassage);
    case DrillType::rhythmBuilder: return std::string(fourLetterRhythmPassage);
    case DrillType::codeDrill: return std::string(fallbackCodeLine);
    case DrillType::wordReplay: {
        // Each remaining target word once; labels are not words to replay.
        std::string text;
        for (const auto& item : diagnosis.targets()) {
            const auto word = text::trimmed(item);
            if (word.empty() || isDrillTextStopWord(word) || isBlockedWord(word, language)) continue;
            if (!text.empty()) text += ' ';
            text += word;
        }
        return text.empty() ? std::string(everydayProsePassage) : text;
    }
    default: break;
    }
    std::vector<std::string> items;
    for (const auto& item : diagnosis.targets()) {
        if (auto word = text::trimmed(item); !word.empty() && !isBlockedWord(word, language)) {
            items.push_back(std::move(word));
        }
    }
    if (items.empty()) {
        const auto label = text::trimmed(diagnosis.target);
        const bool usable = !label.empty() && withoutBlockedWords(label, language) == label;
        items.push_back(usable ? label : "the");
    }
    std::string text;
    for (std::size_t i = 0; i < kInstantWordCount; ++i) {
        if (!text.empty()) text += ' ';
        text += items[i % items.size()];
    }
    return text;
}

InstantDrillTextSource::Key InstantDrillTextSource::keyOf(const DrillDiagnosis& diagnosis,
                                                          const std::string& inputSourceId) {
    return {inputSourceId, std::string(rawValueOf(diagnosis.drillType)), diagnosis.target,
            std::string(rawValueOf(diagnosis.exerciseFormat))};
}

std::string InstantDrillTextSource::launchText(const DrillDiagnosis& diagnosis, const std::string& inputSourceId) {
    auto [entry, inserted] = cache_.try_emplace(keyOf(diagnosis, inputSourceId));
    if (inserted) entry->second = instantText(diagnosis, drillLanguage_ ? drillLanguage_() : "en");
    return entry->second;
}

std::optional<std::string> InstantDrillTextSource::cachedText(const DrillDiagnosis& diagnosis,
                                                              const std::string& inputSourceId) {
    const auto found = cache_.find(keyOf(diagnosis, inputSourceId));
    if (found == cache_.end()) return std::nullopt;
    return found->second;
}

void InstantDrillTextSource::invalidateText(const DrillDiagnosis& diagnosis, const std::string& inputSourceId) {
    cache_.erase(keyOf(diagnosis, inputSourceId));
}

void InstantDrillTextSource::prewarm(const std::vector<DrillDiagnosis>& diagnoses, const std::string& inputSourceId) {
    for (const auto& diagnosis : diagnoses) launchText(diagnosis, inputSourceId);
}

}  // namespace tarnwick
