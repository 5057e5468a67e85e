#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/InsightCardServices.hpp"
#include "learner/MasteryRecomputeScheduler.hpp"

namespace tarnwick {

class DatabaseManager;
class MainThreadExecutor;
class MasteryEngine;
class Preferences;
class StageClassificationPipeline;

// What learns from the stored typing: the mastery engine of key pairs, keys
// and words, whose runs resolve the scheduled transfer tests inside their
// write and are followed by the data-quality rules; its scheduler (a run at
// launch, when the Keyboard and Training tabs load, after each drill and once
// a minute while the user types; the tabs follow each run); the resolver of a
// stored word's own transfer test; the insight cards; and the stage
// classification pipeline, which renders its transition cards through them.
// Needs the database manager, the preferences and the main thread's executor,
// which outlive the services. Nothing runs before the start-up chain starts it.
class LearnerServices {
public:
    LearnerServices(std::shared_ptr<DatabaseManager> database, Preferences& preferences,
                    MainThreadExecutor& mainThread);
    LearnerServices(const LearnerServices&) = delete;
    LearnerServices& operator=(const LearnerServices&) = delete;

    // The input source capture last saw; none before it saw one.
    static std::optional<std::string> currentInputSource();

    const std::shared_ptr<const MasteryEngine> masteryEngine;
    MasteryRecomputeScheduler masterySchedule;
    InsightCardServices insightCards;
    const std::shared_ptr<StageClassificationPipeline> stagePipeline;

private:
    static std::shared_ptr<const MasteryEngine> makeMasteryEngine(const DatabaseManager& database);
    static std::shared_ptr<StageClassificationPipeline> makeStagePipeline(std::shared_ptr<DatabaseManager> database,
                                                                          InsightCardServices& insightCards);
};

}  // namespace tarnwick
