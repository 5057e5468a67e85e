#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>

#include "app/AppDelegate.hpp"
#include "app/AppResetManager.hpp"
#include "app/TarnwickApp.hpp"
#include "diagnostics/DiagnosticsJournal.hpp"
#include "diagnostics/MainThreadHangWatchdog.hpp"
#include "models/DatabaseManager.hpp"
#include "models/KeychainStore.hpp"
#include "models/migrations/AppMigrations.hpp"
#include "models/queries/WordEventInsertQueries.hpp"
#include "models/records/WordEvent.hpp"
#include "platform/fake/InMemorySecretStore.hpp"
#include "shared/AtomicFile.hpp"
#include "shared/Preferences.hpp"
#include "tests/support/TempHome.hpp"
#include "ui/app/AppController.hpp"
#include "ui/app/ContentView.hpp"
#include "ui/app/MainWindow.hpp"
#include "ui/app/StartupFailureScreens.hpp"
#include "ui/drill/TrainingDrillView.hpp"
#include "ui/drill/TrainingPhaseViews.hpp"
#include "ui/shared/Buttons.hpp"

using namespace tarnwick;

namespace {

namespace fs = std::filesystem;

template <typename Predicate>
bool processEventsUntil(Predicate done, int timeoutMs = 30000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// The real start-up chain behind the real window, on a private folder.
class AppStartupScreensTest : public ::testing::Test {
protected:
    AppStartupScreensTest() {
        dependencies.secretStore = secrets;
        dependencies.databasePath = databasePath();
        dependencies.preferences = &preferences;
        AppMigrations::install(dependencies, [] { return AppMigrations::WordSet{"hello"}; });
        AppResetManager::Environment reset;
        reset.preferences = &preferences;
        reset.databasePathProvider = [this] { return databasePath(); };
        reset.deleteEncryptionKey = [] {};
        resetManager = std::make_unique<AppResetManager>(std::move(reset));
    }
    ~AppStartupScreensTest() override {
        controller.reset();
        app.reset();
        watchdog.stop();
    }

    fs::path databasePath() const { return home.path() / "data" / "tarnwick.sqlite"; }

    void launch() {
        database = DatabaseManager::create(dependencies);
        app = std::make_unique<TarnwickApp>(TarnwickApp::Components{.database = database,
                                                                    .secretStore = secrets,
                                                                    .preferences = &preferences,
                                                                    .delegate = &delegate,
                                                                    .resetManager = resetManager.get(),
                                                                    .journal = &journal,
                                                                    .watchdog = &watchdog},
                                            TarnwickApp::Hooks{});
        finished = false;
        finishedConnection = app->bootstrapFinished().connect([this] { finished = true; });
        ContentView::Dependencies content;
        content.environment.databaseManager = database.get();
        controller = std::make_unique<AppController>(*app, delegate, window, drills, std::move(content));
        if (beforeBootstrap) beforeBootstrap();
        window.show();
        app->bootstrap();
        ASSERT_TRUE(processEventsUntil([this] { return finished; }));
        QApplication::processEvents();
    }

    void screenshot(const QString& name) {
        const QString dir = QStringLiteral(TARNWICK_SCREENSHOT_DIR);
        QDir().mkpath(dir);
        EXPECT_TRUE(window.grab().save(QDir(dir).filePath(name)));
    }

    test::TempHome home;
    std::shared_ptr<InMemorySecretStore> secrets = std::make_shared<InMemorySecretStore>();
    Preferences preferences{home.path() / "config" / "preferences.json"};
    DatabaseManager::Dependencies dependencies;
    std::unique_ptr<AppResetManager> resetManager;
    DiagnosticsJournal journal{home.path() / "state" / "Diagnostics"};
    MainThreadHangWatchdog watchdog;
    AppDelegate delegate{&preferences};
    MainWindow window;
    std::shared_ptr<DatabaseManager> database;
    std::unique_ptr<TarnwickApp> app;
    AppController::Drills drills;
    std::function<void()> beforeBootstrap;
    std::unique_ptr<AppController> controller;
    ScopedConnection finishedConnection;
    bool finished = false;
};

TEST_F(AppStartupScreensTest, AQuarantineFlagStopsAtTheDiagnosticsScreen) {
    fs::create_directories(databasePath().parent_path());
    CWEQuarantineFlag flag;
    flag.migrationID = "v84_provenance";
    flag.reasonCode = "foreign_key_violation";
    flag.sqliteVersion = CWEQuarantineFlag::sqliteLibraryVersion();
    flag.createdMs = 1'700'000'000'000;
    flag.counts = {{"word_events", 4}};
    CWEQuarantineFlag::write(flag, databasePath().parent_path() / CWEQuarantineFlag::kFileName);

    launch();
    EXPECT_NE(window.findChild<CWEDiagnosticsView*>(), nullptr);
    EXPECT_EQ(database->lifecycleState(), DatabaseManager::LifecycleState::closed);
    EXPECT_FALSE(fs::exists(databasePath()));
    screenshot(QStringLiteral("startup-database-diagnostics.png"));
}

TEST_F(AppStartupScreensTest, AnIdentityMismatchAsksAndThisDatabaseIsMineContinues) {
    {
        auto first = DatabaseManager::create(dependencies);
        first->openDatabase(true);
        first->requireWriter()->write([](Connection& db) {
            WordEvent word;
            word.timestamp = 1'700'000'000'000;
            word.firstAttempt = word.finalWord = "hello";
            word_event_insert_queries::insertWordEvent(word, db);
        });
        first->shutdown();
    }
    KeychainStore(*secrets).remove(KeychainStore::kService, KeychainStore::kInstallIdentityNonceAccount);

    launch();
    auto* screen = window.findChild<DatabaseInstallIdentityRecoveryView*>();
    ASSERT_NE(screen, nullptr);
    screenshot(QStringLiteral("startup-database-restore-check.png"));

    finished = false;
    screen->findChild<ActionButton*>(QStringLiteral("confirmIdentityButton"))->click();
    ASSERT_TRUE(processEventsUntil([this] { return finished; }));
    EXPECT_EQ(app->route(), TarnwickApp::Route::onboarding);
    EXPECT_EQ(database->lifecycleState(), DatabaseManager::LifecycleState::running);
    QApplication::processEvents();
    EXPECT_EQ(window.findChild<DatabaseInstallIdentityRecoveryView*>(), nullptr);
    database->shutdown();
}

TEST_F(AppStartupScreensTest, TheDashboardRunsTheControllersDrillsInPlaceOfItsContent) {
    std::vector<bool> suppression;
    drills.services.setCaptureSuppression = [&suppression](bool on) { suppression.push_back(on); };
    // Onboarding completes once the window's content has its database.
    beforeBootstrap = [this] { preferences.set(TarnwickApp::kHasCompletedOnboardingKey, true); };
    launch();
    ASSERT_EQ(app->route(), TarnwickApp::Route::dashboard);
    ContentView* content = controller->contentView();
    ASSERT_NE(content, nullptr);

    DrillDiagnosis diagnosis;
    diagnosis.drillType = DrillType::keyFocus;
    diagnosis.target = "e";
    controller->drillFlow().startDrill(diagnosis);
    auto* screen = qobject_cast<TrainingDrillView*>(content->drillWidget());
    ASSERT_NE(screen, nullptr);
    EXPECT_FALSE(screen->drillText().empty()) << "the instant text";
    EXPECT_FALSE(suppression.empty());
    EXPECT_TRUE(suppression.back());

    controller->drillFlow().endTrainingPresentation(false);
    QApplication::processEvents();
    EXPECT_EQ(content->drillWidget(), nullptr);
    EXPECT_FALSE(suppression.back());
    controller.reset();  // its content calls the recorder above as it goes
    database->shutdown();
}

// The window is made once the database runs: its controller starts on the
// dashboard route and builds the dashboard once, with what it was given.
TEST_F(AppStartupScreensTest, AControllerMadeOnTheDashboardBuildsItOnce) {
    beforeBootstrap = [this] { preferences.set(TarnwickApp::kHasCompletedOnboardingKey, true); };
    launch();
    ASSERT_EQ(app->route(), TarnwickApp::Route::dashboard);
    controller.reset();
    ASSERT_TRUE(window.findChildren<ContentView*>().isEmpty());

    ContentView::Dependencies content;
    content.environment.databaseManager = database.get();
    controller = std::make_unique<AppController>(*app, delegate, window, drills, std::move(content));
    EXPECT_EQ(window.findChildren<ContentView*>().size(), 1);
    EXPECT_EQ(window.findChild<ContentView*>(), controller->contentView());
    controller.reset();
    database->shutdown();
}

TEST_F(AppStartupScreensTest, ATrayItemKeepsAClosedWindowAwayUntilTheItemGoes) {
    preferences.set("showInMenuBar", true);
    launch();
    controller->setHasStatusItem(true);
    window.close();
    EXPECT_TRUE(window.isHidden());
    EXPECT_FALSE(delegate.hasInitiatedShutdown());

    // The tray host went away: nothing else could bring the window back.
    controller->setHasStatusItem(false);
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(delegate.hasInitiatedShutdown());
    controller.reset();
    database->shutdown();
}

}  // namespace
