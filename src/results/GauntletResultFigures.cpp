#include "results/GauntletResultFigures.hpp"

#include <algorithm>
#include <cmath>

#include "results/TrainingResultsFigures.hpp"
#include "shared/UnicodeText.hpp"

namespace tarnwick::GauntletResultFigures {

std::string resetsText(int count) { return std::to_string(count) + (count == 1 ? " reset" : " resets"); }

namespace {

void sortByResets(std::vector<StuckWord>& words) {
    std::stable_sort(words.begin(), words.end(), [](const StuckWord& a, const StuckWord& b) { return a.resets > b.resets; });
}

}  // namespace

std::vector<StuckWord> otherStuckWords(const DrillResult& result) {
    std::vector<StuckWord> words;
    if (!result.gauntletResetCountPerWord) return words;
    const std::string hardest = result.gauntletHardestWord.value_or(std::string());
    for (const auto& [word, count] : *result.gauntletResetCountPerWord) {
        if (word != hardest && count >= 1) words.push_back({word, count});
    }
    sortByResets(words);
    return words;
}

std::vector<StuckWord> stuckWordsByResets(const DrillResult& result, std::size_t limit) {
    std::vector<StuckWord> words;
    if (!result.gauntletResetCountPerWord) return words;
    for (const auto& [word, count] : *result.gauntletResetCountPerWord) words.push_back({word, count});
    sortByResets(words);
    if (words.size() > limit) words.resize(limit);
    return words;
}

int totalResets(const DrillResult& result) {
    int total = 0;
    if (result.gauntletResetCountPerWord) {
        for (const auto& [word, count] : *result.gauntletResetCountPerWord) total += count;
    }
    return total;
}

std::int64_t slowestSplit(const std::vector<std::int64_t>& splits) {
    if (splits.empty()) return 1;
    return std::max<std::int64_t>(*std::max_element(splits.begin(), splits.end()), 1);
}

std::vector<SplitColumn> splitColumns(const DrillResult& result) {
    const auto splits = result.gauntletCheckpointSplitsMs.value_or(std::vector<std::int64_t>{});
    const auto resets = result.gauntletResetsPerCheckpoint.value_or(std::vector<int>{});
    const auto slowest = static_cast<double>(slowestSplit(splits));
    std::vector<SplitColumn> columns;
    columns.reserve(splits.size());
    for (std::size_t i = 0; i < splits.size(); ++i) {
        SplitColumn column;
        column.clock = TrainingResultsFigures::formatClock(splits[i]);
        column.label = "C" + std::to_string(i + 1);
        column.resets = i < resets.size() ? resets[i] : 0;
        column.reset = column.resets > 0;
        column.heightShare = std::max(static_cast<double>(splits[i]) / slowest, 0.08);
        columns.push_back(std::move(column));
    }
    return columns;
}

std::vector<KeyErrorEntry> topKeys(const DrillResult& result) {
    const std::size_t count = std::min<std::size_t>(result.keyErrors.size(), 3);
    return {result.keyErrors.begin(), result.keyErrors.begin() + static_cast<std::ptrdiff_t>(count)};
}

bool hasAdditionalKeys(const DrillResult& result) { return result.keyErrors.size() >= 4; }

KeyErrorRow keyErrorRow(const DrillResult& result, const KeyErrorEntry& entry) {
    KeyErrorRow row;
    row.key = text::uppercased(entry.key);
    const double accuracy =
        entry.total >= 1 ? static_cast<double>(entry.total - entry.errors) / entry.total * 100 : 100.0;
    row.accuracyText = std::to_string(static_cast<long long>(std::trunc(accuracy))) + "%";
    row.tone = TargetAccuracyMeasures::accuracyTone(accuracy);
    if (const auto slowest = TargetAccuracyMeasures::slowestArrivalMs(result, entry.key)) {
        row.slowestText = std::to_string(*slowest) + "ms";
    }
    if (entry.errors >= 1) row.errorsText = std::to_string(entry.errors) + " err";
    return row;
}

}  // namespace tarnwick::GauntletResultFigures
