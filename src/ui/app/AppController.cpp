#include "ui/app/AppController.hpp"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QPushButton>

#include "app/AppDelegate.hpp"
#include "app/TarnwickApp.hpp"
#include "models/DatabaseManager.hpp"
#include "training/TrainingStore.hpp"
#include "ui/app/MainWindow.hpp"
#include "ui/app/MainWindowToolbar.hpp"
#include "ui/app/StartupFailureScreens.hpp"
#include "ui/drill/TrainingPhaseViews.hpp"
#include "ui/shared/AboutSheet.hpp"
#include "ui/shared/ShortcutHints.hpp"

namespace tarnwick {

AppController::AppController(TarnwickApp& app, AppDelegate& delegate, MainWindow& window, Drills drills,
                             ContentView::Dependencies content, QObject* parent)
    : QObject(parent),
      app_(app),
      delegate_(delegate),
      window_(window),
      setCaptureSuppression_(drills.services.setCaptureSuppression),
      setTrainingActive_(drills.services.setTrainingActive),
      allowDrillCorrections_(std::move(drills.allowDrillCorrections)) {
    texts_ = std::move(drills.textSource);
    if (!drills.services.texts) {
        if (!texts_) texts_ = std::make_shared<InstantDrillTextSource>();
        drills.services.texts = texts_.get();
    }
    if (!drills.services.refreshTraining) {
        // A resolved planned step changes the Training tab's targets.
        drills.services.refreshTraining = [this] {
            if (contentView_ && contentView_->trainingStore()) {
                contentView_->trainingStore()->requestRefresh(TrainingStore::RefreshReasonKind::manual);
            }
        };
    }
    drillFlow_ = std::make_unique<DrillFlow>(navigation_, std::move(drills.services));
    // exit(), not quit(): quit() first asks the windows to close, and the main
    // window answers a close with another quit request.
    delegate_.replyToApplicationShouldTerminate = [](bool quit) {
        if (quit) QCoreApplication::exit(0);
    };
    connect(&window_, &MainWindow::quitRequested, this, &AppController::requestQuit);
    connect(&window_, &MainWindow::closeRequested, this, &AppController::windowCloseRequested);
    if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(gui, &QGuiApplication::commitDataRequest, this, [this](QSessionManager&) { requestQuit(); });
    }
    window_.setToolbarCoordinator(toolbarCoordinator_);
    tabConnection_ = navigation_.selectedTabChanged.connect([this](SidebarTab) { updateSurface(); });
    phaseConnection_ = navigation_.trainingPhaseGenerationChanged.connect([this](std::uint64_t) { updateSurface(); });
    shareConnection_ = navigation_.isShareModeChanged.connect([this](bool) { updateSurface(); });
    stateConnection_ = app_.stateChanged().connect([this] { showRoute(); });
    contentDependencies_ = std::move(content);
    showRoute();
}

AppController::~AppController() {
    window_.toolbar().setCoordinator(nullptr);
    // The content view reads the navigation state this controller owns, and
    // its drill screen calls the drill flow: it goes before both.
    if (contentView_) {
        window_.setContent(MainWindow::makeHomeContent());
        delete contentView_.data();
    }
}

void AppController::setContentViewConfigurer(std::function<void(ContentView&)> configure) {
    configureContentView_ = std::move(configure);
    if (contentView_ && configureContentView_) configureContentView_(*contentView_);
}

void AppController::setOnboarding(Onboarding onboarding) {
    if (!onboarding.services.setCaptureSuppression) onboarding.services.setCaptureSuppression = setCaptureSuppression_;
    if (!onboarding.services.saveTypingTest) {
        onboarding.services.saveTypingTest = [this](const DrillResult& result, const DrillDiagnosis& diagnosis) {
            drillFlow_->saveFinishedDrill(result, diagnosis);
        };
    }
    // The first test is a classic drill: it follows the drills' corrections
    // setting and colours its speed against the stored average.
    if (!onboarding.services.allowDrillCorrections) onboarding.services.allowDrillCorrections = allowDrillCorrections_;
    if (!onboarding.services.loadAverageWpm) {
        onboarding.services.loadAverageWpm = [this](std::function<void(std::optional<double>)> done) {
            drillFlow_->loadAverageWpm(std::move(done));
        };
    }
    onboarding_ = std::move(onboarding);
    if (route_ == MainWindowAppRoute::onboarding && shownRoute_ == static_cast<int>(TarnwickApp::Route::onboarding)) {
        showOnboarding();
    }
}

void AppController::showOnboarding() {
    if (!onboarding_) {
        window_.setContent(MainWindow::makeHomeContent());
        return;
    }
    auto* view = new OnboardingView(onboarding_->services, onboarding_->complete, onboarding_->permissionGranted);
    onboardingView_ = view;
    // The background runs under the window's toolbar strip too: one surface, no band.
    const QPointer<OnboardingView> shown(view);
    window_.setScreenBackdrop([shown](QPainter& painter, const QRectF& area) {
        if (shown) shown->paintBackground(painter, area);
    });
    view->lendBackground([window = &window_] { window->updateScreenBackdrop(); });
    window_.setContent(view);
}

void AppController::updateSurface() { window_.setSurface(surfaceFor(route_, navigation_)); }

void AppController::showDashboard() {
    window_.setScreenBackdrop({});
    ContentView::Dependencies dependencies = contentDependencies_;
    dependencies.navigation = &navigation_;
    dependencies.toolbarCoordinator = &toolbarCoordinator_;
    if (!dependencies.environment.databaseManager) dependencies.environment.databaseManager = &DatabaseManager::shared();
    dependencies.environment.toastCenter = &window_.toastCenter();
    if (!dependencies.storeHooks.toastCenter) dependencies.storeHooks.toastCenter = &window_.toastCenter();
    dependencies.environment.shortcutHints = &shortcutHintState(&window_);
    // The dashboard lines capture up with the drill state through the same switch the drills use.
    if (!dependencies.storeHooks.setCaptureTrainingSuppression) {
        dependencies.storeHooks.setCaptureTrainingSuppression = setCaptureSuppression_;
    }
    if (!dependencies.storeHooks.setTrainingActive) dependencies.storeHooks.setTrainingActive = setTrainingActive_;
    auto* content = new ContentView(std::move(dependencies));
    content->setDrillLaunchers(
        [this](const DrillDiagnosis& diagnosis, std::optional<std::string> text) {
            drillFlow_->startDrill(diagnosis, std::move(text));
        },
        [this](const std::vector<DrillDiagnosis>& diagnoses) { drillFlow_->startPlanDrills(diagnoses); });
    content->setDrillTextPrewarm(
        [this](const std::vector<DrillDiagnosis>& diagnoses) { drillFlow_->prewarmTexts(diagnoses); });
    content->setDrillTextCache([this](const DrillDiagnosis& diagnosis) { return drillFlow_->cachedText(diagnosis); },
                               [this] { drillFlow_->cancelPrewarm(); });
    content->setDrillPresenter([this](const TrainingPhase& phase, std::uint64_t generation) {
        return makeTrainingPhaseView(*drillFlow_, phase, generation, allowDrillCorrections_, nullptr);
    });
    // The results screen suggests its next drill from the Training tab's ranked list.
    drillFlow_->setNextDrillCandidates([content = QPointer<ContentView>(content)]() -> std::vector<DrillDiagnosis> {
        if (!content || !content->trainingStore()) return {};
        const auto& snapshot = content->trainingStore()->snapshot();
        return snapshot ? snapshot->diagnoses : std::vector<DrillDiagnosis>{};
    });
    connect(content, &ContentView::showAboutSheetRequested, window_.aboutSheet(), &AboutSheet::present);
    contentView_ = content;
    if (configureContentView_) configureContentView_(*content);
    window_.setContent(content);
}

void AppController::requestQuit() {
    if (delegate_.applicationShouldTerminate() == AppDelegate::TerminateReply::terminateNow) {
        QCoreApplication::exit(0);
        return;
    }
    // The quit finishes its work in the background; the window goes at once.
    window_.hide();
}

void AppController::setHasStatusItem(bool present) {
    const bool lost = hasStatusItem_ && !present;
    hasStatusItem_ = present;
    if (lost && window_.isHidden() && !delegate_.hasInitiatedShutdown()) showMainWindow();
}

void AppController::showMainWindow() {
    window_.showNormal();
    window_.raise();
    window_.activateWindow();
}

void AppController::windowCloseRequested() {
    // Without a status item nothing could bring the window back, so closing it quits.
    if (delegate_.applicationShouldTerminateAfterLastWindowClosed() || !hasStatusItem_) {
        requestQuit();
    } else {
        window_.hide();
    }
}

void AppController::showRoute() {
    const auto route = app_.route();
    route_ = route == TarnwickApp::Route::dashboard   ? MainWindowAppRoute::dashboard
             : route == TarnwickApp::Route::recovery ? MainWindowAppRoute::recovery
                                                     : MainWindowAppRoute::onboarding;
    // Leaving the dashboard ends a drill shown there, so capture goes back to normal.
    if (route_ != MainWindowAppRoute::dashboard && navigation_.trainingPhase()) {
        drillFlow_->endTrainingPresentation(false);
    }
    routeTracker_.routeChanged(route_, navigation_, toolbarCoordinator_);
    updateSurface();
    if (route == TarnwickApp::Route::recovery) {
        if (const auto& problem = app_.startupProblem()) {
            StartupProblemView::Actions actions;
            using Kind = TarnwickApp::StartupProblem::Kind;
            if (problem->kind == Kind::historyUnreadable) {
                actions.startNewHistory = [this] { app_.startNewHistory(); };
            } else if (problem->kind != Kind::madeByNewerVersion) {
                actions.tryAgain = [this] { app_.retryStartup(); };
            }
            actions.quit = [this] { requestQuit(); };
            // The title names the problem too: window lists and switchers show it.
            window_.setWindowTitle(QStringLiteral("Tarnwick: ") + QString::fromStdString(problem->title));
            window_.setContent(new StartupProblemView(QString::fromStdString(problem->title),
                                                      QString::fromStdString(problem->message),
                                                      QString::fromStdString(problem->detail), std::move(actions)));
        } else if (const auto& flag = app_.cweDiagnosticsFlag()) {
            window_.setContent(new CWEDiagnosticsView(*flag, app_.cweDiagnosticsSnapshot()));
        } else if (const auto& reason = app_.databaseInstallIdentityError()) {
            window_.setContent(new DatabaseInstallIdentityRecoveryView(
                QString::fromStdString(*reason), app_.databaseInstallIdentityRecoveryError(),
                app_.cweDiagnosticsSnapshot(), [this] { app_.confirmInstallIdentityRecovery(); }));
        }
    } else if (shownRoute_ != static_cast<int>(route)) {
        window_.setWindowTitle(QStringLiteral("Tarnwick"));
        if (route == TarnwickApp::Route::dashboard) showDashboard();
        else showOnboarding();
    }
    shownRoute_ = static_cast<int>(route);
}

}  // namespace tarnwick
