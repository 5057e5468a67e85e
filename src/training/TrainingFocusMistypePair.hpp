#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace tarnwick {

// One recent mistype of a focus target: what the user typed first and the
// word recognised after the correction.
struct TrainingFocusMistypePair {
    std::string mistyped;
    std::string corrected;
    bool operator==(const TrainingFocusMistypePair&) const = default;
    // Unique per pair: the two texts with U+0000 between them.
    std::string id() const { return mistyped + std::string(1, '\0') + corrected; }
};

// The rows of a list that keeps its last row for an overflow line.
struct VisibleMistypeRows {
    std::vector<TrainingFocusMistypePair> shown;
    std::size_t hidden = 0;
};
VisibleMistypeRows splitVisibleRows(int limit, const std::vector<TrainingFocusMistypePair>& pairs);
// In first appearance; drops empty halves, unchanged words and repeats (case-sensitive).
std::vector<TrainingFocusMistypePair> uniqueMistypePairs(const std::vector<TrainingFocusMistypePair>& pairs);
// How many rows of `rowHeight`, `spacing` apart, fit in `available`.
int fittingRowCount(double available, double rowHeight, double spacing);

}  // namespace tarnwick
