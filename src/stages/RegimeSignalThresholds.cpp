#include "stages/RegimeSignalThresholds.hpp"

#include <algorithm>

namespace tarnwick {

DialOutcome evaluateWindowGate(int observedDays, int observedSessions, const RegimeSignalThresholds& thresholds) {
    const int minDays = thresholds.windowMinDays;
    const int minSessions = thresholds.windowMinSessions;
    const double sessions = observedSessions;
    if (observedDays >= minDays && observedSessions >= minSessions) return DialOutcome::met(sessions, minSessions);
    const double daysRatio = minDays < 1 ? 1.0 : std::min(double(observedDays) / minDays, 1.0);
    const double sessionsRatio = minSessions < 1 ? 1.0 : std::min(sessions / minSessions, 1.0);
    return DialOutcome::inProgress(sessions, minSessions, std::min(daysRatio, sessionsRatio));
}

}  // namespace tarnwick
