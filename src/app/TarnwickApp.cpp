#include "app/TarnwickApp.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <optional>
#include <string>
#include <thread>

#include "app/AppDelegate.hpp"
#include "app/AppResetManager.hpp"
#include "app/FocusSessionRepairs.hpp"
#include "classification/ClassificationRepairSweep.hpp"
#include "diagnostics/AppLog.hpp"
#include "diagnostics/CaughtError.hpp"
#include "diagnostics/DiagnosticsJournal.hpp"
#include "diagnostics/MainThreadHangWatchdog.hpp"
#include "models/DatabaseManager.hpp"
#include "models/DatabaseOpenErrors.hpp"
#include "models/DatabaseQueryIntent.hpp"
#include "models/DatabaseRecovery.hpp"
#include "models/KeychainStore.hpp"
#include "models/WordEventSummaries.hpp"
#include "models/db/StorageSpace.hpp"
#include "platform/SecretStore.hpp"
#include "rescoring/ReScoreEngine.hpp"
#include "shared/HeapTrim.hpp"
#include "shared/IdlePriority.hpp"
#include "shared/MainThreadExecutor.hpp"
#include "shared/MonotonicClock.hpp"
#include "shared/Preferences.hpp"
#include "shared/RegularFile.hpp"
#include "shared/TaskPool.hpp"
#include "shared/UserActivity.hpp"
#include "trends/WeeklyReport.hpp"

namespace tarnwick {
namespace {

std::atomic<int> runningHistoryFills{0};

// How a start-up job runs. A one-time fill (`fill`) rewrites the history in
// place: its reads wait behind the utility lane's other reads, and while any
// runs the tabs refresh less often on its change notices. A read of the whole
// file (`idleRead`) changes nothing and reads on a connection of its own.
// Both put their worker at the lowest priority for good: they are queued
// after every job the user waits on, and nothing else runs on these workers.
enum class StartupJob { plain, fill, idleRead };

// Runs a background job that walks the history on workers of its own; its
// failure stays inside it. The shared pool stays free for what the user waits
// on (capture's start reads its exclusion lists there). What they free goes
// back to the system while they run and after.
void launchStartupJob(const std::function<void()>& job, StartupJob kind = StartupJob::plain) {
    if (!job) return;
    HeapTrimDuringJobs::begin();
    const bool fill = kind == StartupJob::fill, idle = kind != StartupJob::plain;
    if (fill) ++runningHistoryFills;
    TarnwickApp::historyJobs().submit(TaskPriority::utility, [job, fill, idle] {
        thread_local bool idleThread = false;
        if (idle && !idleThread) {
            idleThread = true;
            makeCurrentThreadIdle();  // refused (a sandbox), the fills still pause while the user types
        }
        try {
            std::optional<ScopedHistoryFillReads> fillReads;
            if (fill) fillReads.emplace();
            job();
        } catch (...) {
            // Each job logs its own failures.
            logCaughtError("tarnwick_app.startup_job");
        }
        if (fill && --runningHistoryFills == 0) {
            try {
                TarnwickApp::historyFillsEnded().emit();
            } catch (...) {
                logCaughtError("tarnwick_app.history_fills_ended");
            }
        }
        HeapTrimDuringJobs::end();
    });
}

// SQLite reports a folder in a database file's place only as "unable to open
// database file"; the open's own check names it.
bool isFolderInTheWay(const RegularFileError& file) {
    std::error_code unknown;
    return std::filesystem::is_directory(file.path(), unknown);
}

}  // namespace

bool TarnwickApp::historyFillsRunning() { return runningHistoryFills.load() > 0; }
bool TarnwickApp::historyFillsRunningWhileIdle() { return historyFillsRunning() && !user_activity::isBusy(); }

Signal<>& TarnwickApp::historyFillsEnded() {
    static Signal<> signal;
    return signal;
}

TaskPool& TarnwickApp::historyJobs() {
    static TaskPool pool(kHistoryJobWorkers);
    return pool;
}

TarnwickApp::TarnwickApp(Components components, Hooks hooks)
    : components_(std::move(components)),
      hooks_(std::move(hooks)),
      weeklyReports_(std::make_shared<WeeklyReportScheduler>(
          *components_.database, WeeklyReportWriter(*components_.database, [] { return currentTimeMs(); }))) {
    if (!components_.resetManager) components_.resetManager = &AppResetManager::shared();
    if (!components_.journal) components_.journal = &DiagnosticsJournal::shared();
    if (!components_.watchdog) components_.watchdog = &MainThreadHangWatchdog::shared();
    // Secure fields are never captured, whatever an earlier version stored.
    preferences().set(kExcludeSecureFieldsKey, true);
    onboardingCompleted_ = preferences().boolean(kHasCompletedOnboardingKey);
    onboardingObservation_ = preferences().observe(kHasCompletedOnboardingKey, [this] {
        MainThreadExecutor::current().post([this] { onboardingSettingChanged(); });
    });
}

void TarnwickApp::onboardingSettingChanged() {
    const bool completed = preferences().boolean(kHasCompletedOnboardingKey);
    if (completed == onboardingCompleted_) return;
    onboardingCompleted_ = completed;
    stateChanged_.emit();
    if (!completed) return;
    if (hooks_.requestBurstFlush) hooks_.requestBurstFlush();
    startCaptureAfterOnboarding([backfills = hooks_.runSpellBackfills] { launchStartupJob(backfills, StartupJob::fill); });
}

TarnwickApp::~TarnwickApp() {
    chain_.request_stop();
    confirmation_.request_stop();
    if (chain_.joinable()) chain_.join();
    if (confirmation_.joinable()) confirmation_.join();
    if (shutdownWorker_.joinable()) shutdownWorker_.join();
}

Preferences& TarnwickApp::preferences() const {
    return components_.preferences ? *components_.preferences : Preferences::standard();
}

TarnwickApp::Route TarnwickApp::route() const {
    if (cweDiagnosticsFlag_ || databaseInstallIdentityError_ || startupProblem_) return Route::recovery;
    if (preferences().boolean(kHasCompletedOnboardingKey)) return Route::dashboard;
    return Route::onboarding;
}

void TarnwickApp::onMain(std::stop_token stop, std::function<void()> work) {
    if (stop.stop_requested()) throw ChainStopped{};
    auto done = std::make_shared<std::promise<void>>();
    auto finished = done->get_future();
    // A quit that the main thread took up while this waited in its queue
    // runs first: the step must not start what the quit is already stopping.
    MainThreadExecutor::current().post([stop, work = std::move(work), done] {
        try {
            if (stop.stop_requested()) throw ChainStopped{};
            work();
            done->set_value();
        } catch (...) {
            done->set_exception(std::current_exception());
        }
    });
    // The main loop may already have ended (quit during start-up): never wait
    // for it past a stop request.
    while (finished.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
        if (stop.stop_requested()) throw ChainStopped{};
    }
    finished.get();
}

void TarnwickApp::publish(std::stop_token stop, std::function<void()> change) {
    onMain(stop, [this, change = std::move(change)] {
        change();
        stateChanged_.emit();
    });
}

void TarnwickApp::bootstrap() {
    if (hasBootstrapped_) return;
    hasBootstrapped_ = true;
    // Set here on the main thread, so that the chain never waits for the main
    // loop before the database opens.
    components_.delegate->setShutdownHandler([this](std::function<void()> completion) {
        shutdown(std::move(completion));
    });
    startChainThread();
}

void TarnwickApp::startChainThread() {
    if (chain_.joinable()) {
        chain_.request_stop();
        chain_.join();
    }
    chain_ = std::jthread([this](std::stop_token stop) {
        try {
            runChain(stop);
        } catch (const ChainStopped&) {
            return;
        }
        MainThreadExecutor::current().post([this, stop] {
            if (!stop.stop_requested()) bootstrapFinished_.emit();
        });
    });
}

std::optional<DatabaseReadOnlyDiagnosticsSnapshot> TarnwickApp::loadSnapshot() {
    try {
        return database_recovery::loadReadOnlyDiagnosticsSnapshot(*components_.secretStore,
                                                                components_.database->databasePath());
    } catch (const std::exception& error) {
        logCaughtError("tarnwick_app.diagnostics_snapshot", error);
        return std::nullopt;
    }
}

void TarnwickApp::runChain(std::stop_token stop) {
    components_.resetManager->performFullResetIfPending();
    components_.journal->bootstrap();
    components_.watchdog->start();

    const auto flagFile = components_.database->databasePath().parent_path() / CWEQuarantineFlag::kFileName;
    if (auto flag = CWEQuarantineFlag::load(flagFile)) {
        publish(stop, [this, flag = *flag] { cweDiagnosticsFlag_ = flag; });
        auto snapshot = loadSnapshot();
        publish(stop, [this, snapshot] { cweDiagnosticsSnapshot_ = snapshot; });
        AppLog::error(AppLog::EventID::tarnwickAppCweDiagnosticsQuarantineActiveBeforeDatabaseSetup);
        return;
    }

    if (hooks_.removeLeftoverScratchFiles) {
        try {
            hooks_.removeLeftoverScratchFiles();
        } catch (const std::exception& error) {
            // What stays is removed at the next launch; the open goes on.
            logCaughtError("tarnwick_app.leftover_scratch_files", error);
        }
    }
    try {
        components_.database->openDatabase(/*allowUnreadableReset=*/true);
    } catch (const std::exception&) {
        routeOpenFailure(std::current_exception(), stop);
        return;
    }
    AppLog::info(AppLog::EventID::tarnwickAppDatabaseReady);
    if (auto notice = components_.database->takeOpenNotice(); notice && hooks_.showNotice) {
        MainThreadExecutor::current().post([this, text = *notice] { hooks_.showNotice(text); });
    }
    runPostOpenSteps(stop);
}

void TarnwickApp::routeOpenFailure(std::exception_ptr error, std::stop_token stop) {
    try {
        std::rethrow_exception(error);
    } catch (const CWEQuarantineError& quarantine) {
        publish(stop, [this, flag = quarantine.flag()] { cweDiagnosticsFlag_ = flag; });
        auto snapshot = loadSnapshot();
        publish(stop, [this, snapshot] { cweDiagnosticsSnapshot_ = snapshot; });
        AppLog::error(AppLog::EventID::tarnwickAppCweDiagnosticsQuarantineActiveAfterDatabaseSetupFailure, {}, error);
    } catch (const DatabaseInstallIdentityError& identity) {
        publish(stop, [this, description = std::string(identity.what())] {
            databaseInstallIdentityError_ = description;
            databaseInstallIdentityRecoveryError_.reset();
        });
        auto snapshot = loadSnapshot();
        publish(stop, [this, snapshot] { cweDiagnosticsSnapshot_ = snapshot; });
        AppLog::error(AppLog::EventID::tarnwickAppDatabaseInstallIdentityRecoveryRequired, {}, error);
    } catch (const DatabaseHistoryUnavailableError& history) {
        AppLog::error(AppLog::EventID::tarnwickAppDatabaseSetupFailed, {}, error);
        StartupProblem problem;
        if (history.kind() == DatabaseHistoryUnavailableError::Kind::keyMissing) {
            problem.kind = StartupProblem::Kind::keyMissing;
            problem.title = "Typing History Key Missing";
        } else if (history.kind() == DatabaseHistoryUnavailableError::Kind::madeByNewerVersion) {
            problem.kind = StartupProblem::Kind::madeByNewerVersion;
            problem.title = "Typing History From a Newer Version";
        } else {
            problem.kind = StartupProblem::Kind::historyUnreadable;
            problem.title = "Typing History Unreadable";
        }
        problem.message = history.what();
        problem.detail = history.path().string();
        publish(stop, [this, problem] { startupProblem_ = problem; });
    } catch (const KeychainStoreError& keychain) {
        AppLog::error(AppLog::EventID::tarnwickAppDatabaseSetupFailed, {}, error);
        StartupProblem problem;
        const bool locked = keychain.status() == KeychainStatus::keyringLocked;
        problem.kind = locked ? StartupProblem::Kind::keyringLocked : StartupProblem::Kind::keyringUnavailable;
        problem.title = locked ? "Keyring Locked" : "Keyring Unavailable";
        problem.message = locked ? "Tarnwick keeps the key of your typing history in the keyring, and the keyring is "
                                   "locked. Choose Try Again to unlock it."
                                 : "Tarnwick keeps the key of your typing history in the keyring, and the keyring "
                                   "could not be reached. Start it, then choose Try Again.";
        problem.detail = keychain.detail().empty() ? keychain.what() : keychain.detail();
        publish(stop, [this, problem] { startupProblem_ = problem; });
    } catch (const RegularFileError& file) {
        AppLog::error(AppLog::EventID::tarnwickAppDatabaseSetupFailed, {}, error);
        if (isFolderInTheWay(file)) return showFolderInTheWay(file.path(), stop);
        StartupProblem problem;
        problem.kind = StartupProblem::Kind::fileInTheWay;
        problem.title = "Typing History Not a File";
        problem.message = "Tarnwick cannot open your typing history because " + std::string(file.what()) +
                          ". Tarnwick keeps a file of its database there. Move or remove it, then choose Try "
                          "Again. Nothing of your history was changed.";
        problem.detail = file.path().string();
        publish(stop, [this, problem] { startupProblem_ = problem; });
    } catch (const std::exception& other) {
        AppLog::error(AppLog::EventID::tarnwickAppDatabaseSetupFailed, {}, error);
        const auto folder = components_.database->databasePath().parent_path();
        if (isOutOfSpace(other, folder)) {
            StartupProblem problem;
            problem.kind = StartupProblem::Kind::diskFull;
            problem.title = "Disk Full";
            problem.message = "The disk that holds your typing history is full, so Tarnwick cannot open it. Free "
                              "some space in " + folder.string() + ", then choose Try Again. Nothing of your "
                              "history was lost.";
            std::error_code unknown;
            const auto space = std::filesystem::space(folder, unknown);
            problem.detail = folder.string() + ": " +
                             (unknown ? std::string("free space unknown")
                                      : std::to_string(space.available / 1024) + " KB free");
            publish(stop, [this, problem] { startupProblem_ = problem; });
            return;
        }
        showFatalStartupError(std::string("Tarnwick cannot start because the database failed to initialize.\n\n") +
                                  other.what(),
                              stop);
    }
}

void TarnwickApp::showFolderInTheWay(const std::filesystem::path& folder, std::stop_token stop) {
    showFatalStartupError("Tarnwick cannot open your typing history because " + folder.string() +
                              " is a folder, where Tarnwick keeps a file of its database. Move or rename that "
                              "folder, then start Tarnwick again. Nothing of your history was changed.",
                          stop);
}

void TarnwickApp::showFatalStartupError(const std::string& message, std::stop_token stop) {
    onMain(stop, [this, message] {
        auto terminate = [this] {
            if (hooks_.requestTermination) hooks_.requestTermination();
        };
        if (hooks_.showFatalAlert) hooks_.showFatalAlert(message, terminate);
        else terminate();
    });
}

void TarnwickApp::runPostOpenSteps(std::stop_token stop) {
    DatabaseManager& database = *components_.database;

    FocusSessionRepairs::runStaleFocusSessionCleanup(database);
    auto averageWPM = TaskPool::shared().submit(TaskPriority::utility, [&database] {
        return FocusSessionRepairs::unifyFocusSessionAverageWPM(database);
    });
    try {
        FocusSessionRepairs::logAverageWPMOutcome(averageWPM.get());
    } catch (const std::exception&) {
        FocusSessionRepairs::logAverageWPMFailure(std::current_exception());
    }
    if (stop.stop_requested()) throw ChainStopped{};

    if (hooks_.hydrateCurrentStage) hooks_.hydrateCurrentStage();
    if (hooks_.wireFocusSessions) onMain(stop, hooks_.wireFocusSessions);
    if (hooks_.startStagePipeline) hooks_.startStagePipeline();

    // Capture starts before the steps it does not need: the tray item and the
    // sound pack hold the main thread, and the history jobs the readers and
    // the writer, which capture's start waits for.
    const bool captureStarts = preferences().boolean(kHasCompletedOnboardingKey);
    if (captureStarts) startCaptureAndWait(stop);

    if (hooks_.selectSoundPack) onMain(stop, hooks_.selectSoundPack);
    if (hooks_.startMenuBar) onMain(stop, hooks_.startMenuBar);
    if (hooks_.evaluateInsightCards) onMain(stop, hooks_.evaluateInsightCards);
    if (stop.stop_requested()) throw ChainStopped{};
    launchHistoryJobs(captureStarts);
}

void TarnwickApp::startCaptureAndWait(std::stop_token stop) {
    auto running = std::make_shared<std::promise<void>>();
    auto started = running->get_future();
    onMain(stop, [this, running] {
        startCaptureAfterOnboarding([running, reported = std::make_shared<std::atomic<bool>>(false)] {
            if (!reported->exchange(true)) running->set_value();
        });
    });
    const auto deadline = std::chrono::steady_clock::now() + components_.captureStartWait;
    while (started.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
        if (stop.stop_requested()) throw ChainStopped{};
        if (std::chrono::steady_clock::now() >= deadline) return;
    }
}

void TarnwickApp::launchHistoryJobs(bool captureStarted) {
    DatabaseManager& database = *components_.database;
    // The repairs that walk the history start once capture runs: their reads
    // share the readers, the writer and the task pool with capture's start
    // and the steps above, which must never wait behind them. They share two
    // workers, so that at most two hold their reads' memory at once; what the
    // user sees soonest is queued first (the stage re-classification, the
    // transfer tests, mastery, the owed re-score), the backfills over the
    // whole history after.
    if (hooks_.stageMigration) {
        launchStartupJob([migrate = hooks_.stageMigration, stop = database.backgroundStopToken()] {
            try {
                migrate();
            } catch (...) {
                if (stop.stop_requested()) {  // quitting refused its reads: no failure
                    DatabaseManager::logBackgroundJobStopped();
                    return;
                }
                AppLog::error(AppLog::EventID::tarnwickAppStageMigrationJobFailed, {}, std::current_exception());
            }
        });
    }
    if (hooks_.transferTestStartup) {
        launchStartupJob([resolve = hooks_.transferTestStartup, stop = database.backgroundStopToken()] {
            try {
                resolve();
            } catch (...) {
                if (stop.stop_requested()) {
                    DatabaseManager::logBackgroundJobStopped();
                    return;
                }
                AppLog::error(AppLog::EventID::tarnwickAppTransferTestStartupTickFailed, {}, std::current_exception());
            }
        });
    }
    launchStartupJob(hooks_.masteryRecompute);
    // Owed canonical partitions and an interrupted language re-score, then
    // the days of the last 30 without an average speed.
    if (hooks_.reScoreResumption) {
        launchStartupJob([resume = hooks_.reScoreResumption] {
            try {
                resume();
            } catch (...) {
                const auto error = std::current_exception();
                if (ReScoreEngine::isStop(error) || DatabaseManager::isQuitStop(error))
                    DatabaseManager::logBackgroundJobStopped();
                else
                    AppLog::error(AppLog::EventID::reScoreEngineReScoreFailed, {}, error);
            }
        });
    }
    // The insight reads' per-source counts and hourly words, the drill texts'
    // per-word summaries, the overview's narrow copy of the words and the
    // time lost's hourly sums and corrected words, for the history stored
    // before they existed: until each is filled, its reads scan the history.
    // Short writes and little memory: ahead of the repairs that walk the
    // history. The drill texts' warm-up waits for its summaries.
    launchStartupJob(
        [database = components_.database, filled = hooks_.drillWordSummariesFilled] {
            summary_fills::runFills(*database, {}, filled);
        },
        StartupJob::fill);
    launchStartupJob(hooks_.historicalRepair, StartupJob::fill);
    launchStartupJob(hooks_.classificationSweep, StartupJob::fill);
    // The completed weeks' reports come after the error kinds they count.
    launchStartupJob([backfill = hooks_.errorClassBackfill, reports = weeklyReports_, keep = components_.database] {
        if (backfill) {
            try {
                backfill();
            } catch (...) {
                // Logged by the backfill itself.
                logCaughtError("tarnwick_app.error_class_backfill");
            }
        }
        reports->start(currentTimeMs());
    }, StartupJob::fill);
    launchStartupJob(hooks_.learnerModelBackfill, StartupJob::fill);
    if (captureStarted) launchStartupJob(hooks_.runSpellBackfills, StartupJob::fill);
    // After a run that did not close the database: every page is read once,
    // at the lowest priority, while the program runs. Once the fills are
    // done: its read holds the log's checkpoints back, and their writes would
    // pile up in the log meanwhile.
    launchStartupJob([database = components_.database, notice = hooks_.showNotice] {
        const auto quit = database->backgroundStopToken();
        while (historyFillsRunning() && !quit.stop_requested())
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (database->runOwedIntegrityScan() != DatabaseManager::IntegrityScan::damaged || !notice) return;
        MainThreadExecutor::current().post([notice] { notice(DatabaseManager::kDamageFoundNotice); });
    }, StartupJob::idleRead);
}

void TarnwickApp::startCaptureAfterOnboarding(std::function<void()> started) {
    checkAccessibilityAndSeedLanguages();
    if (hooks_.startCaptureFromSettings) hooks_.startCaptureFromSettings(std::move(started));
    else if (started) started();
}

void TarnwickApp::checkAccessibilityAndSeedLanguages() {
    if (hooks_.isCaptureTrusted && hooks_.isCaptureTrusted() && hooks_.seedLanguageCandidates) {
        hooks_.seedLanguageCandidates();
    }
}

void TarnwickApp::handleOnboardingPermissionGranted() {
    // Capture starts first; the check runs once the current main-loop work is done.
    MainThreadExecutor::current().post([this] { checkAccessibilityAndSeedLanguages(); });
    if (hooks_.startCaptureFromSettings) hooks_.startCaptureFromSettings({});
}

void TarnwickApp::confirmInstallIdentityRecovery() {
    if (confirmation_.joinable()) {
        confirmation_.request_stop();
        confirmation_.join();
    }
    confirmation_ = std::jthread([this](std::stop_token stop) {
        try {
            database_recovery::reseedInstallIdentity(*components_.secretStore, components_.database->databasePath());
        } catch (const std::exception& error) {
            AppLog::error(AppLog::EventID::tarnwickAppDatabaseInstallIdentityReseedFailed, {}, std::current_exception());
            try {
                publish(stop, [this, detail = std::string(error.what())] {
                    databaseInstallIdentityRecoveryError_ = detail;
                });
            } catch (const ChainStopped&) {
                // Stopped by a quit or a newer request: the window no longer waits for this.
            }
            return;
        }
        try {
            publish(stop, [this] {
                databaseInstallIdentityError_.reset();
                databaseInstallIdentityRecoveryError_.reset();
                cweDiagnosticsSnapshot_.reset();
                hasBootstrapped_ = false;
                bootstrap();
            });
        } catch (const ChainStopped&) {
            // Stopped by a quit or a newer request: the window no longer waits for this.
        }
    });
}

void TarnwickApp::recoverThenRestart(std::function<void()> step) {
    if (confirmation_.joinable()) {
        confirmation_.request_stop();
        confirmation_.join();
    }
    confirmation_ = std::jthread([this, step = std::move(step)](std::stop_token stop) {
        try {
            step();
        } catch (const std::exception& error) {
            logCaughtError("tarnwick_app.recovery_step", error);
            try {
                publish(stop, [this, detail = std::string(error.what())] {
                    if (startupProblem_) startupProblem_->detail = detail;
                });
            } catch (const ChainStopped&) {
                // Stopped by a quit or a newer request: the window no longer waits for this.
            }
            return;
        }
        try {
            publish(stop, [this] {
                startupProblem_.reset();
                hasBootstrapped_ = false;
                bootstrap();
            });
        } catch (const ChainStopped&) {
            // Stopped by a quit or a newer request: the window no longer waits for this.
        }
    });
}

void TarnwickApp::retryStartup() {
    if (!startupProblem_) return;
    const bool unlockFirst = startupProblem_->kind == StartupProblem::Kind::keyringLocked;
    recoverThenRestart([this, unlockFirst] {
        if (!unlockFirst) return;
        try {
            components_.secretStore->unlock();
        } catch (const SecretStoreError& error) {
            // Still locked: say why, and leave the chain for the next try.
            throw std::runtime_error(error.what());
        }
    });
}

void TarnwickApp::startNewHistory() {
    if (!startupProblem_ || startupProblem_->kind != StartupProblem::Kind::historyUnreadable) return;
    recoverThenRestart([this] { components_.database->startNewHistory(); });
}

void TarnwickApp::shutdown(std::function<void()> completion) {
    if (shutdownWorker_.joinable()) return;
    // Nothing more of the chain may start (capture, jobs) once quitting began.
    chain_.request_stop();
    confirmation_.request_stop();
    const auto quitDeadline = std::chrono::steady_clock::now() + components_.quitBudget;
    // The history jobs give the writer up before capture drains its words.
    components_.database->stopBackgroundJobs();
    if (hooks_.stopOverviewStore) hooks_.stopOverviewStore();
    if (hooks_.stopMenuBar) hooks_.stopMenuBar();
    shutdownWorker_ = std::jthread([this, quitDeadline, completion = std::move(completion)] {
        if (hooks_.stopInsightCards) hooks_.stopInsightCards();
        if (hooks_.shutdownCapture) hooks_.shutdownCapture();
        if (hooks_.stopStageClassification) hooks_.stopStageClassification();
        if (hooks_.drainReScoreWork) hooks_.drainReScoreWork();
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(quitDeadline -
                                                                                std::chrono::steady_clock::now());
        const auto bound = std::clamp(left, std::chrono::milliseconds(0), components_.databaseShutdownBound);
        const bool databaseClosed = components_.database->shutdownWithin(bound);
        components_.watchdog->stop();
        // A database still closing may yet lose its last writes: not a clean exit.
        if (databaseClosed) components_.journal->markCleanShutdown();
        completion();
    });
}

void TarnwickApp::runHistoricalRepairFollowUp(ClassificationRepairSweep& sweep, DatabaseManager& database,
                                              ReScoreEngine& engine) {
    if (!sweep.isFollowUpRescoreOwed()) return;
    std::vector<DailyStatsPartition> partitions;
    try {
        const auto found = ClassificationRepairSweep::followUpRescorePartitions(database);
        for (const auto& [day, source] : found) partitions.push_back({day, source});
    } catch (const std::exception&) {
        if (DatabaseManager::isQuitStop(std::current_exception())) {
            DatabaseManager::logBackgroundJobStopped();
            return;
        }
        AppLog::error(AppLog::EventID::tarnwickAppCweStage2FollowUpPartitionLookupFailed, {},
                      std::current_exception());
        return;
    }
    if (partitions.empty() || runStage2FollowUpRescore(engine, partitions)) sweep.markFollowUpRescoreDone();
}

bool TarnwickApp::runStage2FollowUpRescore(ReScoreEngine& engine, const std::vector<DailyStatsPartition>& partitions) {
    try {
        if (engine.canonicalRescore(partitions)) {
            AppLog::warning(AppLog::EventID::tarnwickAppCweStage2FollowUpRescoreSkippedDailyStatsRescore);
            return false;
        }
        return true;
    } catch (...) {
        if (ReScoreEngine::isStop(std::current_exception())) {
            // Still owed: the state row and the marker carry it to the next launch.
            DatabaseManager::logBackgroundJobStopped();
            return false;
        }
        AppLog::error(AppLog::EventID::tarnwickAppCweStage2FollowUpRescoreFailed, {}, std::current_exception());
        return false;
    }
}

}  // namespace tarnwick
