#include "curriculum/CurriculumSessionCoordinator.hpp"

#include <chrono>
#include <thread>

#include "diagnostics/AppLog.hpp"
#include "diagnostics/InputSourceLogName.hpp"
#include "models/DatabaseManager.hpp"
#include "models/DatabaseQueryIntent.hpp"

namespace tarnwick {

namespace {

std::int64_t coordinatorWallClockMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

void logResult(AppLog::EventID event, const std::string& inputSourceId, bool completed, std::int64_t stepCount,
               std::int64_t startMs) {
    using Field = AppLog::Field;
    using Key = AppLog::FieldKey;
    AppLog::info(event, {Field::token(Key::result, completed ? AppLogFieldToken::completed : AppLogFieldToken::starved),
                         Field::name(Key::inputSourceId, inputSourceLogName(inputSourceId)),
                         Field::integer(Key::stepCount, stepCount),
                         Field::integer(Key::durationMilliseconds, std::max<std::int64_t>(coordinatorWallClockMs() - startMs, 0))});
}

template <typename Table>
void clearIn(std::mutex& mutex, Table& table, const CurriculumSessionCoordinator::Key& key, const UUID& token) {
    std::lock_guard lock(mutex);
    const auto it = table.find(key);
    if (it != table.end() && it->second.token == token) table.erase(it);
}

// Waits for a joined call, clears its entry with its token, and passes on its outcome.
template <typename T, typename Clear>
T joinCall(const std::shared_future<T>& task, Clear clear) {
    try {
        T value = task.get();
        clear();
        return value;
    } catch (...) {
        clear();
        throw;
    }
}

}  // namespace

CurriculumSessionCoordinator::CurriculumSessionCoordinator(PlannerFactory makePlanner)
    : makePlanner_(std::move(makePlanner)) {
    if (!makePlanner_) {
        makePlanner_ = [](DatabaseManager& db, const std::string& inputSourceId) {
            return std::make_unique<CurriculumPlanner>(CurriculumPlanner::standard(&db, inputSourceId));
        };
    }
}

CurriculumSessionCoordinator::~CurriculumSessionCoordinator() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return runningWorkers_ == 0; });
}

CurriculumSessionCoordinator& CurriculumSessionCoordinator::shared() {
    static CurriculumSessionCoordinator coordinator;
    return coordinator;
}

void CurriculumSessionCoordinator::finishWorker() {
    std::lock_guard lock(mutex_);
    if (--runningWorkers_ == 0) idle_.notify_all();
}

// Called with `mutex_` held: the entry is stored before any later caller can look.
template <typename T>
std::shared_future<T> CurriculumSessionCoordinator::start(std::map<Key, Call<T>>& table, const Key& key,
                                                          std::function<T()> body) {
    auto promise = std::make_shared<std::promise<T>>();
    std::shared_future<T> task = promise->get_future().share();
    const UUID token = UUID::random();
    table.insert_or_assign(key, Call<T>{token, task});
    ++runningWorkers_;
    // The caller's intent goes along: a tab's first load plans on its lane.
    std::thread([this, &table, key, token, promise, body = std::move(body), intent = currentDatabaseQueryIntent()] {
        ScopedDatabaseQueryIntent scope(intent);
        try {
            promise->set_value(body());
        } catch (...) {
            promise->set_exception(std::current_exception());
        }
        clearIn(mutex_, table, key, token);
        finishWorker();
    }).detach();
    return task;
}

std::vector<PlannedStep> CurriculumSessionCoordinator::session(DatabaseManager& db, const std::string& inputSourceId,
                                                               std::optional<Stage> stage,
                                                               std::optional<TrainingRegime> regime) {
    const Key key{&db, inputSourceId};
    std::shared_future<std::vector<PlannedStep>> task;
    std::optional<StepsCall> joined;
    {
        std::lock_guard lock(mutex_);
        if (const auto it = inFlightSessions_.find(key); it != inFlightSessions_.end()) {
            joined = it->second;
        } else {
            task = start<std::vector<PlannedStep>>(inFlightSessions_, key, [this, &db, inputSourceId, stage, regime] {
                const std::int64_t startMs = coordinatorWallClockMs();
                try {
                    const auto planner = makePlanner_(db, inputSourceId);
                    auto steps = planner->currentSession(stage, regime);
                    logResult(AppLog::EventID::curriculumSessionCoordinatorCurriculumCoordinatorResultInputSourceIdStepsDurationMs,
                              inputSourceId, !steps.empty(), static_cast<std::int64_t>(steps.size()), startMs);
                    return steps;
                } catch (...) {
                    AppLog::error(AppLog::EventID::curriculumSessionCoordinatorCurriculumCoordinatorResultInputSourceId,
                                  {AppLog::Field::name(AppLog::FieldKey::inputSourceId, inputSourceLogName(inputSourceId))},
                                  std::current_exception());
                    throw;
                }
            });
        }
    }
    if (joined) return joinCall(joined->task, [&] { clearSessionCall(key, joined->token); });
    return task.get();
}

std::optional<PlannedStep> CurriculumSessionCoordinator::advance(DatabaseManager& db, const std::string& inputSourceId,
                                                                 std::int64_t stepId, StepOutcome::Result result,
                                                                 std::int64_t completedAtMs) {
    const Key key{&db, inputSourceId};
    std::optional<AdvanceCall> joined;
    std::optional<std::shared_future<std::vector<PlannedStep>>> planning;
    {
        std::lock_guard lock(mutex_);
        if (const auto it = inFlightAdvances_.find(key); it != inFlightAdvances_.end()) {
            joined = it->second;
        } else if (const auto session = inFlightSessions_.find(key); session != inFlightSessions_.end()) {
            planning = session->second.task;
        }
    }
    if (joined) return joinCall(joined->task, [&] { clearAdvanceCall(key, joined->token); });
    // An outcome is recorded even when the session it waited for failed:
    // the step it names was handed out earlier and must not lose its outcome.
    if (planning) planning->wait();
    std::shared_future<std::optional<PlannedStep>> task;
    {
        std::lock_guard lock(mutex_);
        task = start<std::optional<PlannedStep>>(
            inFlightAdvances_, key, [this, &db, inputSourceId, stepId, result, completedAtMs] {
                const std::int64_t startMs = coordinatorWallClockMs();
                try {
                    const auto planner = makePlanner_(db, inputSourceId);
                    auto next = planner->advance(stepId, result, completedAtMs);
                    logResult(
                        AppLog::EventID::curriculumSessionCoordinatorCurriculumCoordinatorResultInputSourceIdStepsDurationMs2,
                        inputSourceId, next.has_value(), next ? 1 : 0, startMs);
                    return next;
                } catch (...) {
                    AppLog::error(AppLog::EventID::curriculumSessionCoordinatorCurriculumCoordinatorResultInputSourceId2,
                                  {AppLog::Field::name(AppLog::FieldKey::inputSourceId, inputSourceLogName(inputSourceId))},
                                  std::current_exception());
                    throw;
                }
            });
    }
    return task.get();
}

std::vector<PlannedStep> CurriculumSessionCoordinator::peek(DatabaseManager& db, const std::string& inputSourceId,
                                                            std::optional<Stage>) {
    const Key key{&db, inputSourceId};
    std::optional<StepsCall> joined;
    std::optional<std::shared_future<std::optional<PlannedStep>>> recording;
    {
        std::lock_guard lock(mutex_);
        if (const auto it = inFlightPeeks_.find(key); it != inFlightPeeks_.end()) {
            joined = it->second;
        } else if (const auto advance = inFlightAdvances_.find(key); advance != inFlightAdvances_.end()) {
            recording = advance->second.task;
            ++waitingPeeks_[key];
        }
    }
    if (joined) return joinCall(joined->task, [&] { clearPeekCall(key, joined->token); });
    if (recording) {
        struct Waited {
            CurriculumSessionCoordinator& self;
            const Key& key;
            ~Waited() {
                std::lock_guard lock(self.mutex_);
                if (--self.waitingPeeks_[key] == 0) self.waitingPeeks_.erase(key);
            }
        } waited{*this, key};
        recording->get();  // its failure is this peek's
    }
    std::shared_future<std::vector<PlannedStep>> task;
    {
        std::lock_guard lock(mutex_);
        task = start<std::vector<PlannedStep>>(inFlightPeeks_, key, [this, &db, inputSourceId] {
            const auto planner = makePlanner_(db, inputSourceId);
            auto open = planner->activeSession();
            return open ? std::move(open->steps) : std::vector<PlannedStep>{};
        });
    }
    return task.get();
}

void CurriculumSessionCoordinator::clearSessionCall(const Key& key, const UUID& token) {
    clearIn(mutex_, inFlightSessions_, key, token);
}
void CurriculumSessionCoordinator::clearAdvanceCall(const Key& key, const UUID& token) {
    clearIn(mutex_, inFlightAdvances_, key, token);
}
void CurriculumSessionCoordinator::clearPeekCall(const Key& key, const UUID& token) {
    clearIn(mutex_, inFlightPeeks_, key, token);
}

bool CurriculumSessionCoordinator::hasSessionCall(const Key& key) const {
    std::lock_guard lock(mutex_);
    return inFlightSessions_.contains(key);
}
bool CurriculumSessionCoordinator::hasAdvanceCall(const Key& key) const {
    std::lock_guard lock(mutex_);
    return inFlightAdvances_.contains(key);
}
bool CurriculumSessionCoordinator::hasPeekCall(const Key& key) const {
    std::lock_guard lock(mutex_);
    return inFlightPeeks_.contains(key);
}
int CurriculumSessionCoordinator::waitingPeekCount(const Key& key) const {
    std::lock_guard lock(mutex_);
    const auto found = waitingPeeks_.find(key);
    return found == waitingPeeks_.end() ? 0 : found->second;
}

// ---------------------------------------------------------------------------

CoordinatorCurriculumSessionSource::CoordinatorCurriculumSessionSource(
    CurriculumSessionCoordinator& coordinator, DatabaseManager& db,
    std::function<std::optional<TrainingRegime>(std::optional<Stage>)> regime)
    : coordinator_(coordinator), db_(db), regime_(std::move(regime)) {}

namespace {
std::optional<Stage> stageFromText(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    try {
        return stageFromRawValue(std::stoi(*text));
    } catch (const std::invalid_argument&) {
        return std::nullopt;  // a stage text that is no number names no stage
    } catch (const std::out_of_range&) {
        return std::nullopt;
    }
}
}  // namespace

std::vector<PlannedStep> CoordinatorCurriculumSessionSource::session(const std::string& inputSourceId,
                                                                     const std::optional<std::string>& stageText) {
    const auto stage = stageFromText(stageText);
    return coordinator_.session(db_, inputSourceId, stage, regime_ ? regime_(stage) : std::nullopt);
}

std::optional<PlannedStep> CoordinatorCurriculumSessionSource::advance(const std::string& inputSourceId,
                                                                       const StepOutcome& outcome,
                                                                       const std::optional<std::string>&) {
    return coordinator_.advance(db_, inputSourceId, outcome.stepId, outcome.result, outcome.completedAtMs);
}

}  // namespace tarnwick
