#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "curriculum/CurriculumPlanner.hpp"
#include "curriculum/PlannedStep.hpp"
#include "curriculum/StepOutcome.hpp"
#include "shared/UUID.hpp"
#include "stages/Stage.hpp"

namespace tarnwick {

class DatabaseManager;

// The one entry to the curriculum planner. Callers asking the same kind of
// call for the same database object and input source while one runs share
// it; an advance waits for a session being planned, and a peek for an advance
// being recorded. Work runs on the coordinator's own threads (never the
// shared TaskPool), so a pool task may block on these calls. Calls block;
// never call them on the GUI thread.
class CurriculumSessionCoordinator {
public:
    using PlannerFactory =
        std::function<std::unique_ptr<CurriculumPlanner>(DatabaseManager& db, const std::string& inputSourceId)>;

    // `makePlanner` builds the planner of one call; default: the standard one.
    explicit CurriculumSessionCoordinator(PlannerFactory makePlanner = {});
    ~CurriculumSessionCoordinator();  // waits for running work
    CurriculumSessionCoordinator(const CurriculumSessionCoordinator&) = delete;
    CurriculumSessionCoordinator& operator=(const CurriculumSessionCoordinator&) = delete;

    static CurriculumSessionCoordinator& shared();

    // `regime` is the current classification's regime when its stage is
    // `stage` (`CurriculumPlanner::regimeFor`), read by the caller.
    std::vector<PlannedStep> session(DatabaseManager& db, const std::string& inputSourceId,
                                     std::optional<Stage> stage, std::optional<TrainingRegime> regime = std::nullopt);
    std::optional<PlannedStep> advance(DatabaseManager& db, const std::string& inputSourceId, std::int64_t stepId,
                                       StepOutcome::Result result, std::int64_t completedAtMs);
    // The open session's steps to do; never plans.
    std::vector<PlannedStep> peek(DatabaseManager& db, const std::string& inputSourceId,
                                  std::optional<Stage> stage = std::nullopt);

    using Key = std::pair<const DatabaseManager*, std::string>;
    void clearSessionCall(const Key& key, const UUID& token);
    void clearAdvanceCall(const Key& key, const UUID& token);
    void clearPeekCall(const Key& key, const UUID& token);
    // Whether a call of the kind is stored for the key (running or just finished).
    bool hasSessionCall(const Key& key) const;
    bool hasAdvanceCall(const Key& key) const;
    bool hasPeekCall(const Key& key) const;
    // Peeks of the key waiting for an advance to be recorded.
    int waitingPeekCount(const Key& key) const;

private:
    template <typename T>
    struct Call {
        UUID token;
        std::shared_future<T> task;
    };
    using StepsCall = Call<std::vector<PlannedStep>>;
    using AdvanceCall = Call<std::optional<PlannedStep>>;

    template <typename T>
    std::shared_future<T> start(std::map<Key, Call<T>>& table, const Key& key, std::function<T()> body);
    void finishWorker();

    PlannerFactory makePlanner_;
    mutable std::mutex mutex_;
    std::condition_variable idle_;
    int runningWorkers_ = 0;
    std::map<Key, StepsCall> inFlightSessions_;
    std::map<Key, AdvanceCall> inFlightAdvances_;
    std::map<Key, StepsCall> inFlightPeeks_;
    std::map<Key, int> waitingPeeks_;
};

// The word-replay planner's view of the shared coordinator, on one database.
// `stage` there is the stage's raw value as text.
class CoordinatorCurriculumSessionSource final : public CurriculumSessionSource {
public:
    CoordinatorCurriculumSessionSource(CurriculumSessionCoordinator& coordinator, DatabaseManager& db,
                                       std::function<std::optional<TrainingRegime>(std::optional<Stage>)> regime = {});
    std::vector<PlannedStep> session(const std::string& inputSourceId, const std::optional<std::string>& stage) override;
    std::optional<PlannedStep> advance(const std::string& inputSourceId, const StepOutcome& outcome,
                                       const std::optional<std::string>& stage) override;

private:
    CurriculumSessionCoordinator& coordinator_;
    DatabaseManager& db_;
    std::function<std::optional<TrainingRegime>(std::optional<Stage>)> regime_;
};

}  // namespace tarnwick
