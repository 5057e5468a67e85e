#pragma once

#include <vector>

#include "diagnosis/SessionFindings.hpp"

namespace tarnwick {

// Condenses a drill's keystroke log into the findings the coaching reads.
// Pauses of 2 s or more (a break) count in no timing. Pure; never fails.
namespace SessionFindingsBuilder {

SessionFindings build(const DrillResult& result, const SessionContext& context);

// Keys missed at least once, highest error rate first.
std::vector<KeyFinding> weakestKeys(const std::vector<DrillKeystroke>& log);
// Key pairs with two or more timed occurrences, slowest first.
std::vector<BigramFinding> weakestBigrams(const std::vector<DrillKeystroke>& log);
// Pauses over 0.3 s, longest first (equal ones in log order).
std::vector<HesitationEvent> hesitationEvents(const std::vector<DrillKeystroke>& log);
RhythmShape rhythmShape(const std::vector<DrillKeystroke>& log);
// Runs of at least two wrong keystrokes less than four positions apart.
std::vector<ErrorCluster> errorClusters(const std::vector<DrillKeystroke>& log);

}  // namespace SessionFindingsBuilder
}  // namespace tarnwick
