#pragma once

#include <optional>
#include <string>
#include <vector>

#include "drills/DrillRep.hpp"

namespace tarnwick {

// The rhythm pattern of one finished drill, as the results screen's one-line
// "Pattern" text. Pure; callable on any thread.
class RhythmClassifier {
public:
    RhythmClassifier() = delete;

    enum class Kind { clustered, steadyAccelerating, steady, uneven, cleanSweep, factualFallback };

    struct Result {
        Kind kind = Kind::factualFallback;
        std::optional<double> accelerationRatio;
        int cleanCount = 0;
        int totalCount = 0;

        bool operator==(const Result&) const = default;
        std::string description() const;
    };

    static Result classify(std::optional<double> consistencyCV, const std::vector<DrillRep>& reps, bool isFirstLook,
                           bool escapedEarly, bool mastered);
    // Whether most slips share one reach (intended -> typed), with at least three slips.
    static bool isClustered(const std::vector<DrillRep>& slips);
    // Mean speed of the last third over the first third; none below six reps
    // or when the first third has no speed.
    static std::optional<double> accelerationRatio(const std::vector<DrillRep>& reps);

    static constexpr int kMinimumReps = 8;
};

}  // namespace tarnwick
