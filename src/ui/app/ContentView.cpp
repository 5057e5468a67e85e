#include "ui/app/ContentView.hpp"

#include <QHideEvent>
#include <QShowEvent>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

#include "app/TabStores.hpp"
#include "diagnostics/TabSwitchTiming.hpp"
#include "keyboard/KeyboardStore.hpp"
#include "models/DatabaseManager.hpp"
#include "platform/linux/ApplicationIdTable.hpp"
#include "platform/linux/DesktopEntryApplications.hpp"
#include "rescoring/ReScoreEngine.hpp"
#include "stages/CurrentStageStore.hpp"
#include "training/TrainingPrewarm.hpp"
#include "training/TrainingStore.hpp"
#include "ui/app/DashboardSurface.hpp"
#include "ui/app/MainContentView.hpp"
#include "ui/app/SidebarView.hpp"
#include "ui/insights/InsightsTab.hpp"
#include "ui/keyboard/KeyboardTab.hpp"
#include "ui/shared/FloatingPanel.hpp"
#include "ui/training/TrainingTab.hpp"
#include "ui/trends/TrendsTab.hpp"
#include "ui/words/WordsTab.hpp"
#include "view_components/AppDisplayNames.hpp"

namespace tarnwick {

namespace {

// One sleep of the start-up coordinator on the Qt event loop: calls `done`
// once, when the time is up or soon after a stop request, then deletes itself.
class EventLoopSleep final : public QObject {
public:
    EventLoopSleep(QObject* owner, std::uint64_t ns, std::stop_token stop, std::function<void()> done)
        : QObject(owner),
          done_(std::move(done)),
          onStop_(std::move(stop), [this] { QMetaObject::invokeMethod(this, [this] { finish(); }, Qt::QueuedConnection); }) {
        timer_.setSingleShot(true);
        connect(&timer_, &QTimer::timeout, this, [this] { finish(); });
        timer_.start(std::chrono::milliseconds(ns / 1'000'000));
    }

private:
    void finish() {
        if (!done_) return;
        auto done = std::exchange(done_, {});
        deleteLater();
        done();
    }

    QTimer timer_;
    std::function<void()> done_;
    std::stop_callback<std::function<void()>> onStop_;
};

}  // namespace

ContentView::ContentView(Dependencies deps, QWidget* parent)
    : QWidget(parent),
      navigation_(*deps.navigation),
      toolbarCoordinator_(*deps.toolbarCoordinator),
      environment_(deps.environment),
      pages_(new QStackedLayout),
      drillHost_(new QWidget) {
    setObjectName(QStringLiteral("contentView"));
    environment_.toolbarCoordinator = &toolbarCoordinator_;
    tabStores_ = makeTabStores(deps);
    tabStores_->addStartsAndStops(deps.storeHooks);
    followTrainingSnapshots();

    TabViewContext context;
    context.environment = environment_;
    context.selectedTab = selectedTabBinding();
    context.isShareMode = shareModeBinding();
    context.showAboutSheet = [this] { Q_EMIT showAboutSheetRequested(); };
    // The tabs copy these when they are built, the first one right below, and
    // the launchers come later (setDrillLaunchers): each call asks for the
    // launcher of the moment.
    context.onStartDrill = [this](const DrillDiagnosis& diagnosis, std::optional<std::string> text) {
        if (startDrill_) startDrill_(diagnosis, std::move(text));
    };
    context.onStartPlanDrill = [this](const std::vector<DrillDiagnosis>& diagnoses) {
        if (startPlanDrill_) startPlanDrill_(diagnoses);
    };
    mainContent_ = new MainContentView(
        std::move(context),
        [this, others = std::move(deps.tabViews)](SidebarTab tab, const TabViewContext& tabContext) -> QWidget* {
            if (auto* view = makeStoreTab(tab, tabContext)) return view;
            return others ? others(tab, tabContext) : nullptr;
        });
    surface_ = new DashboardSurface(selectedTabBinding(), mainContent_);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addLayout(pages_);
    drillHost_->setObjectName(QStringLiteral("drillSurface"));
    auto* drillLayout = new QVBoxLayout(drillHost_);
    drillLayout->setContentsMargins(0, 0, 0, 0);
    pages_->addWidget(surface_);
    pages_->addWidget(drillHost_);

    auto isReady = std::move(deps.isStartupReady);
    if (!isReady) {
        isReady = [this](std::function<void(bool)> answer) {
            // The process-wide manager unless one was handed in; never waits.
            if (!environment_.databaseManager) environment_.databaseManager = &DatabaseManager::shared();
            answer(environment_.databaseManager->lifecycleState() == DatabaseManager::LifecycleState::running);
        };
    }
    // "Scores updated" follows the re-score engine's just-completed flag.
    ReScoreEngine* const reScore = ReScoreEngine::shared();
    if (reScore && !deps.storeHooks.reScoreJustCompleted) {
        deps.storeHooks.reScoreJustCompleted = [reScore] { return reScore->didJustComplete(); };
    }
    stores_ = std::make_unique<DashboardStores>(navigation_, eventLoopSleep(), std::move(isReady),
                                                std::move(deps.storeHooks));

    if (reScore) {
        reScoreConnection_ = reScore->changed.connect([this, reScore, shown = reScore->didJustComplete()]() mutable {
            const bool justCompleted = reScore->didJustComplete();
            if (justCompleted == shown) return;  // progress only
            shown = justCompleted;
            if (stores_->isShown()) stores_->syncScoresUpdatedToast(justCompleted);
        });
    }
    tabConnection_ = navigation_.selectedTabChanged.connect([this](SidebarTab tab) {
        mainContent_->showTab(tab);
        surface_->sidebar()->selectionChanged();
    });
    phaseConnection_ = navigation_.trainingPhaseGenerationChanged.connect([this](std::uint64_t) { showRouteContent(); });
    shareConnection_ = navigation_.isShareModeChanged.connect([this](bool) { followSidebarFlag(); });
    mainContent_->showTab(navigation_.selectedTab());
    showRouteContent();
    followSidebarFlag();
}

ContentView::~ContentView() { stores_->disappear(); }

const std::shared_ptr<TrendsStore>& ContentView::trendsStore() const { return tabStores_->trends(); }
const std::shared_ptr<InsightsStore>& ContentView::insightsStore() const { return tabStores_->insights(); }
const std::shared_ptr<ProblemWordsStore>& ContentView::problemWordsStore() const { return tabStores_->problemWords(); }
const std::shared_ptr<KeyboardStore>& ContentView::keyboardStore() const { return tabStores_->keyboard(); }
const std::shared_ptr<TrainingStore>& ContentView::trainingStore() const { return tabStores_->training(); }

DashboardStartupCoordinator::Sleep ContentView::eventLoopSleep() {
    return [this](std::uint64_t ns, std::stop_token stop, std::function<void()> done) {
        new EventLoopSleep(this, ns, std::move(stop), std::move(done));
    };
}

std::shared_ptr<TabStores> ContentView::makeTabStores(const Dependencies& deps) {
    TabStores::Dependencies stores;
    stores.database = environment_.databaseManager;
    stores.sleep = eventLoopSleep();
    stores.insightsDelayTimer = std::make_unique<QtOneShotTimer>();
    stores.appNames = std::make_shared<AppDisplayNames>(
        std::make_shared<DesktopEntryApplications>(),
        [](const std::string& bundleId) { return ApplicationIdTable::desktopIds(bundleId); });
    stores.masteryRecomputed = deps.masteryRecomputed;
    stores.recomputeMasteryIfDue = deps.recomputeMasteryIfDue;
    return std::make_shared<TabStores>(std::move(stores));
}

void ContentView::followTrainingSnapshots() {
    // Each newly loaded snapshot prepares the texts of the drills the tab offers.
    trainingConnection_ = trainingStore()->changed.connect([this] {
        const auto& snapshot = trainingStore()->snapshot();
        const auto loadedAt = snapshot ? std::optional(snapshot->loadedAtMs) : std::nullopt;
        if (loadedAt == prewarmedLoadedAtMs_) return;
        prewarmedLoadedAtMs_ = loadedAt;
        if (!snapshot || !prewarmDrillTexts_) return;
        const auto list = training_drills::collectPrewarmDiagnoses(snapshot->diagnoses, snapshot);
        if (!list.empty()) prewarmDrillTexts_(list);
    });
}

QWidget* ContentView::makeStoreTab(SidebarTab tab, const TabViewContext& context) {
    switch (tab) {
        case SidebarTab::trends: return new TrendsTab(trendsStore(), context.environment.toolbarCoordinator);
        case SidebarTab::words: return makeWordsTab(context);
        case SidebarTab::keyboard: return makeKeyboardTab(context);
        case SidebarTab::training: return makeTrainingTab(context);
        case SidebarTab::insights: return makeInsightsTab(context);
        default: return nullptr;
    }
}

QWidget* ContentView::makeWordsTab(const TabViewContext& context) {
    WordsTab::Dependencies view;
    view.store = problemWordsStore();
    view.db = tabStores_->database();
    view.currentLayoutID = &TabStores::currentLayoutID;
    // The drill screen opens as for any other request, its text prepared there.
    view.onStartDrill = [start = context.onStartDrill](const DrillDiagnosis& diagnosis) {
        if (start) start(diagnosis, std::nullopt);
    };
    return new WordsTab(std::move(view));
}

QWidget* ContentView::makeKeyboardTab(const TabViewContext& context) {
    auto* view = new KeyboardTab(keyboardStore(), KeyDetailLoader::create(tabStores_->keyDetailReads()));
    // The drill screen prepares the text, as for any other request.
    view->onStartDrill = [start = context.onStartDrill](const DrillDiagnosis& diagnosis) {
        if (start) start(diagnosis, std::nullopt);
    };
    // The texts of the drills the detail offers are prepared before a click.
    view->prewarmDrillTexts = [self = QPointer<ContentView>(this)](const std::vector<DrillDiagnosis>& list) {
        if (self && self->prewarmDrillTexts_) self->prewarmDrillTexts_(list);
    };
    return view;
}

QWidget* ContentView::makeTrainingTab(const TabViewContext& context) {
    TrainingTab::Dependencies view;
    view.store = trainingStore();
    view.onStartDrill = context.onStartDrill;
    view.onStartPlanDrill = context.onStartPlanDrill;
    view.currentLayoutID = &TabStores::currentLayoutID;
    view.cachedText = [self = QPointer<ContentView>(this)](const DrillDiagnosis& diagnosis) {
        return self && self->cachedDrillText_ ? self->cachedDrillText_(diagnosis) : std::nullopt;
    };
    view.cancelPrewarm = [self = QPointer<ContentView>(this)] {
        if (self && self->cancelDrillTextPrewarm_) self->cancelDrillTextPrewarm_();
    };
    view.prewarmDrillTexts = [self = QPointer<ContentView>(this), store = trainingStore()] {
        if (!self || !self->prewarmDrillTexts_) return;
        const auto& snapshot = store->snapshot();
        const auto list = training_drills::collectPrewarmDiagnoses(
            snapshot ? snapshot->diagnoses : std::vector<DrillDiagnosis>{}, snapshot);
        if (!list.empty()) self->prewarmDrillTexts_(list);
    };
    view.toastCenter = context.environment.toastCenter;
    const std::shared_ptr<const TabStores> stores = tabStores_;
    view.fetchPendingCelebrations = [stores](std::function<void(std::vector<DrillAttribution>)> done) {
        stores->fetchPendingCelebrations(std::move(done));
    };
    view.markCelebrated = [stores](std::vector<std::int64_t> ids) { stores->markCelebrated(std::move(ids)); };
    return new TrainingTab(std::move(view));
}

QWidget* ContentView::makeInsightsTab(const TabViewContext& context) {
    InsightsTab::Dependencies view;
    view.store = insightsStore();
    view.stageStore = &CurrentStageStore::shared();
    view.database = context.environment.databaseManager;
    return new InsightsTab(std::move(view));
}

void ContentView::setDrillPresenter(DrillPresenter presenter) {
    drillPresenter_ = std::move(presenter);
    showRouteContent();
}

void ContentView::setDrillLaunchers(StartDrill onStartDrill, StartPlanDrill onStartPlanDrill) {
    startDrill_ = std::move(onStartDrill);
    startPlanDrill_ = std::move(onStartPlanDrill);
}

void ContentView::setDrillTextPrewarm(std::function<void(const std::vector<DrillDiagnosis>&)> prewarm) {
    prewarmDrillTexts_ = std::move(prewarm);
}

void ContentView::setDrillTextCache(std::function<std::optional<std::string>(const DrillDiagnosis&)> cachedText,
                                    std::function<void()> cancelPrewarm) {
    cachedDrillText_ = std::move(cachedText);
    cancelDrillTextPrewarm_ = std::move(cancelPrewarm);
}

ValueBinding<SidebarTab> ContentView::selectedTabBinding() {
    return {[this] { return navigation_.selectedTab(); },
            [this](SidebarTab tab) {
                if (tab == navigation_.selectedTab()) return;
                recordTabSwitchClick(rawValue(tab));
                navigation_.setSelectedTab(tab);
            }};
}

ValueBinding<bool> ContentView::shareModeBinding() {
    return {[this] { return navigation_.isShareMode(); }, [this](bool on) { navigation_.setShareMode(on); }};
}

void ContentView::showRouteContent() {
    if (drillWidget_) delete drillWidget_.data();
    const auto& phase = navigation_.trainingPhase();
    if (!phase) {
        pages_->setCurrentWidget(surface_);
        return;
    }
    if (drillPresenter_) {
        drillWidget_ = drillPresenter_(*phase, navigation_.trainingPhaseGeneration());
        if (drillWidget_) drillHost_->layout()->addWidget(drillWidget_);
    }
    pages_->setCurrentWidget(drillHost_);
}

void ContentView::followSidebarFlag() {
    const bool shows = !navigation_.isShareMode();
    environment_.mainWindowShowsSidebar = shows;
    mainContent_->context().environment.mainWindowShowsSidebar = shows;  // tab views built from now on
    surface_->setShowsSidebar(shows);
}

void ContentView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!event->spontaneous()) stores_->appear();
}

void ContentView::hideEvent(QHideEvent* event) {
    if (!event->spontaneous()) stores_->disappear();
    QWidget::hideEvent(event);
}

}  // namespace tarnwick
