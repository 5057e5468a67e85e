#include "learner/MasteryRecomputeScheduler.hpp"

#include <stdexcept>

#include "diagnostics/CaughtError.hpp"
#include "learner/MasteryEngine.hpp"
#include "models/DatabaseManager.hpp"
#include "models/DatabaseQueryIntent.hpp"
#include "models/queries/MasteryEngineQueries.hpp"
#include "shared/MainThreadExecutor.hpp"

namespace tarnwick {

MasteryRecomputeScheduler::MasteryRecomputeScheduler(Dependencies dependencies)
    : dependencies_(std::move(dependencies)),
      mainThread_(dependencies_.mainThread ? *dependencies_.mainThread : MainThreadExecutor::current()) {
    if (!dependencies_.database || !dependencies_.engine) {
        throw std::invalid_argument("MasteryRecomputeScheduler needs a database and an engine");
    }
}

MasteryRecomputeScheduler::~MasteryRecomputeScheduler() {
    std::jthread ticks;
    {
        std::lock_guard lock(tickMutex_);
        ticks = std::move(ticks_);
    }
    // Joined here, before the queue it uses goes.
    if (ticks.joinable()) {
        ticks.request_stop();
        ticks.join();
    }
}

bool MasteryRecomputeScheduler::runIfDue() {
    // The caller waits for the run: its reads go on the caller's lane (a
    // tab's first load's on the foreground one, not behind a launch's scans).
    return queue_.sync([this, intent = currentDatabaseQueryIntent()] {
        ScopedDatabaseQueryIntent scope(intent);
        return runOnQueue();
    });
}

void MasteryRecomputeScheduler::requestIfDue() {
    queue_.async([this] { runOnQueue(); });
}

void MasteryRecomputeScheduler::tick() {
    queue_.sync([this] {
        const auto fingerprint = typingFingerprint();
        // Nothing typed since the last run looked: the values are current.
        if (!fingerprint || fingerprint == lastFingerprint_) return;
        runOnQueue();
    });
}

bool MasteryRecomputeScheduler::runOnQueue() {
    auto& database = *dependencies_.database;
    if (database.lifecycleState() != DatabaseManager::LifecycleState::running) return false;
    const auto now = dependencies_.nowMs ? std::optional(dependencies_.nowMs()) : std::nullopt;
    // Within the throttle nothing more is read: a tab's load that follows
    // the launch's run waits for no other read.
    if (!dependencies_.engine->isDue(database, now)) return false;
    // Read before the run: presses stored during it make the next tick run again.
    const auto fingerprint = typingFingerprint();
    if (!dependencies_.engine->recomputeIfDue(database, true, now)) return false;
    lastFingerprint_ = fingerprint;
    mainThread_.post([signal = recomputed_] { signal->emit(); });
    return true;
}

std::optional<std::int64_t> MasteryRecomputeScheduler::typingFingerprint() const {
    try {
        return dependencies_.database->scheduledRead(
            "mastery_recompute_scheduler.typing_fingerprint",
            [](Connection& db) { return mastery_engine_queries::totalKeyPresses(db); });
    } catch (const std::exception& error) {
        // Not open, or quitting: the next tick looks again.
        if (!DatabaseManager::isQuitStop(std::current_exception())) {
            logCaughtError("mastery_recompute_scheduler.typing_fingerprint", error);
        }
        return std::nullopt;
    }
}

void MasteryRecomputeScheduler::start() {
    std::lock_guard lock(tickMutex_);
    if (ticks_.joinable()) return;
    ticks_ = std::jthread([this](std::stop_token stop) {
        while (!stop.stop_requested()) {
            {
                std::unique_lock wait(tickMutex_);
                tickWake_.wait_for(wait, stop, dependencies_.tickInterval, [] { return false; });
            }
            if (stop.stop_requested()) return;
            tick();
        }
    });
}

void MasteryRecomputeScheduler::stop() {
    std::lock_guard lock(tickMutex_);
    ticks_.request_stop();
}

}  // namespace tarnwick
