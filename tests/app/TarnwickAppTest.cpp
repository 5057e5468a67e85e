#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <future>
#include <map>
#include <mutex>
#include <thread>

#include "app/AppDelegate.hpp"
#include "app/AppResetManager.hpp"
#include "app/TarnwickApp.hpp"
#include "diagnostics/DiagnosticsJournal.hpp"
#include "diagnostics/MainThreadHangWatchdog.hpp"
#include "models/DatabaseManager.hpp"
#include "models/DatabaseOpenSteps.hpp"
#include "models/DatabaseQueryIntent.hpp"
#include "models/KeychainStore.hpp"
#include "models/migrations/AppMigrations.hpp"
#include "models/queries/WordEventInsertQueries.hpp"
#include "models/records/WordEvent.hpp"
#include "shared/AtomicFile.hpp"
#include "tests/support/ManagerTestSupport.hpp"
#include "tests/support/MigrationTestSupport.hpp"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

// The application over a private folder, with every hook recording its call.
class TarnwickAppTest : public ::testing::Test {
protected:
    TarnwickAppTest() {
        MainThreadExecutor::install(&fixture.mainThread);
        AppResetManager::Environment reset;
        reset.preferences = &fixture.preferences;
        reset.databasePathProvider = [this] { return fixture.databasePath(); };
        reset.dedicatedFolderProvider = [this] { return fixture.databasePath().parent_path(); };
        reset.deleteEncryptionKey = [] {};
        reset.savedStatePathProvider = [] { return std::nullopt; };
        resetManager = std::make_unique<AppResetManager>(std::move(reset));
        auto deps = fixture.dependencies();
        AppMigrations::install(deps, test::smallWordSet());
        dependencies = deps;
        database = DatabaseManager::create(deps);
    }
    ~TarnwickAppTest() override {
        app.reset();
        watchdog.stop();
        MainThreadExecutor::install(nullptr);
    }

    void makeApp() {
        TarnwickApp::Hooks hooks;
        auto record = [this](std::string step) {
            return [this, step] {
                std::lock_guard lock(callsMutex);
                calls.push_back(step);
            };
        };
        hooks.hydrateCurrentStage = [this] { chainAboutToWire = true; };
        hooks.wireFocusSessions = record("wire focus sessions");
        hooks.startStagePipeline = record("start stage pipeline");
        hooks.startCaptureFromSettings = [this](std::function<void()> started) {
            {
                std::lock_guard lock(callsMutex);
                calls.push_back("start capture");
            }
            if (!captureReportsLater) {
                if (started) started();
                return;
            }
            captureRunning = std::move(started);
        };
        hooks.selectSoundPack = record("select sound pack");
        hooks.startMenuBar = record("start tray item");
        hooks.evaluateInsightCards = record("evaluate insight cards");
        hooks.masteryRecompute = record("history job");
        hooks.requestBurstFlush = record("flush burst");
        hooks.isCaptureTrusted = [this] { return trusted.load(); };
        hooks.seedLanguageCandidates = record("seed languages");
        hooks.shutdownCapture = [this] {
            std::lock_guard lock(callsMutex);
            calls.push_back(database->lifecycleState() == DatabaseManager::LifecycleState::running
                                ? "drain capture while the database runs"
                                : "drain capture too late");
        };
        hooks.drainReScoreWork = [this] {
            std::lock_guard lock(callsMutex);
            calls.push_back(database->lifecycleState() == DatabaseManager::LifecycleState::running
                                ? "drain re-score work while the database runs"
                                : "drain re-score work too late");
        };
        hooks.showFatalAlert = [this](const std::string& message, std::function<void()> then) {
            alert = message;
            then();
        };
        hooks.requestTermination = record("terminate");
        if (adjustHooks) adjustHooks(hooks);
        app = std::make_unique<TarnwickApp>(
            TarnwickApp::Components{.database = database,
                                    .secretStore = fixture.secrets,
                                    .preferences = &fixture.preferences,
                                    .delegate = &delegate,
                                    .resetManager = resetManager.get(),
                                    .journal = &journal,
                                    .watchdog = &watchdog,
                                    .databaseShutdownBound = databaseShutdownBound,
                                    .captureStartWait = captureStartWait},
            std::move(hooks));
        finished = false;
        finishedConnection = app->bootstrapFinished().connect([this] { finished = true; });
    }

    void bootstrapAndWait() {
        app->bootstrap();
        ASSERT_TRUE(fixture.mainThread.drainUntil([this] { return finished; }, std::chrono::seconds(30)));
    }
    std::vector<std::string> recordedCalls() {
        std::lock_guard lock(callsMutex);
        return calls;
    }
    bool called(const std::string& step) {
        const auto all = recordedCalls();
        return std::find(all.begin(), all.end(), step) != all.end();
    }

    test::TempHome home;
    test::ManagerFixture fixture;
    DatabaseManager::Dependencies dependencies;
    std::shared_ptr<DatabaseManager> database;
    std::unique_ptr<AppResetManager> resetManager;
    DiagnosticsJournal journal{fixture.dir / "state" / "Diagnostics"};
    MainThreadHangWatchdog watchdog{&fixture.mainThread};
    AppDelegate delegate{&fixture.preferences};
    std::chrono::milliseconds databaseShutdownBound{2000};
    std::chrono::milliseconds captureStartWait{30'000};
    std::function<void(TarnwickApp::Hooks&)> adjustHooks;  // a test's own hooks, over the recording ones
    bool captureReportsLater = false;      // the capture hook keeps `started` instead of calling it
    std::function<void()> captureRunning;  // what it kept
    std::unique_ptr<TarnwickApp> app;
    ScopedConnection finishedConnection;
    bool finished = false;
    std::atomic<bool> trusted{false};
    std::atomic<bool> chainAboutToWire{false};  // the chain's step before its first main-thread step
    std::optional<std::string> alert;
    std::mutex callsMutex;
    std::vector<std::string> calls;
};

TEST_F(TarnwickAppTest, AFirstLaunchOpensTheDatabaseAndWaitsForOnboardingBeforeCapturing) {
    makeApp();
    EXPECT_EQ(app->route(), TarnwickApp::Route::onboarding);
    bootstrapAndWait();
    EXPECT_EQ(database->lifecycleState(), DatabaseManager::LifecycleState::running);
    EXPECT_TRUE(delegate.hasShutdownHandler());
    ASSERT_TRUE(fixture.mainThread.drainUntil([this] { return called("history job"); }));
    EXPECT_EQ(recordedCalls(), (std::vector<std::string>{"wire focus sessions", "start stage pipeline",
                                                         "select sound pack", "start tray item",
                                                         "evaluate insight cards", "history job"}));
    EXPECT_TRUE(fixture.preferences.boolean(TarnwickApp::kExcludeSecureFieldsKey));

    app->bootstrap();  // once per process
    fixture.mainThread.drain();

    fixture.preferences.set(TarnwickApp::kHasCompletedOnboardingKey, true);
    ASSERT_TRUE(fixture.mainThread.drainUntil([this] { return called("start capture"); }));
    EXPECT_EQ(app->route(), TarnwickApp::Route::dashboard);
    const auto all = recordedCalls();
    EXPECT_EQ(std::vector<std::string>(all.end() - 2, all.end()),
              (std::vector<std::string>{"flush burst", "start capture"}));
}

// The onboarding's grant starts capture in the same call; the trust check and
// the language seeding come after, and seed only while capture may run.
TEST_F(TarnwickAppTest, TheOnboardingGrantStartsCaptureThenSeedsTheLanguagesWhenTrusted) {
    makeApp();
    bootstrapAndWait();
    // The history job runs off the chain: let it record before the grant.
    ASSERT_TRUE(fixture.mainThread.drainUntil([this] { return called("history job"); }));
    trusted = true;
    app->handleOnboardingPermissionGranted();
    EXPECT_EQ(recordedCalls().back(), "start capture");
    fixture.mainThread.drain();
    EXPECT_EQ(recordedCalls().back(), "seed languages");
    EXPECT_EQ(app->route(), TarnwickApp::Route::onboarding);

    trusted = false;
    const auto before = recordedCalls().size();
    app->handleOnboardingPermissionGranted();
    fixture.mainThread.drain();
    EXPECT_EQ(recordedCalls().size(), before + 1);
    EXPECT_EQ(recordedCalls().back(), "start capture");
}

// The main thread builds capture while the chain opens the database: the
// chain must not wait for the main loop before the open.
TEST_F(TarnwickAppTest, TheDatabaseOpensWhileTheMainThreadIsStillBusy) {
    makeApp();
    app->bootstrap();
    EXPECT_TRUE(delegate.hasShutdownHandler());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (database->lifecycleState() != DatabaseManager::LifecycleState::running &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(database->lifecycleState(), DatabaseManager::LifecycleState::running);
    ASSERT_TRUE(fixture.mainThread.drainUntil([this] { return finished; }, std::chrono::seconds(30)));
}

// What capture does not need waits until it runs: the sound pack and the
// tray item would hold the main thread, the history jobs the readers and the
// writer, which its start needs.
TEST_F(TarnwickAppTest, WhenOnboardingIsDoneCaptureRunsBeforeTheTrayTheSoundsAndTheHistoryJobs) {
    fixture.preferences.set(TarnwickApp::kHasCompletedOnboardingKey, true);
    captureReportsLater = true;
    makeApp();
    app->bootstrap();
    ASSERT_TRUE(fixture.mainThread.drainUntil([this] { return called("start capture"); }, std::chrono::seconds(30)));
    EXPECT_EQ(app->route(), TarnwickApp::Route::dashboard);
    EXPECT_FALSE(fixture.mainThread.drainUntil([this] { return recordedCalls().back() != "start capture"; },
                                               std::chrono::milliseconds(300)));

    captureRunning();
    ASSERT_TRUE(fixture.mainThread.drainUntil([this] { return finished && called("history job"); },
                                              std::chrono::seconds(30)));
    EXPECT_EQ(recordedCalls(),
              (std::vector<std::string>{"wire focus sessions", "start stage pipeline", "start capture",
                                        "select sound pack", "start tray item", "evaluate insight cards",
                                        "history job"}));
}

// The one-time fills' reads queue behind the tabs' on the utility lane; the
// jobs the user waits on read as usual.
TEST_F(TarnwickAppTest, OnlyTheOneTimeFillsReadAsHistoryFills) {
    fixture.preferences.set(TarnwickApp::kHasCompletedOnboardingKey, true);
    std::mutex mutex;
    std::map<std::string, bool> fillReads;
    const auto note = [&](std::string job) {
        return [&, job] {
            std::lock_guard lock(mutex);
            fillReads[job] = readsForHistoryFill();
        };
    };
    adjustHooks = [&](TarnwickApp::Hooks& hooks) {
        hooks.masteryRecompute = note("mastery");
        hooks.historicalRepair = note("historical repair");
        hooks.learnerModelBackfill = note("learner backfill");
    };
    makeApp();
    bootstrapAndWait();
    ASSERT_TRUE(fixture.mainThread.drainUntil(
        [&] {
            std::lock_guard lock(mutex);
            return fillReads.size() == 3;
        },
        std::chrono::seconds(30)));
    EXPECT_EQ(fillReads, (std::map<std::string, bool>{
                             {"mastery", false}, {"historical repair", true}, {"learner backfill", true}}));
}

// The fills' end is told once the last of them ends, not while one still runs.
TEST_F(TarnwickAppTest, TheFillsEndIsToldOnceTheLastFillEnds) {
    fixture.preferences.set(TarnwickApp::kHasCompletedOnboardingKey, true);
    std::promise<void> release;
    auto released = release.get_future().share();
    std::atomic<int> othersRan{0}, ended{0};
    std::atomic<bool> repairDone{false}, endedEarly{false};
    const auto watch = TarnwickApp::historyFillsEnded().connect([&] {
        if (!repairDone) endedEarly = true;
        ++ended;
    });
    adjustHooks = [&](TarnwickApp::Hooks& hooks) {
        hooks.historicalRepair = [&, released] {
            released.wait();
            repairDone = true;
        };
        hooks.classificationSweep = [&] { ++othersRan; };
        hooks.learnerModelBackfill = [&] { ++othersRan; };
    };
    makeApp();
    bootstrapAndWait();
    ASSERT_TRUE(fixture.mainThread.drainUntil([&] { return othersRan == 2; }, std::chrono::seconds(30)));
    EXPECT_TRUE(TarnwickApp::historyFillsRunning());
    EXPECT_EQ(ended, 0);
    release.set_value();
    ASSERT_TRUE(fixture.mainThread.drainUntil([&] { return ended == 1; }, std::chrono::seconds(30)));
    EXPECT_FALSE(endedEarly);
    EXPECT_FALSE(TarnwickApp::historyFillsRunning());
}

// A capture start that never reports holds the steps after it only so long.
TEST_F(TarnwickAppTest, ACaptureStartThatNeverReportsHoldsTheLaterStepsOnlyForItsWait) {
    fixture.preferences.set(TarnwickApp::kHasCompletedOnboardingKey, true);
    captureReportsLater = true;
    captureStartWait = std::chrono::milliseconds(100);
    makeApp();
    bootstrapAndWait();
    ASSERT_TRUE(fixture.mainThread.drainUntil([this] { return called("history job"); }, std::chrono::seconds(30)));
    EXPECT_TRUE(called("start tray item"));
    captureRunning();  // a late report changes nothing
    fixture.mainThread.drain();
}

TEST_F(TarnwickAppTest, AQuarantineFlagStopsBeforeTheDatabaseOpensButQuittingStillRunsTheHandler) {
    fs::create_directories(fixture.databasePath().parent_path());
    writeFileAtomically(fixture.databasePath().parent_path() / CWEQuarantineFlag::kFileName, "not json");
    makeApp();
    bootstrapAndWait();
    EXPECT_EQ(app->route(), TarnwickApp::Route::recovery);
    ASSERT_TRUE(app->cweDiagnosticsFlag().has_value());
    EXPECT_EQ(app->cweDiagnosticsFlag()->reasonCode, CWEQuarantineFlag::unreadable().reasonCode);
    EXPECT_EQ(database->lifecycleState(), DatabaseManager::LifecycleState::closed);
    EXPECT_TRUE(recordedCalls().empty());

    bool replied = false;
    delegate.replyToApplicationShouldTerminate = [&](bool) { replied = true; };
    EXPECT_EQ(delegate.applicationShouldTerminate(), AppDelegate::TerminateReply::terminateLater);
    ASSERT_TRUE(fixture.mainThread.drainUntil([&] { return replied; }, std::chrono::seconds(10)));
}

TEST_F(TarnwickAppTest, AnInstallIdentityMismatchAsksAndTheConfirmationContinuesTheStartUp) {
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
    KeychainStore(*fixture.secrets).remove(KeychainStore::kService, KeychainStore::kInstallIdentityNonceAccount);

    makeApp();
    bootstrapAndWait();
    EXPECT_EQ(app->route(), TarnwickApp::Route::recovery);
    ASSERT_TRUE(app->databaseInstallIdentityError().has_value());
    EXPECT_FALSE(app->databaseInstallIdentityRecoveryError().has_value());
    ASSERT_TRUE(app->cweDiagnosticsSnapshot().has_value());
    EXPECT_EQ(app->cweDiagnosticsSnapshot()->wordEventCount, std::optional<std::int64_t>(1));
    EXPECT_EQ(database->lifecycleState(), DatabaseManager::LifecycleState::closed);

    finished = false;
    app->confirmInstallIdentityRecovery();
    ASSERT_TRUE(fixture.mainThread.drainUntil([this] { return finished; }, std::chrono::seconds(30)));
    EXPECT_EQ(app->route(), TarnwickApp::Route::onboarding);
    EXPECT_EQ(database->lifecycleState(), DatabaseManager::LifecycleState::running);
    EXPECT_TRUE(called("wire focus sessions"));
}

TEST_F(TarnwickAppTest, AFullResetAtLaunchLeavesAnEmptyWorkingDatabaseAndTouchesNothingElse) {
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
    writeFileAtomically(fixture.dir / "outside.txt", "mine");
    resetManager->requestFullReset();

    makeApp();
    bootstrapAndWait();
    EXPECT_EQ(database->lifecycleState(), DatabaseManager::LifecycleState::running);
    EXPECT_EQ(app->route(), TarnwickApp::Route::onboarding);
    const auto words = database->requireReader()->read(
        [](Connection& db) { return db.fetchOne<std::int64_t>("SELECT COUNT(*) FROM word_events").value_or(-1); });
    EXPECT_EQ(words, 0);
    EXPECT_EQ(readFile(fixture.dir / "outside.txt"), "mine");
    EXPECT_FALSE(resetManager->isResetPending());
}

TEST_F(TarnwickAppTest, ALockedKeyringSaysSoInItsOwnWordsAndTryAgainContinues) {
    fixture.secrets->failWith(SecretStoreError::Kind::locked);
    makeApp();
    bootstrapAndWait();
    EXPECT_FALSE(alert.has_value());
    EXPECT_EQ(app->route(), TarnwickApp::Route::recovery);
    ASSERT_TRUE(app->startupProblem());
    EXPECT_EQ(app->startupProblem()->kind, TarnwickApp::StartupProblem::Kind::keyringLocked);
    EXPECT_EQ(app->startupProblem()->title, "Keyring Locked");
    EXPECT_EQ(app->startupProblem()->detail.find("OSStatus"), std::string::npos);
    EXPECT_FALSE(app->startupProblem()->detail.empty());

    fixture.secrets->failWith(std::nullopt);
    finished = false;
    app->retryStartup();
    ASSERT_TRUE(fixture.mainThread.drainUntil([this] { return finished; }, std::chrono::seconds(30)));
    EXPECT_FALSE(app->startupProblem());
    EXPECT_EQ(app->route(), TarnwickApp::Route::onboarding);
    EXPECT_EQ(database->lifecycleState(), DatabaseManager::LifecycleState::running);
}

TEST_F(TarnwickAppTest, AHistoryWithoutItsKeyOrWithAnotherKeyIsNeverReplacedUnasked) {
    {
        auto first = DatabaseManager::create(dependencies);
        first->openDatabase(true);
        first->shutdown();
    }
    KeychainStore keychain(*fixture.secrets);
    const auto key = keychain.read(KeychainStore::kService, KeychainStore::kDatabaseKeyAccount);
    keychain.remove(KeychainStore::kService, KeychainStore::kDatabaseKeyAccount);

    makeApp();
    bootstrapAndWait();
    ASSERT_TRUE(app->startupProblem());
    EXPECT_EQ(app->startupProblem()->kind, TarnwickApp::StartupProblem::Kind::keyMissing);
    EXPECT_EQ(keychain.read(KeychainStore::kService, KeychainStore::kDatabaseKeyAccount), std::nullopt);
    app->startNewHistory();  // not offered for a missing key: nothing happens
    EXPECT_TRUE(fs::exists(fixture.databasePath()));

    // Another key now: the history is unreadable, and only the user's choice sets it aside.
    keychain.save(SecretBytes(32, 7), KeychainStore::kService, KeychainStore::kDatabaseKeyAccount);
    finished = false;
    app->retryStartup();
    ASSERT_TRUE(fixture.mainThread.drainUntil([this] { return finished; }, std::chrono::seconds(30)));
    ASSERT_TRUE(app->startupProblem());
    EXPECT_EQ(app->startupProblem()->kind, TarnwickApp::StartupProblem::Kind::historyUnreadable);
    EXPECT_EQ(database->lifecycleState(), DatabaseManager::LifecycleState::closed);

    finished = false;
    app->startNewHistory();
    ASSERT_TRUE(fixture.mainThread.drainUntil([this] { return finished; }, std::chrono::seconds(30)));
    EXPECT_FALSE(app->startupProblem());
    EXPECT_EQ(database->lifecycleState(), DatabaseManager::LifecycleState::running);
    EXPECT_EQ(database_open::setAsideKeyAccounts(fixture.databasePath().parent_path()).size(), 1u);
    EXPECT_TRUE(key.has_value());
}

// A folder where a file of the database belongs: the alert names it and says
// what to do, in place of the engine's "unable to open database file".
TEST_F(TarnwickAppTest, AFolderInPlaceOfADatabaseFileIsNamedInTheFatalAlert) {
    for (const char* suffix : {"", "-wal"}) {
        SCOPED_TRACE(suffix);
        const fs::path folder = fixture.databasePath().string() + suffix;
        fs::create_directories(folder);
        alert.reset();
        makeApp();
        bootstrapAndWait();
        ASSERT_TRUE(alert.has_value());
        EXPECT_EQ(*alert, "Tarnwick cannot open your typing history because " + folder.string() +
                              " is a folder, where Tarnwick keeps a file of its database. Move or rename that folder, "
                              "then start Tarnwick again. Nothing of your history was changed.");
        EXPECT_EQ(alert->find("SQLite"), std::string::npos);
        EXPECT_EQ(recordedCalls().back(), "terminate");
        fs::remove_all(folder);
    }
}

// A named pipe or a device where a file of the database belongs: the open
// fails at once (SQLite would wait on the pipe for ever), the problem screen
// names the file, and Try Again opens once it is gone.
TEST_F(TarnwickAppTest, APipeOrADeviceInPlaceOfADatabaseFileIsNamedAndTryAgainOpensOnceItIsGone) {
    for (const char* suffix : {"", "-wal", "-shm"}) {
        SCOPED_TRACE(suffix);
        const fs::path special = fixture.databasePath().string() + suffix;
        fs::create_directories(special.parent_path());
        if (std::string(suffix) == "-shm") fs::create_symlink("/dev/zero", special);
        else ASSERT_EQ(::mkfifo(special.c_str(), 0600), 0);
        makeApp();
        bootstrapAndWait();
        ASSERT_TRUE(app->startupProblem());
        EXPECT_EQ(app->startupProblem()->kind, TarnwickApp::StartupProblem::Kind::fileInTheWay);
        EXPECT_NE(app->startupProblem()->message.find(special.string() + " is a "), std::string::npos)
            << app->startupProblem()->message;
        EXPECT_EQ(app->startupProblem()->detail, special.string());
        EXPECT_EQ(database->lifecycleState(), DatabaseManager::LifecycleState::closed);
        fs::remove(special);
    }
    finished = false;
    app->retryStartup();
    ASSERT_TRUE(fixture.mainThread.drainUntil([this] { return finished; }, std::chrono::seconds(30)));
    EXPECT_FALSE(app->startupProblem());
    EXPECT_EQ(database->lifecycleState(), DatabaseManager::LifecycleState::running);
}

// A quit taken up while a start-up step waits in the main thread's queue
// (a SIGTERM in the first moments): the step never runs, so nothing starts
// capture, the tray or the insight cards while the quit is stopping them.
TEST_F(TarnwickAppTest, AQuitWhileAStepWaitsForTheMainThreadRunsNoStepAfterIt) {
    fixture.preferences.set(TarnwickApp::kHasCompletedOnboardingKey, true);
    makeApp();
    app->bootstrap();
    for (int i = 0; i < 3000 && !chainAboutToWire; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(chainAboutToWire);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the step is posted by now
    bool done = false;
    app->shutdown([&] { fixture.mainThread.post([&] { done = true; }); });
    ASSERT_TRUE(fixture.mainThread.drainUntil([&] { return done; }, std::chrono::seconds(10)));
    fixture.mainThread.drainUntil([] { return false; }, std::chrono::milliseconds(300));
    for (const auto* step : {"wire focus sessions", "start capture", "start tray item", "evaluate insight cards"}) {
        EXPECT_FALSE(called(step)) << step;
    }
    EXPECT_FALSE(finished);
    EXPECT_EQ(database->lifecycleState(), DatabaseManager::LifecycleState::closed);
}

TEST_F(TarnwickAppTest, ShutdownDrainsCaptureBeforeClosingTheDatabaseAndRecordsACleanExit) {
    makeApp();
    bootstrapAndWait();
    bool done = false;
    app->shutdown([&] { fixture.mainThread.post([&] { done = true; }); });
    ASSERT_TRUE(fixture.mainThread.drainUntil([&] { return done; }, std::chrono::seconds(10)));
    EXPECT_TRUE(called("drain capture while the database runs"));
    EXPECT_TRUE(called("drain re-score work while the database runs"));
    EXPECT_EQ(database->lifecycleState(), DatabaseManager::LifecycleState::closed);
    const auto state = readFile(fixture.dir / "state" / "Diagnostics" / "session-state.json");
    EXPECT_NE(state.find("\"didExitCleanly\":true"), std::string::npos) << state;
}

TEST_F(TarnwickAppTest, ADatabaseStillClosingPastItsBoundIsNoCleanExit) {
    databaseShutdownBound = std::chrono::milliseconds(100);
    makeApp();
    bootstrapAndWait();
    std::optional<DatabaseManager::CountedPool> held(database->beginAsyncOperation());  // outlives the bound
    bool done = false;
    app->shutdown([&] { fixture.mainThread.post([&] { done = true; }); });
    ASSERT_TRUE(fixture.mainThread.drainUntil([&] { return done; }, std::chrono::seconds(10)));
    const auto state = readFile(fixture.dir / "state" / "Diagnostics" / "session-state.json");
    EXPECT_NE(state.find("\"didExitCleanly\":false"), std::string::npos) << state;
    held.reset();  // the close then finishes on its own
    for (int i = 0; i < 3000 && database->lifecycleState() != DatabaseManager::LifecycleState::closed; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(database->lifecycleState(), DatabaseManager::LifecycleState::closed);
}

}  // namespace
}  // namespace tarnwick
