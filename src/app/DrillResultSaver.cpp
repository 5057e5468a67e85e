#include "app/DrillResultSaver.hpp"

#include "curriculum/SpacedRepetitionScheduler.hpp"
#include "learner/UserTypingModel.hpp"
#include "models/DatabaseManager.hpp"
#include "shared/MainThreadExecutor.hpp"

namespace tarnwick {

DrillResultSaver::DrillResultSaver(std::shared_ptr<DatabaseManager> database, DrillSaveFollowUps followUps,
                                   TaskPool* pool, MainThreadExecutor* mainThread)
    : database_(std::move(database)),
      followUps_(std::move(followUps)),
      pool_(pool ? *pool : TaskPool::shared()),
      mainThread_(mainThread ? *mainThread : MainThreadExecutor::current()) {}

TaskHandle<void> DrillResultSaver::save(const DrillResult& result, const DrillDiagnosis& diagnosis,
                                        const std::string& inputSourceId, std::function<void()> done) {
    return pool_.submit(TaskPriority::utility, [database = database_, followUps = followUps_, result, diagnosis,
                                                 inputSourceId, done = std::move(done), &mainThread = mainThread_] {
        saveDrillResult(result, diagnosis, result.wordResults, inputSourceId, *database, followUps);
        if (done) mainThread.post(done);
    });
}

DrillSaveFollowUps programDrillSaveFollowUps(const std::shared_ptr<DatabaseManager>& database) {
    DrillSaveFollowUps followUps;
    followUps.recordDrillOutcome = [database](const std::vector<WordMasteryOutcome>& words, std::int64_t sessionId,
                                              std::int64_t timestampMs, const DrillQualityVerdict& verdict) {
        DrillOutcome outcome;
        for (const auto& word : words) {
            outcome.targets.push_back({{word.word, MasteryTarget::EntityType::word}, word.inDrillMastery});
        }
        outcome.drillSessionId = sessionId;
        outcome.timestampMs = timestampMs;
        outcome.qualityVerdict = verdict;
        UserTypingModel::shared().recordDrillOutcome(outcome, database.get());
    };
    followUps.advanceReview = [](Connection& writer, const MasteryTargetPair& target, const std::string& inputSourceId,
                                 const DrillQualityVerdict& verdict, std::int64_t sessionId, std::int64_t timestampMs) {
        SpacedRepetitionScheduler::advance(target.first, target.second, inputSourceId, verdict, sessionId, timestampMs,
                                           writer);
    };
    return followUps;
}

}  // namespace tarnwick
