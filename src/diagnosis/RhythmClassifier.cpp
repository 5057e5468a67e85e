#include "diagnosis/RhythmClassifier.hpp"

#include <algorithm>
#include <map>

namespace tarnwick {

std::string RhythmClassifier::Result::description() const {
    switch (kind) {
        case Kind::clustered: return "Pattern: slips clustered around the same reach.";
        case Kind::steadyAccelerating: return "Pattern: steady rhythm and faster late words.";
        case Kind::steady: return "Pattern: steady pace across the set.";
        case Kind::uneven: return "Pattern: pace bounced between words.";
        case Kind::cleanSweep: return "Pattern: clean words throughout.";
        case Kind::factualFallback: break;
    }
    return "Pattern: " + std::to_string(cleanCount) + "/" + std::to_string(totalCount) + " clean words recorded.";
}

RhythmClassifier::Result RhythmClassifier::classify(std::optional<double> consistencyCV,
                                                    const std::vector<DrillRep>& reps, bool isFirstLook,
                                                    bool escapedEarly, bool mastered) {
    Result result;
    result.totalCount = static_cast<int>(reps.size());
    result.cleanCount = static_cast<int>(std::count_if(reps.begin(), reps.end(), [](const auto& r) { return r.clean; }));
    if (result.totalCount < kMinimumReps || isFirstLook || escapedEarly) return result;

    std::vector<DrillRep> slips;
    std::copy_if(reps.begin(), reps.end(), std::back_inserter(slips), [](const auto& r) { return !r.clean; });
    if (isClustered(slips)) {
        result.kind = Kind::clustered;
        return result;
    }
    if (mastered && result.cleanCount == result.totalCount) {
        result.kind = Kind::cleanSweep;
        return result;
    }
    if (!consistencyCV) return result;

    const double cv = *consistencyCV;
    const auto ratio = accelerationRatio(reps);
    if (cv <= 0.2) {
        result.kind = ratio && *ratio >= 1.08 ? Kind::steadyAccelerating : Kind::steady;
        result.accelerationRatio = ratio;
    } else if (cv >= 0.3) {
        result.kind = Kind::uneven;
        result.accelerationRatio = ratio;
    }
    // Between the two bounds (or NaN) the pattern is not clear: the counts only.
    return result;
}

bool RhythmClassifier::isClustered(const std::vector<DrillRep>& slips) {
    if (slips.size() < 3) return false;
    std::map<std::string, std::size_t> groups;
    std::size_t largest = 0;
    for (const auto& slip : slips) {
        if (!slip.errorIntended || !slip.errorTyped) continue;
        largest = std::max(largest, ++groups[*slip.errorIntended + "->" + *slip.errorTyped]);
    }
    return 2 * largest > slips.size();
}

std::optional<double> RhythmClassifier::accelerationRatio(const std::vector<DrillRep>& reps) {
    const std::size_t n = reps.size();
    if (n < 6) return std::nullopt;
    const std::size_t k = n / 3;
    const auto meanSpeed = [&](std::size_t first) {
        double sum = 0;
        for (std::size_t i = first; i < first + k; ++i) {
            sum += reps[i].durationMs > 0 ? 1.0 / reps[i].durationMs : 0.0;
        }
        return sum / static_cast<double>(k);
    };
    const double early = meanSpeed(0);
    if (early <= 0) return std::nullopt;
    return meanSpeed(n - k) / early;
}

}  // namespace tarnwick
