#pragma once

#include <functional>
#include <map>
#include <memory>

#include "app/DashboardStartupCoordinator.hpp"
#include "app/MainWindowNavigationState.hpp"
#include "shared/Signal.hpp"

namespace tarnwick {

class AppToastCenter;

// The dashboard content's hold on its tab stores: on appearance it lines
// capture and language detection up with the drill state, starts the stores
// in stages through a fresh start-up coordinator and records the plan; tab
// changes go to the coordinator; on disappearance it lifts drill suppression,
// cancels the staged start and stops the stores. Stores that do not exist yet
// are absent hooks and are skipped. Main thread only.
class DashboardStores {
public:
    using StartupStore = DashboardStartupCoordinator::StartupStore;

    struct Hooks {
        // Starts one store; a store without a starter is skipped.
        std::map<StartupStore, std::function<void()>> start;
        // The stops, in the order they run at disappearance.
        std::vector<std::function<void()>> stop;
        // The follow-up after the deferred stage (the insight unlock trigger);
        // calls its argument when finished.
        std::function<void(std::function<void()> done)> deferredAction;
        // Language detection's "a drill is on screen".
        std::function<void(bool active)> setTrainingActive;
        // Flushes the open burst and suppresses capture for the drill (true),
        // or lifts the suppression (false).
        std::function<void(bool suppressed)> setCaptureTrainingSuppression;
        // Whether a re-scoring run has just completed; absent: never.
        std::function<bool()> reScoreJustCompleted;
        // Where "Scores updated" is shown; absent: nowhere.
        AppToastCenter* toastCenter = nullptr;
    };

    DashboardStores(MainWindowNavigationState& navigation, DashboardStartupCoordinator::Sleep sleep,
                    DashboardStartupCoordinator::IsStartupReady isStartupReady, Hooks hooks);
    ~DashboardStores();
    DashboardStores(const DashboardStores&) = delete;
    DashboardStores& operator=(const DashboardStores&) = delete;

    void appear();
    void disappear();
    bool isShown() const { return coordinator_ != nullptr; }
    DashboardStartupCoordinator* coordinator() const { return coordinator_.get(); }

    // Shows "Scores updated" while a re-scoring run has just completed and
    // no drill is on screen; takes it away otherwise. Call when the
    // re-scoring flag changes.
    void syncScoresUpdatedToast(bool didJustComplete);

    // Records the start-up fan-out of `tab` ("startup.store_fanout.count" and
    // the event "startup_store_fanout").
    static void recordFanout(SidebarTab tab);

    static constexpr const char* kScoresUpdatedToastID = "scores-updated";

private:
    void startStore(StartupStore store);
    bool reScoreJustCompleted() const;

    MainWindowNavigationState& navigation_;
    DashboardStartupCoordinator::Sleep sleep_;
    DashboardStartupCoordinator::IsStartupReady isStartupReady_;
    Hooks hooks_;
    std::shared_ptr<DashboardStartupCoordinator> coordinator_;
    ScopedConnection tabConnection_;
    ScopedConnection phaseConnection_;
    bool trainingShown_ = false;  // whether a phase existed at the last change
};

}  // namespace tarnwick
