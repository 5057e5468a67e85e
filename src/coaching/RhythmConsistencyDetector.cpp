#include "coaching/RhythmConsistencyDetector.hpp"

#include <algorithm>
#include <future>
#include <numeric>

#include "shared/UnicodeText.hpp"

namespace tarnwick {

std::optional<InsightCandidate> detectRhythmConsistency(const UserTypingModel& model, const SessionFindings& findings,
                                                        std::optional<Stage> stage, DatabaseManager* database) {
    const RhythmShape& shape = findings.rhythmShape;
    const bool uneven = shape.cv > 0.3 || !shape.breakerKeys.empty();
    if (!uneven || !(shape.meanIntervalMs > 0)) return std::nullopt;

    // Both reads always use the empty target, whatever the breaker keys are.
    const std::string target;
    auto previous = std::async(std::launch::async, [&] {
        return model.lastSignal(InsightType::rhythmConsistency, target, database);
    });
    const auto history = model.signalHistory(InsightType::rhythmConsistency, target, database);
    const auto previousCV = previous.get();

    RhythmConsistencyFacts facts;
    facts.sessionCV = shape.cv;
    facts.breakerKeys = shape.breakerKeys;
    facts.previousCV = previousCV;
    if (!history.empty()) {
        facts.weeklyAvgCV = std::accumulate(history.begin(), history.end(), 0.0) / double(history.size());
    }
    facts.stage = stage;

    InsightCandidate candidate;
    candidate.type = InsightType::rhythmConsistency;
    candidate.facts = std::move(facts);
    candidate.signal = shape.cv;
    candidate.confidence = std::min(double(findings.result.keystrokeLog.size()) / 50.0, 1.0);
    candidate.novelty = 1.0;
    candidate.actionability = 0.5;
    candidate.drillTypeAffinity = {{DrillType::speedLadder, 1.5}, {DrillType::bigramFlow, 1.2}};
    if (!shape.breakerKeys.empty()) {
        candidate.attributionTarget = AttributionTarget{text::lowercased(shape.breakerKeys.front()),
                                                        MasteryTarget::EntityType::key};
    }
    return candidate;
}

}  // namespace tarnwick
