#include "menu_bar/MenuBarFigures.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "capture/InputSourceManager.hpp"
#include "platform/VirtualKeyCode.hpp"
#include "shared/Formatters.hpp"
#include "shared/UnicodeText.hpp"
#include "vocabulary/KeyMasteryBand.hpp"

namespace tarnwick::MenuBarFigures {

namespace {

constexpr double kMasteryTie = 0.0001;

struct KeyTotals {
    std::string label;
    std::int64_t presses = 0;
    double weightedMastery = 0;
    bool scored = false;  // some row carries a computed mastery
    std::int64_t slips = 0;
};

struct Ranked {
    int keyCode;
    std::string label;
    double meanMastery;
    std::int64_t presses;
};

// What a row's key is labelled by, or none when the row is a Shift form of its
// key (its stored character is what the key types with Shift, not plainly).
struct LabelSource {
    std::string text;
    bool fromTranslation;
};

std::optional<LabelSource> labelSource(const KeyStat& row, const KeyboardLayout* layout) {
    std::optional<std::string> plain, shifted;
    if (layout) {
        const auto code = static_cast<std::uint16_t>(*row.keycode);
        plain = InputSourceManager::translateKeycode(layout, code, 0);
        shifted = InputSourceManager::translateKeycode(layout, code, TranslationModifiers::shift);
    }
    if (shifted && *shifted == row.keyChar) {
        if (!plain || *plain != *shifted) return std::nullopt;
        return LabelSource{*plain, true};
    }
    if (plain) return LabelSource{*plain, true};
    return LabelSource{row.keyChar, false};
}

std::optional<std::string> rowLabel(const KeyStat& row, const KeyboardLayout* layout) {
    const auto source = labelSource(row, layout);
    if (!source) return std::nullopt;
    if (auto label = keyLabel(source->text)) return label;
    if (source->fromTranslation) return keyLabel(row.keyChar);
    return std::nullopt;
}

}  // namespace

TodayFigures fetchTodayStats(Connection& db, const std::string& layoutID, std::int64_t windowStartMs,
                             const std::string& dayKey) {
    TodayFigures figures;
    figures.row = menu_bar_queries::dailyStat(db, dayKey, layoutID);
    const CorrectionTimeAnalyzer::Window window{windowStartMs, std::nullopt};
    const auto costs = CorrectionTimeAnalyzer::computeCost(db, {window}, kMinimumCleanWordsPerBand, layoutID, true);
    if (auto it = costs.find(window); it != costs.end()) figures.cost = it->second;
    return figures;
}

TodayTexts todayTexts(const TodayFigures& figures) {
    TodayTexts texts{"--", "0s"};
    if (figures.row && figures.row->totalWords >= 1) {
        const auto clean = std::max<std::int64_t>(
            0, figures.row->correctWords - figures.row->misspelledWords.value_or(0));
        const double percent = static_cast<double>(clean) / static_cast<double>(figures.row->totalWords) * 100.0;
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%.1f%%", percent);
        texts.cleanRate = buffer;
    }
    if (figures.cost) texts.timeLost = formatCompactDuration(figures.cost->totalDeltaMs / 1000.0);
    return texts;
}

std::optional<std::string> keyLabel(const std::string& text) {
    const auto characters = text::characters(text::trimmed(text));
    if (characters.empty() || !text::isLetter(characters.front())) return std::nullopt;
    const auto lower = text::lowercased(characters.front());
    if (text::characterCount(lower) != 1 || !text::isLetter(lower)) return std::nullopt;
    return text::uppercased(lower);
}

std::string masteryPercentText(double meanMastery) {
    double shown = std::isnan(meanMastery) || meanMastery < 0 ? 0.0 : std::min(meanMastery, 100.0);
    return std::to_string(static_cast<int>(std::trunc(shown))) + "%";
}

std::vector<WeakKey> rankWeakKeys(const std::vector<KeyStat>& rows, const KeyboardLayout* layout) {
    std::map<int, KeyTotals> totals;
    std::vector<int> order;  // key codes in the order they were first labelled
    for (const auto& row : rows) {
        // Key codes come from capture as 16 bits; anything else is not a key.
        if (!row.keycode || *row.keycode < 0 || *row.keycode > 0xFFFF) continue;
        auto label = rowLabel(row, layout);
        if (!label) continue;
        const int code = static_cast<int>(*row.keycode);
        auto [it, inserted] = totals.try_emplace(code, KeyTotals{std::move(*label)});
        if (inserted) order.push_back(code);
        const auto presses = std::max<std::int64_t>(0, row.totalPresses);
        it->second.presses += presses;
        it->second.weightedMastery += row.masteryScore.value_or(0) * static_cast<double>(presses);
        it->second.scored = it->second.scored || row.masteryScore.has_value();
        it->second.slips += std::max<std::int64_t>(0, row.totalPresses - row.correctPresses);
    }
    std::vector<Ranked> ranked;
    for (const int code : order) {
        const auto& key = totals.at(code);
        // A key no mastery run has scored yet is not weak: it has no figure. Nor is
        // a key never typed wrong, whatever its mastery (which also weighs speed).
        if (key.presses < kMinimumKeyPresses || !key.scored || key.slips == 0) continue;
        const double meanMastery = key.weightedMastery / static_cast<double>(key.presses);
        // Nor is a key the Keyboard tab rates Good.
        if (keyMasteryBand(meanMastery, key.slips) == KeyMasteryBand::good) continue;
        ranked.push_back({code, key.label, meanMastery, key.presses});
    }
    std::stable_sort(ranked.begin(), ranked.end(), [](const Ranked& a, const Ranked& b) {
        if (std::abs(a.meanMastery - b.meanMastery) < kMasteryTie) return a.presses > b.presses;
        return a.meanMastery < b.meanMastery;
    });
    std::vector<WeakKey> shown;
    for (const auto& entry : ranked) {
        if (shown.size() == kShownWeakKeys) break;
        shown.push_back({entry.keyCode, entry.label, masteryPercentText(entry.meanMastery)});
    }
    return shown;
}

}  // namespace tarnwick::MenuBarFigures
