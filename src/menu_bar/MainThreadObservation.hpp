#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "models/DatabaseManager.hpp"
#include "shared/MainThreadExecutor.hpp"
#include "shared/TaskPool.hpp"

namespace tarnwick {

// One database observation whose values arrive on the main thread. The
// registration runs on the task pool, so the main thread never waits for the
// manager's lock; a `cancel` (or a new `start`) before the registration
// returns cancels what it registered as soon as it arrives, so no
// observation outlives its owner's stop. Main thread only.
template <typename Value>
class MainThreadObservation {
public:
    MainThreadObservation(MainThreadExecutor& mainThread, TaskPool& taskPool)
        : mainThread_(mainThread), taskPool_(taskPool), state_(std::make_shared<State>()) {}
    ~MainThreadObservation() { cancel(); }
    MainThreadObservation(const MainThreadObservation&) = delete;
    MainThreadObservation& operator=(const MainThreadObservation&) = delete;

    // Cancels the running observation, then registers `spec`; `onValue` runs
    // on the main thread for each value until the next `cancel` or `start`.
    void start(std::shared_ptr<DatabaseManager> db, ObservationSpec<Value> spec, std::function<void(Value)> onValue) {
        cancel();
        const auto generation = state_->generation;
        state_->onValue = std::move(onValue);
        state_->registering = true;
        taskPool_.submit(TaskPriority::userInitiated, [db = std::move(db), spec = std::move(spec), state = state_,
                                                        generation, main = &mainThread_]() mutable {
            auto handle = db->startObservation<Value>(std::move(spec), [state, generation, main](Value value) {
                main->post([state, generation, value = std::move(value)]() mutable {
                    if (state->generation == generation && state->onValue) state->onValue(std::move(value));
                });
            });
            main->post([state, generation, handle] {
                if (state->generation != generation) {
                    handle.cancel();
                    return;
                }
                state->registering = false;
                state->handle = handle;
            });
        });
    }

    void cancel() {
        ++state_->generation;
        state_->registering = false;
        state_->onValue = nullptr;
        state_->handle.cancel();
        state_->handle = ObservationHandle();
    }

    // Started and not cancelled since (the registration may still be on its way).
    bool isActive() const { return state_->registering || (state_->handle.valid() && !state_->handle.isCancelled()); }

private:
    struct State {
        std::uint64_t generation = 0;
        bool registering = false;
        ObservationHandle handle;
        std::function<void(Value)> onValue;
    };

    MainThreadExecutor& mainThread_;
    TaskPool& taskPool_;
    std::shared_ptr<State> state_;  // shared with the pool task and the posted deliveries
};

}  // namespace tarnwick
