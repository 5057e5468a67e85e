#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace tarnwick {

// The stat cards that can be shared as an image; stored and exchanged by the raw
// text, which is the case name.
enum class ShareableCard { accuracy, wpm, peakWPM, wordsTyped, correctionRate, topApp, personality, timeLost };

inline constexpr std::array<ShareableCard, 8> allShareableCards{
    ShareableCard::accuracy,       ShareableCard::wpm,    ShareableCard::peakWPM,     ShareableCard::wordsTyped,
    ShareableCard::correctionRate, ShareableCard::topApp, ShareableCard::personality, ShareableCard::timeLost};

constexpr std::string_view rawValue(ShareableCard card) {
    switch (card) {
        case ShareableCard::accuracy: return "accuracy";
        case ShareableCard::wpm: return "wpm";
        case ShareableCard::peakWPM: return "peakWPM";
        case ShareableCard::wordsTyped: return "wordsTyped";
        case ShareableCard::correctionRate: return "correctionRate";
        case ShareableCard::topApp: return "topApp";
        case ShareableCard::personality: return "personality";
        case ShareableCard::timeLost: return "timeLost";
    }
    return "accuracy";
}

// The card whose raw text is exactly `raw` (case included), else none.
constexpr std::optional<ShareableCard> shareableCardFromRaw(std::string_view raw) {
    for (const ShareableCard card : allShareableCards) {
        if (rawValue(card) == raw) return card;
    }
    return std::nullopt;
}

}  // namespace tarnwick
