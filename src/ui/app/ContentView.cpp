#include "ui/app/ContentView.hpp"

#include <QHideEvent>
#include <QShowEvent>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

#include "app/InsightsStore.hpp"
#include "capture/InputSourceManager.hpp"
#include "diagnosis/BottleneckEngine.hpp"
#include "diagnosis/KeyDiagnosisEngine.hpp"
#include "diagnostics/TabSwitchTiming.hpp"
#include "keyboard/KeyDetailLoader.hpp"
#include "keyboard/KeyboardStore.hpp"
#include "models/DatabaseManager.hpp"
#include "rescoring/ReScoreEngine.hpp"
#include "platform/VirtualKeyCode.hpp"
#include "platform/linux/DesktopEntryApplications.hpp"
#include "shared/Formatters.hpp"
#include "shared/MainThreadExecutor.hpp"
#include "shared/MonotonicClock.hpp"
#include "shared/Preferences.hpp"
#include "shared/RefreshTurns.hpp"
#include "shared/TaskPool.hpp"
#include "stages/CurrentStageStore.hpp"
#include "training/TrainingPrewarm.hpp"
#include "training/TrainingSnapshotLoader.hpp"
#include "training/TrainingStartupCache.hpp"
#include "training/TrainingStore.hpp"
#include "trends/TrendsStore.hpp"
#include "ui/app/DashboardSurface.hpp"
#include "ui/app/MainContentView.hpp"
#include "ui/app/SidebarView.hpp"
#include "ui/insights/InsightsTab.hpp"
#include "ui/trends/TrendsTab.hpp"
#include "ui/keyboard/KeyboardTab.hpp"
#include "ui/shared/FloatingPanel.hpp"
#include "ui/training/TrainingTab.hpp"
#include "ui/words/WordsTab.hpp"
#include "view_components/AppDisplayNames.hpp"
#include "words/ProblemWordsStore.hpp"

namespace tarnwick {

namespace {

constexpr const char* kLastDrillNudgeDateKey = "lastDrillNudgeDate";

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
    createStores(deps);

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
    mainContent_ = new MainContentView(std::move(context), std::move(deps.tabViews));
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
    stores_ = std::make_unique<DashboardStores>(
        navigation_,
        [this](std::uint64_t ns, std::stop_token stop, std::function<void()> done) {
            new EventLoopSleep(this, ns, std::move(stop), std::move(done));
        },
        std::move(isReady), std::move(deps.storeHooks));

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

void ContentView::createStores(Dependencies& deps) {
    const auto currentLayoutID = [] {
        const auto inputSources = InputSourceManager::shared();  // none before capture is built
        return inputSources ? inputSources->currentLayoutID() : std::string();
    };
    const auto trendsDatabase = [given = environment_.databaseManager]() -> DatabaseManager* {
        if (given) return given;
        try {
            return &DatabaseManager::shared();
        } catch (const std::logic_error&) {
            return nullptr;  // a window without a configured database (view tests) charts nothing
        }
    };
    TrendsStore::Dependencies trends;
    trends.database = trendsDatabase;
    trends.currentLayoutID = currentLayoutID;
    trends.sleep = [this](std::uint64_t ns, std::stop_token stop, std::function<void()> done) {
        new EventLoopSleep(this, ns, std::move(stop), std::move(done));
    };
    trends.refreshTurns = &RefreshTurns::shared();
    trendsStore_ = TrendsStore::create(std::move(trends));
    auto& hooks = deps.storeHooks;
    if (!hooks.start[DashboardStartupCoordinator::StartupStore::trends]) {
        hooks.start[DashboardStartupCoordinator::StartupStore::trends] = [store = trendsStore_] { store->start(); };
    }
    hooks.stop.push_back([store = trendsStore_] { store->stop(); });

    deps.tabViews = [store = trendsStore_, others = std::move(deps.tabViews)](
                        SidebarTab tab, const TabViewContext& context) -> QWidget* {
        if (tab == SidebarTab::trends) return new TrendsTab(store, context.environment.toolbarCoordinator);
        return others ? others(tab, context) : nullptr;
    };

    ProblemWordsStore::Dependencies problemWords;
    problemWords.database = [given = environment_.databaseManager]() -> DatabaseManager* {
        if (given) return given;
        try {
            return &DatabaseManager::shared();
        } catch (const std::logic_error&) {
            return nullptr;  // a window without a configured database (view tests) lists nothing
        }
    };
    problemWords.currentLayoutID = currentLayoutID;
    problemWords.sleep = [this](std::uint64_t ns, std::stop_token stop, std::function<void()> done) {
        new EventLoopSleep(this, ns, std::move(stop), std::move(done));
    };
    problemWords.refreshTurns = &RefreshTurns::shared();
    problemWordsStore_ = ProblemWordsStore::create(std::move(problemWords));
    if (!hooks.start[DashboardStartupCoordinator::StartupStore::problemWords]) {
        hooks.start[DashboardStartupCoordinator::StartupStore::problemWords] = [store = problemWordsStore_] {
            store->start();
        };
    }
    hooks.stop.push_back([store = problemWordsStore_] { store->stop(); });

    deps.tabViews = [store = problemWordsStore_, currentLayoutID, others = std::move(deps.tabViews)](
                        SidebarTab tab, const TabViewContext& context) -> QWidget* {
        if (tab == SidebarTab::words) {
            WordsTab::Dependencies view;
            view.store = store;
            view.db = context.environment.databaseManager;
            if (!view.db) {
                try {
                    view.db = &DatabaseManager::shared();
                } catch (const std::logic_error&) {
                }
            }
            view.currentLayoutID = currentLayoutID;
            // The drill screen opens as for any other request, its text prepared there.
            view.onStartDrill = [start = context.onStartDrill](const DrillDiagnosis& diagnosis) {
                if (start) start(diagnosis, std::nullopt);
            };
            return new WordsTab(std::move(view));
        }
        return others ? others(tab, context) : nullptr;
    };

    KeyboardStore::Dependencies keyboard;
    keyboard.database = trendsDatabase;
    keyboard.currentLayoutID = currentLayoutID;
    keyboard.isISO = [] {
        const auto inputSources = InputSourceManager::shared();
        return inputSources && inputSources->isISO();
    };
    keyboard.keyLabel = [](std::uint16_t keycode, bool shifted) {
        const auto inputSources = InputSourceManager::shared();
        if (!inputSources || !inputSources->layoutData()) return std::string();
        return InputSourceManager::translateKeycode(inputSources->layoutData().get(), keycode,
                                                    shifted ? TranslationModifiers::shift : 0)
            .value_or(std::string());
    };
    keyboard.sleep = [this](double seconds, std::stop_token stop, std::function<void()> done) {
        new EventLoopSleep(this, static_cast<std::uint64_t>(seconds * 1e9), std::move(stop), std::move(done));
    };
    // The per-key reasons: one diagnosis per input source, kept for the run.
    auto appNames = std::make_shared<AppDisplayNames>(
        std::make_shared<DesktopEntryApplications>(),
        [](const std::string& bundleId) { return std::vector<std::string>{bundleId}; });
    auto diagnosisCache = std::make_shared<KeyDiagnosisCache>(
        [trendsDatabase, appNames](const std::string& layoutID) -> std::optional<KeyDiagnosisEngine::KeyReasons> {
            auto* db = trendsDatabase();
            if (!db) return KeyDiagnosisEngine::KeyReasons{};
            return KeyDiagnosisEngine::tryDiagnose(
                layoutID, *db, KeyDiagnosisEngine::fingerKeysFor(layoutID),
                [appNames](const std::string& bundleId) { return appNames->appDisplayName(bundleId); });
        });
    keyboard.diagnosisLoader = [diagnosisCache](DatabaseManager*, const std::string& layoutID) {
        return diagnosisCache->reasons(layoutID);
    };
    keyboard.refreshTurns = &RefreshTurns::shared();
    if (deps.recomputeMasteryIfDue) {
        keyboard.recomputeMasteryIfDue = [recompute = deps.recomputeMasteryIfDue](DatabaseManager*) { recompute(); };
    }
    keyboardStore_ = KeyboardStore::create(std::move(keyboard));
    if (!hooks.start[DashboardStartupCoordinator::StartupStore::keyboard]) {
        hooks.start[DashboardStartupCoordinator::StartupStore::keyboard] = [store = keyboardStore_] { store->start(); };
    }
    hooks.stop.push_back([store = keyboardStore_] { store->stop(); });
    deps.tabViews = [this, store = keyboardStore_, trendsDatabase, others = std::move(deps.tabViews)](
                        SidebarTab tab, const TabViewContext& context) -> QWidget* {
        if (tab == SidebarTab::keyboard) {
            KeyDetailLoader::Dependencies detail;
            detail.loadHistory = [trendsDatabase](const std::string& keyText, const std::string& layoutID) {
                auto* db = trendsDatabase();
                if (!db) return std::vector<LearningPoint>{};
                return db->scheduledRead(
                    "key_detail.history",
                    [&](Connection& reader) {
                        return DatabaseManager::fetchKeyDailyAccuracy(reader, keyText, layoutID,
                                                                      KeyDetailLoader::kHistoryDays);
                    },
                    DatabaseQueryIntent::background);
            };
            detail.loadMotorRoles = [trendsDatabase](const std::string& character, const std::string& layoutID) {
                auto* db = trendsDatabase();
                if (!db) return std::vector<MotorRoleBigramRow>{};
                return db->scheduledRead(
                    "key_detail.motor_roles",
                    [&](Connection& reader) { return BottleneckEngine::motorRoleRows(reader, layoutID, character); },
                    DatabaseQueryIntent::background);
            };
            auto* view = new KeyboardTab(store, KeyDetailLoader::create(std::move(detail)));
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
        return others ? others(tab, context) : nullptr;
    };

    TrainingStore::Dependencies training;
    training.database = trendsDatabase;
    training.currentLayoutID = currentLayoutID;
    training.currentStage = [] {
        const auto classification = CurrentStageStore::shared().classification();
        return classification && classification->stage
                   ? std::optional<std::string>(std::to_string(rawValue(*classification->stage)))
                   : std::nullopt;
    };
    // An entry that is broken, of another schema or layout, or too old is removed when read.
    training.readStartupCache = [](DatabaseManager* db, const std::string& layoutID) -> std::optional<TrainingSnapshot> {
        return db ? TrainingStartupCache::read(*db, layoutID, currentTimeMs()) : std::nullopt;
    };
    training.didApply = [trendsDatabase](const TrainingSnapshot& snapshot) {
        auto* db = trendsDatabase();
        if (!db) return;
        TaskPool::shared().submit(TaskPriority::utility, [db, key = TrainingStartupCache::key(snapshot.layoutID),
                                                          text = TrainingStartupCache::encode(
                                                              snapshot, currentTimeMs())] {
            try {
                db->saveSetting(key, text);
            } catch (...) {
                // A cache that is not saved only costs the next launch its first paint.
            }
        });
    };
    // The day the drill nudge last showed, so it shows at most once a day.
    training.lastDrillNudgeDate = [] { return Preferences::standard().string(kLastDrillNudgeDateKey); };
    training.setLastDrillNudgeDate = [](const std::string& day) { Preferences::standard().set(kLastDrillNudgeDateKey, day); };
    training.snapshotLoader = [recompute = deps.recomputeMasteryIfDue](
                                  DatabaseManager* db, const TrainingStore::LoadContext& context, std::stop_token stop) {
        return loadTrainingSnapshot(db, context, std::move(stop), recompute);
    };
    training.loadMistypePairs = &loadTrainingMistypePairs;
    training.fastSnapshotLoader = &loadOpenSessionTrainingSnapshot;
    training.sleep = [this](std::uint64_t ns, std::stop_token stop, std::function<void()> done) {
        new EventLoopSleep(this, ns, std::move(stop), std::move(done));
    };
    training.refreshTurns = &RefreshTurns::shared();
    trainingStore_ = TrainingStore::create(std::move(training));
    // Each newly loaded snapshot prepares the texts of the drills the tab offers.
    trainingConnection_ = trainingStore_->changed.connect([this] {
        const auto& snapshot = trainingStore_->snapshot();
        const auto loadedAt = snapshot ? std::optional(snapshot->loadedAtMs) : std::nullopt;
        if (loadedAt == prewarmedLoadedAtMs_) return;
        prewarmedLoadedAtMs_ = loadedAt;
        if (!snapshot || !prewarmDrillTexts_) return;
        const auto list = training_drills::collectPrewarmDiagnoses(snapshot->diagnoses, snapshot);
        if (!list.empty()) prewarmDrillTexts_(list);
    });
    // Each mastery run reaches the tabs that show mastery while their stores run.
    if (deps.masteryRecomputed) {
        masteryConnection_ = deps.masteryRecomputed->connect(
            [keyboardStore = std::weak_ptr(keyboardStore_), trainingStore = std::weak_ptr(trainingStore_)] {
                if (const auto keyboard = keyboardStore.lock(); keyboard && keyboard->hasStarted())
                    keyboard->requestRefresh(KeyboardStore::RefreshReason::masteryRecompute);
                if (const auto training = trainingStore.lock(); training && training->hasStarted())
                    training->requestRefresh(TrainingStore::RefreshReasonKind::dbChange);
            });
    }
    if (!hooks.start[DashboardStartupCoordinator::StartupStore::training]) {
        hooks.start[DashboardStartupCoordinator::StartupStore::training] = [store = trainingStore_] { store->start(); };
    }
    hooks.stop.push_back([store = trainingStore_] { store->stop(); });
    deps.tabViews = [this, store = trainingStore_, trendsDatabase, currentLayoutID, others = std::move(deps.tabViews)](
                        SidebarTab tab, const TabViewContext& context) -> QWidget* {
        if (tab == SidebarTab::training) {
            TrainingTab::Dependencies view;
            view.store = store;
            view.onStartDrill = context.onStartDrill;
            view.onStartPlanDrill = context.onStartPlanDrill;
            view.currentLayoutID = currentLayoutID;
            view.cachedText = [self = QPointer<ContentView>(this)](const DrillDiagnosis& diagnosis) {
                return self && self->cachedDrillText_ ? self->cachedDrillText_(diagnosis) : std::nullopt;
            };
            view.cancelPrewarm = [self = QPointer<ContentView>(this)] {
                if (self && self->cancelDrillTextPrewarm_) self->cancelDrillTextPrewarm_();
            };
            view.prewarmDrillTexts = [self = QPointer<ContentView>(this), store] {
                if (!self || !self->prewarmDrillTexts_) return;
                const auto& snapshot = store->snapshot();
                const auto list = training_drills::collectPrewarmDiagnoses(
                    snapshot ? snapshot->diagnoses : std::vector<DrillDiagnosis>{}, snapshot);
                if (!list.empty()) self->prewarmDrillTexts_(list);
            };
            view.toastCenter = context.environment.toastCenter;
            view.fetchPendingCelebrations = [trendsDatabase](std::function<void(std::vector<DrillAttribution>)> done) {
                auto* db = trendsDatabase();
                if (!db) return;
                TaskPool::shared().submit(TaskPriority::userInitiated, [db, done = std::move(done)]() mutable {
                    std::vector<DrillAttribution> rows;
                    try {
                        rows = db->scheduledRead(
                            "drills.pending_celebrations",
                            [](Connection& reader) { return DatabaseManager::fetchPendingCelebrations(reader); },
                            DatabaseQueryIntent::background);
                    } catch (...) {
                        return;  // no graduation toast this time
                    }
                    MainThreadExecutor::current().post(
                        [done = std::move(done), rows = std::move(rows)]() mutable { done(std::move(rows)); });
                });
            };
            view.markCelebrated = [trendsDatabase](std::vector<std::int64_t> ids) {
                auto* db = trendsDatabase();
                if (!db || ids.empty()) return;
                TaskPool::shared().submit(TaskPriority::utility, [db, ids = std::move(ids)] {
                    try {
                        db->markAttributionsCelebrated(ids);
                    } catch (...) {
                        // Still uncelebrated: shown again once the quiet hour has passed.
                    }
                });
            };
            return new TrainingTab(std::move(view));
        }
        return others ? others(tab, context) : nullptr;
    };

    InsightsStore::Dependencies insights;
    try {
        auto* database = environment_.databaseManager ? environment_.databaseManager : &DatabaseManager::shared();
        insights.db = database->shared_from_this();
    } catch (const std::exception&) {
        // A window without a configured database (view tests) shows no insights.
    }
    insights.currentLayoutID = currentLayoutID;
    insights.delayTimer = std::make_unique<QtOneShotTimer>();
    insights.refreshTurns = &RefreshTurns::shared();
    insightsStore_ = InsightsStore::create(std::move(insights));
    if (!hooks.start[DashboardStartupCoordinator::StartupStore::insights]) {
        hooks.start[DashboardStartupCoordinator::StartupStore::insights] = [store = insightsStore_] { store->start(); };
    }
    hooks.stop.push_back([store = insightsStore_] { store->stop(); });

    deps.tabViews = [store = insightsStore_, others = std::move(deps.tabViews)](
                        SidebarTab tab, const TabViewContext& context) -> QWidget* {
        if (tab == SidebarTab::insights) {
            InsightsTab::Dependencies view;
            view.store = store;
            view.stageStore = &CurrentStageStore::shared();
            view.database = context.environment.databaseManager;
            return new InsightsTab(std::move(view));
        }
        return others ? others(tab, context) : nullptr;
    };

    // The stores keyed by layout notice a new one only at their next request,
    // and nothing else asks while the user merely switches layouts: ask each
    // started store at once, so no tab keeps the old layout's figures and lists.
    if (const auto inputSources = InputSourceManager::shared()) {
        layoutConnection_ = inputSources->currentLayoutIDChanged.connect(
            [training = trainingStore_, insights = insightsStore_, trends = trendsStore_, words = problemWordsStore_] {
                if (training->hasStarted()) training->requestRefresh(TrainingStore::RefreshReasonKind::manual);
                if (insights->hasStarted()) insights->requestRefresh(InsightsStore::RefreshReason::manual);
                if (trends->hasStarted()) trends->requestRefresh(TrendsStore::RefreshReason::manual);
                if (words->hasStarted()) words->requestRefresh(ProblemWordsStore::RefreshReason::manual);
            });
    }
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
