#include "stages/Classification.hpp"

namespace tarnwick {

DialOutcome averageWPMDial(double wpm) {
    if (const auto stage = stageHighestAtOrBelow(wpm)) return DialOutcome::met(wpm, floorWPM(*stage));
    return DialOutcome::missing(std::string(kFlowBelowFloorReason));
}

}  // namespace tarnwick
