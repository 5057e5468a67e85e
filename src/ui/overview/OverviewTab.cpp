#include "ui/overview/OverviewTab.hpp"

#include <QGridLayout>
#include <QHideEvent>
#include <QShortcut>
#include <QShowEvent>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "capture/InputSourceManager.hpp"
#include "models/DatabaseManager.hpp"
#include "overview/LanguageAccuracyRow.hpp"
#include "overview/OverviewStore.hpp"
#include "rescoring/ReScoreEngine.hpp"
#include "settings/SettingsStore.hpp"
#include "ui/overview/OverviewShareView.hpp"
#include "ui/shared/AppIcons.hpp"

namespace tarnwick {

namespace {

bool sameCalendarDay(std::chrono::system_clock::time_point a, std::chrono::system_clock::time_point b) {
    const auto dayOf = [](std::chrono::system_clock::time_point t) {
        const std::time_t seconds = std::chrono::system_clock::to_time_t(t);
        std::tm local{};
        localtime_r(&seconds, &local);
        return std::tuple(local.tm_year, local.tm_yday);
    };
    return dayOf(a) == dayOf(b);
}

}  // namespace

OverviewTab::OverviewTab(Dependencies dependencies, QWidget* parent)
    : QWidget(parent), deps_(std::move(dependencies)), faces_(new QStackedLayout), grid_(new QWidget) {
    setObjectName(QStringLiteral("overviewTab"));
    if (!deps_.languageRows) {
        deps_.languageRows = [](OverviewTimeRange range, LanguageAccuracyRow::Completion completion) {
            // The headline's keyboard layout, so that the rows add up to it.
            const auto inputSources = InputSourceManager::shared();
            std::optional<std::string> layout;
            if (inputSources) layout = inputSources->currentLayoutID();
            LanguageAccuracyRow::fetch(range, std::move(layout), std::move(completion));
        };
    }

    grid_->setObjectName(QStringLiteral("overviewGrid"));
    gridLayout_ = new QGridLayout(grid_);
    gridLayout_->setContentsMargins(16, 14, 16, 16);
    gridLayout_->setSpacing(10);
    wordAccuracy_ = new WordAccuracyCard(deps_.languageRows);
    peakWpm_ = new PeakWpmCard;
    timeLost_ = new TimeLostCard;
    UpNextCard::Actions actions;
    actions.dismiss = [this] { dismissUpNext(); };
    actions.startPlan = [this](const std::vector<DrillDiagnosis>& items) { startPlanTraining(items); };
    actions.openTraining = [this] { openTraining(); };
    upNext_ = new UpNextCard(std::move(actions));
    wordsTyped_ = new WordsTypedCard;
    correctionRate_ = new CorrectionRateCard;
    topApps_ = new TopAppsCard(deps_.appIcons);
    gridLayout_->addWidget(wordAccuracy_, 0, 0);
    gridLayout_->addWidget(peakWpm_, 0, 1);
    gridLayout_->addWidget(timeLost_, 0, 2);
    gridLayout_->addWidget(upNext_, 0, 2);
    gridLayout_->addWidget(wordsTyped_, 1, 0);
    gridLayout_->addWidget(correctionRate_, 1, 1);
    gridLayout_->addWidget(topApps_, 1, 2);
    for (int i = 0; i < 3; ++i) gridLayout_->setColumnStretch(i, 1);
    for (int i = 0; i < 2; ++i) gridLayout_->setRowStretch(i, 1);
    // Equal cells whatever a card holds: the cards fit their texts to the cell.
    for (QWidget* card : std::initializer_list<QWidget*>{wordAccuracy_, peakWpm_, timeLost_, upNext_, wordsTyped_,
                                                         correctionRate_, topApps_}) {
        card->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    }
    upNext_->hide();

    OverviewShareView::Dependencies share;
    share.store = deps_.store;
    share.range = [this] { return range_; };
    share.leave = [this] { leaveShareMode(); };
    share.appIcons = deps_.appIcons;
    share.now = [this] { return now(); };
    share.loadHeroBonus = deps_.loadHeroBonus;
    share_ = new OverviewShareView(std::move(share));

    faces_->addWidget(grid_);
    faces_->addWidget(share_);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addLayout(faces_);

    // Ctrl+T starts the Up Next drills; only while a plan with items is shown.
    planShortcut_ = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_T), grid_);
    planShortcut_->setContext(Qt::WindowShortcut);
    connect(planShortcut_, &QShortcut::activated, this, [this] { startPlanFromShortcut(); });

    databasePoll_.setInterval(databasePollMs);
    connect(&databasePoll_, &QTimer::timeout, this, [this] { loadWhenDatabaseRuns(); });
    trendsDelay_.setSingleShot(true);
    trendsDelay_.setInterval(400);
    connect(&trendsDelay_, &QTimer::timeout, this, [this] { revealTrends(); });
    // A re-scoring state without notifications is looked at while the tab is shown.
    rescorePoll_.setInterval(500);
    connect(&rescorePoll_, &QTimer::timeout, this, [this] { showRescoreState(); });
    staleRangeRetry_.setSingleShot(true);
    staleRangeRetry_.setInterval(int(OverviewStore::minForegroundRefreshInterval * 1000));
    connect(&staleRangeRetry_, &QTimer::timeout, this, [this] { retryStaleRange(); });

    storeConnection_ = deps_.store->changed.connect([this] {
        if (!revealValues()) updateCards();
    });
    if (!deps_.typingLanguageNames) {
        if (auto* settings = SettingsStore::shared()) {
            settingsConnection_ = settings->changed.connect([this](const std::string& property) {
                if (property == "typingLanguages") wordAccuracy_->setLanguages(languageNames());
            });
        }
    }
    wordAccuracy_->setLanguages(languageNames());
    showFace();
    updateCards();
}

OverviewTab::~OverviewTab() {
    unregisterToolbar();
    // Share mode hides the window's sidebar: it ends with the tab, so the next
    // tab is not left without one.
    if (deps_.isShareMode.get && deps_.isShareMode.set && deps_.isShareMode.get()) deps_.isShareMode.set(false);
}

std::chrono::system_clock::time_point OverviewTab::now() const {
    return deps_.now ? deps_.now() : std::chrono::system_clock::now();
}

std::vector<std::string> OverviewTab::languageNames() const {
    if (deps_.typingLanguageNames) return deps_.typingLanguageNames();
    std::vector<std::string> names;
    if (auto* settings = SettingsStore::shared()) {
        for (const auto& language : settings->typingLanguages()) names.push_back(language.displayName());
    }
    return names;
}

OverviewTab::RescoreState OverviewTab::currentRescoreState() const {
    return deps_.rescoreState ? deps_.rescoreState() : RescoreState{};
}

void OverviewTab::showRescoreState() {
    const auto state = currentRescoreState();
    wordAccuracy_->setRescoring(state.isRunning, state.progress);
}

bool OverviewTab::isShareMode() const {
    return deps_.isShareMode.get ? deps_.isShareMode.get() : ownShareMode_;
}

bool OverviewTab::isPlanShortcutEnabled() const { return planShortcut_->isEnabled(); }

void OverviewTab::setRange(OverviewTimeRange range) {
    if (range == range_) return;
    range_ = range;
    rangeChanged();
}

// MARK: faces

void OverviewTab::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (event->spontaneous()) return;
    faceAppeared();
}

void OverviewTab::hideEvent(QHideEvent* event) {
    if (!event->spontaneous()) faceDisappeared();
    QWidget::hideEvent(event);
}

void OverviewTab::faceAppeared() {
    faceShown_ = true;
    registerToolbar();
    revealValues();
    showRescoreState();
    if (deps_.rescoreState) {
        if (deps_.observeRescore) {
            QPointer<OverviewTab> self(this);
            rescoreConnection_ = deps_.observeRescore([self] {
                if (self && self->faceShown_) self->showRescoreState();
            });
        } else {
            rescorePoll_.start();
        }
    }
    loadWhenDatabaseRuns();
}

void OverviewTab::faceDisappeared() {
    faceShown_ = false;
    databasePoll_.stop();
    trendsDelay_.stop();
    rescorePoll_.stop();
    staleRangeRetry_.stop();
    rescoreConnection_.disconnect();
    unregisterToolbar();
    deps_.store->stop();
}

void OverviewTab::showFace() {
    const bool share = isShareMode();
    if (share) share_->enter();
    faces_->setCurrentWidget(share ? static_cast<QWidget*>(share_) : grid_);
    planShortcut_->setEnabled(!share && deps_.store->hasActivePlanItems());
}

bool OverviewTab::revealValues() {
    // Without figures yet the reveal waits for the store's first ones, so
    // that they count up as they arrive.
    if (animateValues_ || !faceShown_ || !deps_.store->snapshot()) return false;
    animateValues_ = true;
    trendsDelay_.start();
    updateCards();
    return true;
}

void OverviewTab::revealTrends() { showTrends_ = true; }

void OverviewTab::loadWhenDatabaseRuns() {
    if (!faceShown_) return;
    if (deps_.isDatabaseRunning && !deps_.isDatabaseRunning()) {
        if (!databasePoll_.isActive()) databasePoll_.start();
        return;
    }
    databasePoll_.stop();
    load();
}

void OverviewTab::load() {
    auto& store = *deps_.store;
    const bool hadSnapshot = store.snapshot().has_value();
    store.start();
    store.setLiveRefreshRanges({range_});
    // Without a snapshot the store's start runs the first refresh itself.
    if (hadSnapshot) requestShownRange();
    if (isShareMode()) return;
    const auto dismissed = store.planDismissedDate();
    if (!store.planItems() && (!dismissed || !sameCalendarDay(*dismissed, now()))) store.refreshUpNextPlan();
}

void OverviewTab::rangeChanged() {
    deps_.store->setLiveRefreshRanges({range_});
    requestShownRange();
    updateCards();
    share_->update(animateValues_);
}

void OverviewTab::requestShownRange() {
    deps_.store->requestRefresh(OverviewStore::RefreshReason::foreground, std::set{range_});
    if (deps_.store->dirtyRangesNeedingRefresh().contains(range_)) staleRangeRetry_.start();
}

void OverviewTab::retryStaleRange() {
    if (!faceShown_ || !deps_.store->snapshot() || !deps_.store->dirtyRangesNeedingRefresh().contains(range_)) return;
    requestShownRange();
}

void OverviewTab::updateCards() {
    auto& store = *deps_.store;
    const OverviewCardInputs inputs{store.overviewData(range_), range_, animateValues_};
    wordAccuracy_->setInputs(inputs);
    peakWpm_->setInputs(inputs);
    timeLost_->setInputs(inputs);
    wordsTyped_->setInputs(inputs);
    correctionRate_->setInputs(inputs);
    topApps_->setInputs(inputs);

    const bool upNextVisible = store.isUpNextVisible();
    if (upNextVisible) {
        UpNextInputs upNext;
        if (const auto& items = store.planItems()) {
            upNext.items.emplace();
            for (const auto& item : *items) upNext.items->push_back(item.diagnosis);
        }
        upNext.sessionComplete = store.upNextEmptyState() == OverviewStore::UpNextEmptyState::sessionComplete;
        upNext.celebration = store.focusCelebrationMessage();
        upNext_->setInputs(std::move(upNext));
    }
    upNext_->setVisible(upNextVisible);
    timeLost_->setVisible(!upNextVisible);
    planShortcut_->setEnabled(!isShareMode() && store.hasActivePlanItems());
    if (isShareMode()) share_->update(animateValues_);
}

// MARK: toolbar and actions

void OverviewTab::registerToolbar() {
    if (toolbarRegistrationToken_ || !deps_.toolbarCoordinator) return;
    OverviewToolbarContext context;
    QPointer<OverviewTab> self(this);
    context.range.get = [self] { return self ? self->range_ : OverviewTimeRange::today; };
    context.range.set = [self](OverviewTimeRange range) {
        if (self) self->setRange(range);
    };
    context.enterShareMode = [self] {
        if (self) self->enterShareMode();
    };
    toolbarRegistrationToken_ = deps_.toolbarCoordinator->registerContext(SidebarTab::overview, std::move(context));
}

void OverviewTab::unregisterToolbar() {
    if (!toolbarRegistrationToken_) return;
    if (deps_.toolbarCoordinator) deps_.toolbarCoordinator->unregister(*toolbarRegistrationToken_);
    toolbarRegistrationToken_.reset();
}

void OverviewTab::enterShareMode() {
    if (isShareMode()) return;
    // A face switch: the grid goes (toolbar withdrawn, store stopped) and the
    // share face comes (registered again, store started again).
    faceDisappeared();
    if (deps_.isShareMode.set) deps_.isShareMode.set(true);
    else ownShareMode_ = true;
    showFace();
    if (isVisible()) faceAppeared();
}

void OverviewTab::leaveShareMode() {
    if (!isShareMode()) return;
    share_->leave();
    faceDisappeared();
    if (deps_.isShareMode.set) deps_.isShareMode.set(false);
    else ownShareMode_ = false;
    showFace();
    if (isVisible()) faceAppeared();
}

void OverviewTab::dismissUpNext() {
    deps_.store->setPlanItems(std::nullopt);
    deps_.store->setPlanDismissedDate(now());
}

void OverviewTab::startPlanTraining(const std::vector<DrillDiagnosis>& items) {
    if (deps_.onStartPlanDrill) deps_.onStartPlanDrill(items);
}

void OverviewTab::openTraining() {
    if (deps_.selectedTab.set) deps_.selectedTab.set(SidebarTab::training);
}

void OverviewTab::startPlanFromShortcut() {
    if (isShareMode() || !deps_.store->hasActivePlanItems()) return;
    startPlanTraining(deps_.store->planDiagnoses());
}

OverviewTab* makeOverviewTab(std::shared_ptr<OverviewStore> store, const TabViewContext& context, AppIcons& icons) {
    OverviewTab::Dependencies deps;
    deps.store = std::move(store);
    deps.toolbarCoordinator = context.environment.toolbarCoordinator;
    deps.selectedTab = context.selectedTab;
    deps.isShareMode = context.isShareMode;
    deps.onStartDrill = context.onStartDrill;
    deps.onStartPlanDrill = context.onStartPlanDrill;
    deps.isDatabaseRunning = [given = context.environment.databaseManager] {
        DatabaseManager* manager = given;
        if (!manager) {
            manager = DatabaseManager::sharedIfConfigured();
            if (!manager) return false;  // none configured: not running
        }
        return manager->lifecycleState() == DatabaseManager::LifecycleState::running;
    };
    deps.appIcons = [&icons](const std::string& bundleId) { return icons.appIcon(bundleId); };
    // The re-score engine publishes on the GUI thread; the tab observes it.
    if (ReScoreEngine::shared()) {
        deps.rescoreState = [] {
            const ReScoreEngine* engine = ReScoreEngine::shared();
            return engine ? OverviewTab::RescoreState{engine->isRunning(), engine->progress()} : OverviewTab::RescoreState{};
        };
        deps.observeRescore = [](std::function<void()> changed) {
            ReScoreEngine* engine = ReScoreEngine::shared();
            return engine ? engine->changed.connect([changed = std::move(changed)] { changed(); }) : ScopedConnection();
        };
    }
    HeroBonusLoader::Dependencies bonus;
    bonus.database = [given = context.environment.databaseManager]() -> DatabaseManager* {
        if (given) return given;
        return DatabaseManager::sharedIfConfigured();  // none configured: no series
    };
    bonus.currentLayoutID = [] {
        const auto inputSources = InputSourceManager::shared();  // none before capture is built
        return inputSources ? inputSources->currentLayoutID() : std::string();
    };
    auto loader = std::make_shared<HeroBonusLoader>(std::move(bonus));
    deps.loadHeroBonus = [loader](ShareableCard card, HeroBonusLoader::Apply apply) {
        loader->load(card, std::move(apply));
    };
    return new OverviewTab(std::move(deps));
}

}  // namespace tarnwick
