#include "ui/app/AppController.hpp"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QResizeEvent>

#include "app/AppDelegate.hpp"
#include "app/TarnwickApp.hpp"
#include "ui/app/MainWindow.hpp"
#include "ui/app/StartupFailureScreens.hpp"
#include "ui/dashboard/DrillSurface.hpp"

namespace tarnwick {

namespace {

// The dashboard route's content: the dashboard, and over it the drill
// surface, which shows only while a drill or its results are on screen.
class DashboardContent final : public QWidget {
public:
    DashboardContent(QWidget* dashboard, DrillFlow& flow, std::function<bool()> allowDrillCorrections)
        : dashboard_(dashboard), drillSurface_(new DrillSurface(flow, std::move(allowDrillCorrections), this)) {
        dashboard_->setParent(this);
        drillSurface_->raise();
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        dashboard_->setGeometry(rect());
        drillSurface_->setGeometry(rect());
    }

private:
    QWidget* dashboard_;
    QWidget* drillSurface_;
};

}  // namespace

AppController::AppController(TarnwickApp& app, AppDelegate& delegate, MainWindow& window, Drills drills,
                             QObject* parent)
    : QObject(parent),
      app_(app),
      delegate_(delegate),
      window_(window),
      allowDrillCorrections_(std::move(drills.allowDrillCorrections)) {
    if (!drills.services.texts) {
        instantTexts_ = std::make_unique<InstantDrillTextSource>();
        drills.services.texts = instantTexts_.get();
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
    stateConnection_ = app_.stateChanged().connect([this] { showRoute(); });
    showRoute();
}

void AppController::requestQuit() {
    if (delegate_.applicationShouldTerminate() == AppDelegate::TerminateReply::terminateNow) {
        QCoreApplication::exit(0);
        return;
    }
    // The quit finishes its work in the background; the window goes at once.
    window_.hide();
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
    if (route == TarnwickApp::Route::recovery) {
        if (const auto& problem = app_.startupProblem()) {
            StartupProblemView::Actions actions;
            if (problem->kind == TarnwickApp::StartupProblem::Kind::historyUnreadable) {
                actions.startNewHistory = [this] { app_.startNewHistory(); };
            } else {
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
        // Leaving the dashboard ends a drill shown there; capture goes back to normal.
        if (navigation_.trainingPhase()) drillFlow_->endTrainingPresentation(false);
        window_.setContent(route == TarnwickApp::Route::dashboard ? makeDashboardContent()
                                                                 : MainWindow::makeHomeContent());
    }
    shownRoute_ = static_cast<int>(route);
}

AppController::~AppController() {
    // The window's content (and its drill surface) goes before the flow it shows.
    window_.setContent(new QWidget);
}

QWidget* AppController::makeDashboardContent() {
    return new DashboardContent(MainWindow::makeHomeContent(), *drillFlow_, allowDrillCorrections_);
}

}  // namespace tarnwick
