#include "menu_bar/MenuBarFigureStore.hpp"

#include <chrono>

#include "shared/Formatters.hpp"

namespace tarnwick {

namespace {

MenuBarFigureStore::Dependencies resolved(MenuBarFigureStore::Dependencies deps) {
    if (!deps.mainThread) deps.mainThread = &MainThreadExecutor::current();
    if (!deps.taskPool) deps.taskPool = &TaskPool::shared();
    if (!deps.dayKey) deps.dayKey = [] { return formatDayKey(std::chrono::system_clock::now()); };
    if (!deps.dayStartMs) {
        deps.dayStartMs = [] {
            const auto today = trailingDateRange(0, std::chrono::system_clock::now());
            return std::chrono::duration_cast<std::chrono::milliseconds>(today->start.time_since_epoch()).count();
        };
    }
    return deps;
}

}  // namespace

MenuBarFigureStore::MenuBarFigureStore(Dependencies dependencies)
    : deps_(resolved(std::move(dependencies))),
      today_(*deps_.mainThread, *deps_.taskPool),
      weakKeyObservation_(*deps_.mainThread, *deps_.taskPool) {}

void MenuBarFigureStore::restartObservations() {
    startTodayStatsObservation();
    startWeakKeysObservation();
}

void MenuBarFigureStore::startTodayStatsObservation() {
    // The layout stays fixed for this observation. The day is read at each
    // fetch, its row and its time lost alike: a window started on the day the
    // popover opened would go on counting that day after midnight.
    auto spec = ObservationSpec<MenuBarFigures::TodayFigures>::make(
        MenuBarFigures::kTodayStatsObservationID, 1.0,
        [layoutID = deps_.layoutIDProvider(), dayStartMs = deps_.dayStartMs, dayKey = deps_.dayKey](Connection& db) {
            return MenuBarFigures::fetchTodayStats(db, layoutID, dayStartMs(), dayKey());
        });
    today_.start(deps_.db, std::move(spec),
                 [this](MenuBarFigures::TodayFigures figures) { applyTodayStats(figures); });
}

void MenuBarFigureStore::startWeakKeysObservation() {
    auto spec = ObservationSpec<std::vector<KeyStat>>::make(
        MenuBarFigures::kWeakKeysObservationID, 1.0,
        [layoutID = deps_.layoutIDProvider()](Connection& db) { return MenuBarFigures::fetchWeakKeyStats(db, layoutID); });
    weakKeyObservation_.start(deps_.db, std::move(spec), [this](std::vector<KeyStat> rows) { applyWeakKeys(rows); });
}

void MenuBarFigureStore::stopObservations() {
    today_.cancel();
    weakKeyObservation_.cancel();
}

void MenuBarFigureStore::applyTodayStats(const MenuBarFigures::TodayFigures& figures) {
    auto texts = MenuBarFigures::todayTexts(figures);
    if (texts.cleanRate == cleanRate_ && texts.timeLost == timeLost_) return;
    cleanRate_ = std::move(texts.cleanRate);
    timeLost_ = std::move(texts.timeLost);
    changed.emit();
}

void MenuBarFigureStore::applyWeakKeys(const std::vector<KeyStat>& rows) {
    const auto layout = deps_.layoutData ? deps_.layoutData() : nullptr;
    auto keys = MenuBarFigures::rankWeakKeys(rows, layout.get());
    if (keys == weakKeys_) return;
    weakKeys_ = std::move(keys);
    changed.emit();
}

}  // namespace tarnwick
