#pragma once

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/DashboardStores.hpp"
#include "app/MainWindowNavigationState.hpp"
#include "drills/DrillDiagnosis.hpp"
#include "shared/Signal.hpp"
#include "ui/shared/DashboardEnvironment.hpp"

class QStackedLayout;

namespace tarnwick {

class DashboardSurface;
class InsightsStore;
class KeyboardStore;
class MainContentView;
class ProblemWordsStore;
class TabStores;
class TrendsStore;
class TrainingStore;

// The window's content under the dashboard route: the dashboard (sidebar and
// selected tab) or, while the navigation state holds a training phase, the
// drill surface in its place. It has its tab stores made (TabStores) and
// builds the tabs' views over them, and owns the dashboard's hold on them:
// shown, it starts them in stages once the database runs; hidden, it stops
// them.
//
// The drill seam: `setDrillPresenter` supplies the widget for each new
// training phase (every assignment, told apart by the phase generation); the
// view shows it in place of the dashboard and deletes it when the phase
// changes again. The tabs launch drills through `setDrillLaunchers`.
class ContentView final : public QWidget {
    Q_OBJECT
public:
    // Builds the widget of a training phase; `generation` is the navigation
    // state's `trainingPhaseGeneration` for it, so a late result can tell it
    // is stale. nullptr shows an empty drill surface.
    using DrillPresenter = std::function<QWidget*(const TrainingPhase& phase, std::uint64_t generation)>;

    struct Dependencies {
        MainWindowNavigationState* navigation = nullptr;            // required
        DashboardToolbarCoordinator* toolbarCoordinator = nullptr;  // required
        DashboardEnvironment environment;
        // Whether the stores may start; by default the environment's database
        // manager is running. Answers on the main thread.
        DashboardStartupCoordinator::IsStartupReady isStartupReady;
        DashboardStores::Hooks storeHooks;
        TabViewFactory tabViews;  // none: every tab shows its placeholder
        // Emitted on the main thread after a mastery run finished; none: no such refresh.
        Signal<>* masteryRecomputed = nullptr;
        // Recomputes mastery when due and waits for it (worker threads): the
        // Keyboard tab's start and each Training load ask first. None: they do not.
        std::function<void()> recomputeMasteryIfDue;
    };

    explicit ContentView(Dependencies dependencies, QWidget* parent = nullptr);
    ~ContentView() override;

    void setDrillPresenter(DrillPresenter presenter);
    void setDrillLaunchers(StartDrill onStartDrill, StartPlanDrill onStartPlanDrill);
    // Prepares drill texts: called with the Training tab's prewarm list each
    // time the training store publishes a newly loaded snapshot.
    void setDrillTextPrewarm(std::function<void(const std::vector<DrillDiagnosis>&)> prewarm);
    // The drill-text cache the Training tab reads before a start, and the stop of its preparation.
    void setDrillTextCache(std::function<std::optional<std::string>(const DrillDiagnosis&)> cachedText,
                           std::function<void()> cancelPrewarm);
    // Records the tab-switch click before storing a different tab.
    ValueBinding<SidebarTab> selectedTabBinding();
    ValueBinding<bool> shareModeBinding();

    DashboardSurface* dashboardSurface() const { return surface_; }
    MainContentView* mainContent() const { return mainContent_; }
    // The drill surface's widget while a training phase is shown.
    QWidget* drillWidget() const { return drillWidget_; }
    const DashboardStores& stores() const { return *stores_; }
    const std::shared_ptr<TrendsStore>& trendsStore() const;
    const std::shared_ptr<InsightsStore>& insightsStore() const;
    const std::shared_ptr<ProblemWordsStore>& problemWordsStore() const;
    const std::shared_ptr<KeyboardStore>& keyboardStore() const;
    const std::shared_ptr<TrainingStore>& trainingStore() const;

Q_SIGNALS:
    void showAboutSheetRequested();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void showRouteContent();
    void followSidebarFlag();
    // A wait on this view's event loop, ended early by a stop request.
    DashboardStartupCoordinator::Sleep eventLoopSleep();
    // The tab stores of this view, their waits on its event loop.
    std::shared_ptr<TabStores> makeTabStores(const Dependencies& deps);
    void followTrainingSnapshots();
    // The view of a tab over its store; null for the tabs without one here.
    QWidget* makeStoreTab(SidebarTab tab, const TabViewContext& context);
    QWidget* makeWordsTab(const TabViewContext& context);
    QWidget* makeKeyboardTab(const TabViewContext& context);
    QWidget* makeTrainingTab(const TabViewContext& context);
    QWidget* makeInsightsTab(const TabViewContext& context);

    MainWindowNavigationState& navigation_;
    DashboardToolbarCoordinator& toolbarCoordinator_;
    DashboardEnvironment environment_;
    QStackedLayout* pages_;
    DashboardSurface* surface_;
    MainContentView* mainContent_;
    QWidget* drillHost_;
    QPointer<QWidget> drillWidget_;
    DrillPresenter drillPresenter_;
    std::shared_ptr<TabStores> tabStores_;  // the tab views share it
    std::unique_ptr<DashboardStores> stores_;
    ScopedConnection tabConnection_;
    ScopedConnection phaseConnection_;
    ScopedConnection shareConnection_;
    ScopedConnection trainingConnection_;
    ScopedConnection reScoreConnection_;  // the "Scores updated" toast
    StartDrill startDrill_;
    StartPlanDrill startPlanDrill_;
    std::function<void(const std::vector<DrillDiagnosis>&)> prewarmDrillTexts_;
    std::function<std::optional<std::string>(const DrillDiagnosis&)> cachedDrillText_;
    std::function<void()> cancelDrillTextPrewarm_;
    std::optional<std::int64_t> prewarmedLoadedAtMs_;
};

}  // namespace tarnwick
