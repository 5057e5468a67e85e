#include "training/TrainingFocusMistypePair.hpp"

#include <algorithm>
#include <cmath>

namespace tarnwick {

VisibleMistypeRows splitVisibleRows(int limit, const std::vector<TrainingFocusMistypePair>& pairs) {
    if (limit < 1) return {{}, pairs.size()};
    const auto room = static_cast<std::size_t>(limit);
    if (pairs.size() <= room) return {pairs, 0};
    return {{pairs.begin(), pairs.begin() + static_cast<std::ptrdiff_t>(room - 1)}, pairs.size() - (room - 1)};
}

std::vector<TrainingFocusMistypePair> uniqueMistypePairs(const std::vector<TrainingFocusMistypePair>& pairs) {
    std::vector<TrainingFocusMistypePair> kept;
    for (const auto& pair : pairs) {
        if (pair.mistyped.empty() || pair.corrected.empty() || pair.mistyped == pair.corrected) continue;
        if (std::find(kept.begin(), kept.end(), pair) == kept.end()) kept.push_back(pair);
    }
    return kept;
}

int fittingRowCount(double available, double rowHeight, double spacing) {
    if (!(available > 0 && rowHeight > 0 && spacing >= 0)) return 0;
    return std::max(0, static_cast<int>(std::floor((available + spacing) / (rowHeight + spacing))));
}

}  // namespace tarnwick
