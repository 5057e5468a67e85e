#pragma once

#include <array>
#include <set>
#include <string_view>

#include "dashboard/OverviewData.hpp"
#include "vocabulary/EnumRawValues.hpp"

namespace tarnwick {

// The Overview tab's stat cards that can be shared.
enum class ShareableCard { accuracy, wpm, peakWPM, wordsTyped, correctionRate, topApp, personality, timeLost };

template <>
struct EnumRawValues<ShareableCard> {
    static constexpr std::array<std::string_view, 8> texts{
        "accuracy", "wpm", "peakWPM", "wordsTyped", "correctionRate", "topApp", "personality", "timeLost"};
};

// The progress of copying an image to the clipboard, as a copy button shows it.
enum class CopyState { idle, copying, copied, failed };

// The card of `offered` whose figure is furthest above its fixed target
// (flow speed 80, word accuracy 95, peak speed 100, words 5,000), the earlier
// of equals; when none reaches its target, the first offered of wpm, accuracy,
// wordsTyped, peakWPM, correctionRate, topApp; wpm when none of those is
// offered. Never personality or timeLost. Pure.
ShareableCard pickBestShareableCard(const OverviewData& overview, const std::set<ShareableCard>& offered);

}  // namespace tarnwick
