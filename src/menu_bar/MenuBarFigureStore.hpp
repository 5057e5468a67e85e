#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "menu_bar/MainThreadObservation.hpp"
#include "menu_bar/MenuBarFigures.hpp"
#include "shared/Signal.hpp"

namespace tarnwick {

class KeyboardLayout;

// The tray popup's figures while it is shown: two database observations
// (today's Accuracy and Time Lost, the weak keys) for the layout that was
// current when they started. Main thread only.
class MenuBarFigureStore {
public:
    struct Dependencies {
        std::shared_ptr<DatabaseManager> db;                                // required
        std::function<std::string()> layoutIDProvider;                     // required; main thread
        std::function<std::shared_ptr<const KeyboardLayout>()> layoutData;  // none: stored characters label keys
        MainThreadExecutor* mainThread = nullptr;  // default: the process-wide one
        TaskPool* taskPool = nullptr;              // default: the shared one
        std::function<std::string()> dayKey;       // default: today's key; any thread
        std::function<std::int64_t()> dayStartMs;  // default: today's local midnight; any thread
    };

    explicit MenuBarFigureStore(Dependencies dependencies);

    const std::string& cleanRate() const { return cleanRate_; }
    const std::string& timeLost() const { return timeLost_; }
    const std::vector<MenuBarFigures::WeakKey>& weakKeys() const { return weakKeys_; }
    // After any of the figures changed.
    Signal<> changed;

    // (Re)starts both observations with the current layout.
    void restartObservations();
    void startTodayStatsObservation();
    void startWeakKeysObservation();
    void stopObservations();
    bool isObserving() const { return today_.isActive() || weakKeyObservation_.isActive(); }

    void applyTodayStats(const MenuBarFigures::TodayFigures& figures);
    void applyWeakKeys(const std::vector<KeyStat>& rows);

private:
    Dependencies deps_;
    std::string cleanRate_ = "--";
    std::string timeLost_ = "--";
    std::vector<MenuBarFigures::WeakKey> weakKeys_;
    MainThreadObservation<MenuBarFigures::TodayFigures> today_;
    MainThreadObservation<std::vector<KeyStat>> weakKeyObservation_;
};

}  // namespace tarnwick
