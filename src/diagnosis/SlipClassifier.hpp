#pragma once

#include <optional>
#include <string>
#include <vector>

#include "drills/DrillRep.hpp"
#include "drills/DrillResult.hpp"
#include "vocabulary/KeyPosition.hpp"

namespace tarnwick {

// The slips of one drill set (reps that went wrong with a known intended and
// typed key) and the line the rep chart words them in. Pure.
class SlipClassifier {
public:
    SlipClassifier() = delete;

    enum class Pattern { none, single, clusteredSameSignature, mixed };
    enum class Mechanism { neighborKeyReach, wrongOrder };

    struct Signature {
        std::string intended;
        std::string typed;
        bool operator==(const Signature&) const = default;
        auto operator<=>(const Signature&) const = default;
    };

    struct Result {
        Pattern pattern = Pattern::none;
        int slipCount = 0;
        std::vector<int> repIndexes;
        std::optional<Signature> signature;  // only when every slip shares it
        std::optional<Mechanism> mechanism;

        bool operator==(const Result&) const = default;
    };

    // Without a keyboard position map no mechanism is decided.
    static Result classify(const std::vector<DrillRep>& reps, const std::vector<KeyErrorEntry>& keyErrors,
                           const std::optional<PositionMap>& positions = std::nullopt);
    // The key errors hold the pair typed-then-intended ("r->e"), case ignored.
    static bool isWrongOrder(const std::string& intended, const std::string& typed,
                             const std::vector<KeyErrorEntry>& keyErrors);
    // The two keys touch (diagonals included) without being one position.
    static bool isNeighborKeyReach(const std::string& intended, const std::string& typed,
                                   const PositionMap& positions);
    static std::string summary(const Result& result);
};

}  // namespace tarnwick
