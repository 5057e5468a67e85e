#pragma once

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "drills/DrillResultSaving.hpp"

namespace tarnwick {

class Connection;

// Moves the active bottleneck focus of a target one step through its review
// arc (1, 3, 7, then 14 days) after a drill; the arc's last step schedules a
// transfer test. Stateless; runs inside the caller's write and never commits.
namespace SpacedRepetitionScheduler {

inline constexpr std::array<std::int64_t, 4> kReviewIntervalsMs{86'400'000, 259'200'000, 604'800'000,
                                                                 1'209'600'000};
inline constexpr std::int64_t kTransferWindowMs = 604'800'000;
inline constexpr const char* kArcTerminalRationale = "m32-arc-terminal";
inline constexpr std::int64_t kDefaultArcSize = 4;

struct AdvanceOutcome {
    enum class Kind { advanced, terminated, noOpAbandonment, alreadyApplied };
    Kind kind = Kind::noOpAbandonment;
    std::int64_t newStep = 0;         // advanced
    std::int64_t transferTestId = 0;  // terminated
    bool operator==(const AdvanceOutcome&) const = default;
};

// The transfer test written at the arc's end could not be read back.
class MissingTransferTestId : public std::runtime_error {
public:
    MissingTransferTestId(std::string target, std::string targetType);
    const std::string target;
    const std::string targetType;
};

// Throws MissingTransferTestId or any database error unchanged.
AdvanceOutcome advance(const std::string& target, const std::string& targetType, const std::string& inputSourceId,
                       const DrillQualityVerdict& verdict, std::int64_t drillSessionId, std::int64_t nowMs,
                       Connection& db);

}  // namespace SpacedRepetitionScheduler
}  // namespace tarnwick
