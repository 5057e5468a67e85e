#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "models/CWEQuarantineFlag.hpp"
#include "models/DatabaseInstallIdentity.hpp"
#include "models/DatabaseReadOnlyDiagnosticsSnapshot.hpp"
#include "shared/Signal.hpp"

namespace tarnwick {

class AppDelegate;
class AppResetManager;
class ClassificationRepairSweep;
class ReScoreEngine;
struct DailyStatsPartition;
class DatabaseManager;
class DiagnosticsJournal;
class MainThreadHangWatchdog;
class Preferences;
class SecretStore;
class TaskPool;
class WeeklyReportScheduler;

// The application behind its window: the objects that live for the whole run,
// the start-up chain that brings them up (it does not wait for the window),
// the route that decides what the window shows, and the shutdown handler that
// every quit path runs.
//
// Main thread only, except where said. The chain's blocking steps (database
// open, snapshot loads, repairs) run on the chain's own thread; the window's
// state changes on the main thread and `stateChanged` tells the window.
class TarnwickApp {
public:
    enum class Route { onboarding, dashboard, recovery };

    // The work of subsystems that plug into the start-up chain and the
    // shutdown. A hook left empty is a step that is skipped.
    struct Hooks {
        // On the chain's thread, in the order the chain runs them.
        // What a killed export, import or backup left goes before the database opens.
        std::function<void()> removeLeftoverScratchFiles;
        std::function<void()> historicalRepair;     // job 1, on the task pool; the daily-statistics follow-up after it
        std::function<void()> reScoreResumption;    // job 5, on the task pool; throws ReScoreEngine::Stopped at a quit
        std::function<void()> classificationSweep;  // job 2, on the task pool
        std::function<void()> errorClassBackfill;   // job 7, on the task pool; the weekly reports follow it
        std::function<void()> masteryRecompute;     // job 6, on the task pool; unforced, at most once a minute
        std::function<void()> learnerModelBackfill;  // job 8, on the task pool; the one-time word-mastery fill
        std::function<void()> drillWordSummariesFilled;  // on the history worker, once the drill word summaries are filled
        std::function<void()> hydrateCurrentStage;
        std::function<void()> stageMigration;        // job 10, on the task pool; throws its failure
        std::function<void()> transferTestStartup;   // on the task pool: backfill and tick; throws its failure
        std::function<void()> startStagePipeline;
        // On the main thread.
        std::function<void()> selectSoundPack;  // the saved keypress sound pack into the sound engine
        std::function<void()> startMenuBar;     // today's WPM provider, and the tray item when enabled
        std::function<void()> evaluateInsightCards;  // once the database is open
        std::function<void()> wireFocusSessions;
        // Calls `started` on the main thread once capture runs, or once it
        // cannot (no permission, no display), at most once.
        std::function<void(std::function<void()> started)> startCaptureFromSettings;
        std::function<bool()> isCaptureTrusted;        // whether key capture may run (no prompt)
        std::function<void()> seedLanguageCandidates;  // when trusted
        // On the chain's thread, after capture started.
        std::function<void()> runSpellBackfills;
        // On the main thread, when onboarding completes: closes the open burst.
        std::function<void()> requestBurstFlush;
        // On the shutdown worker: drains capture within its own budget, then
        // closes the focus session, before the database closes.
        std::function<void()> shutdownCapture;
        std::function<void()> stopStageClassification;
        // On the shutdown worker, before the database closes: the re-score's detached writes end.
        std::function<void()> drainReScoreWork;
        // First thing at quit: no new insight evaluation starts.
        std::function<void()> stopInsightCards;
        // On the main thread, when the shutdown handler starts: the overview
        // store stops, then the WPM provider.
        std::function<void()> stopOverviewStore;
        std::function<void()> stopMenuBar;
        // The fatal start-up alert; `then` asks the application to quit.
        std::function<void(const std::string& message, std::function<void()> then)> showFatalAlert;
        // Asks the application to quit through its normal quit path.
        std::function<void()> requestTermination;
        // Tells the user, once, what the open did on its own (a file set aside).
        std::function<void(const std::string& message)> showNotice;
    };

    // Why start-up stopped before the database opened, while the window says so.
    struct StartupProblem {
        enum class Kind {
            keyMissing,          // a history without its key: Try Again after restoring it
            keyringLocked,       // Try Again asks the keyring to unlock first
            keyringUnavailable,  // Try Again
            historyUnreadable,   // Start a New History (the file is kept) or Quit
            madeByNewerVersion,  // Quit only: the file is never written to
            diskFull,            // Try Again once there is room
            fileInTheWay,        // a pipe or a device where a database file belongs: Try Again once it is gone
        };
        Kind kind;
        std::string title;
        std::string message;
        std::string detail;  // the cause in the secret service's or the engine's words
    };

    struct Components {
        std::shared_ptr<DatabaseManager> database;  // required
        std::shared_ptr<SecretStore> secretStore;   // required: the identity confirmation
        Preferences* preferences = nullptr;         // null: `Preferences::standard()`
        AppDelegate* delegate = nullptr;            // required
        AppResetManager* resetManager = nullptr;    // null: `AppResetManager::shared()`
        DiagnosticsJournal* journal = nullptr;      // null: `DiagnosticsJournal::shared()`
        MainThreadHangWatchdog* watchdog = nullptr; // null: `MainThreadHangWatchdog::shared()`
        // The database's time to close at quit; shortened to what is left of
        // `quitBudget` (counted from the quit request) after capture drained,
        // so the whole quit ends before the delegate's 5 s safety reply. A
        // clean exit is recorded only when the database closed in that time.
        std::chrono::milliseconds databaseShutdownBound{2000};
        std::chrono::milliseconds quitBudget{4500};
        // How long the chain waits for capture to run before the steps after
        // it go on anyway: a start that never reports does not hold them.
        std::chrono::milliseconds captureStartWait{3000};
    };

    // Job 1's follow-up once the historical dedupe ran: when the sweep owes
    // it, the canonical rescore of the partitions it names, recorded as done
    // only when the rescore ran. A quit stops it without a failure.
    static void runHistoricalRepairFollowUp(ClassificationRepairSweep& sweep, DatabaseManager& database,
                                            ReScoreEngine& engine);
    // True when the follow-up may be recorded as done.
    static bool runStage2FollowUpRescore(ReScoreEngine& engine, const std::vector<DailyStatsPartition>& partitions);

    static constexpr const char* kHasCompletedOnboardingKey = "hasCompletedOnboarding";
    static constexpr const char* kExcludeSecureFieldsKey = "excludeSecureFields";

    TarnwickApp(Components components, Hooks hooks);
    ~TarnwickApp();  // stops and joins the chain's thread
    TarnwickApp(const TarnwickApp&) = delete;
    TarnwickApp& operator=(const TarnwickApp&) = delete;

    // --- the window's state

    Route route() const;
    bool hasBootstrapped() const { return hasBootstrapped_; }
    const std::optional<CWEQuarantineFlag>& cweDiagnosticsFlag() const { return cweDiagnosticsFlag_; }
    const std::optional<DatabaseReadOnlyDiagnosticsSnapshot>& cweDiagnosticsSnapshot() const {
        return cweDiagnosticsSnapshot_;
    }
    // The identity error's description, while the restore check is shown.
    const std::optional<std::string>& databaseInstallIdentityError() const { return databaseInstallIdentityError_; }
    const std::optional<std::string>& databaseInstallIdentityRecoveryError() const {
        return databaseInstallIdentityRecoveryError_;
    }
    const std::optional<StartupProblem>& startupProblem() const { return startupProblem_; }
    // Emitted on the main thread after any of the above changed.
    Signal<>& stateChanged() { return stateChanged_; }
    // Emitted on the main thread when the chain has finished (in any end state).
    Signal<>& bootstrapFinished() { return bootstrapFinished_; }

    // --- start-up

    // Runs the start-up chain once; returns at once.
    void bootstrap();
    // Starts capture from the stored settings; `started` as the hook calls it.
    void startCaptureAfterOnboarding(std::function<void()> started = {});
    // The onboarding's grant: capture starts now, from the stored settings;
    // the trust check and the language seeding follow on the main loop.
    void handleOnboardingPermissionGranted();
    // When capture may run (asked without a prompt), seeds the typing-language candidates.
    void checkAccessibilityAndSeedLanguages();
    // Binds the database to this installation and runs the chain again.
    void confirmInstallIdentityRecovery();
    // After a start-up problem: (unlocks the keyring when it was locked and)
    // runs the chain again.
    void retryStartup();
    // After an unreadable history: sets the file aside and starts anew.
    void startNewHistory();

    // The workers of the jobs that walk the history at start-up. Shut it down
    // at exit before the shared pool: jobs not yet begun then run and stop at
    // once, since quitting has stopped the database's background work.
    static TaskPool& historyJobs();
    // True while a one-time fill over the history is queued or running.
    static bool historyFillsRunning();
    // True while a fill runs and the user is not typing (the fills wait then):
    // the time to space the tabs' refreshes after database changes.
    static bool historyFillsRunningWhileIdle();
    // Emitted on a fill's worker each time the last one-time fill queued or
    // running ends: what the fills rewrote in place is final until new typing.
    static Signal<>& historyFillsEnded();
    static constexpr std::size_t kHistoryJobWorkers = 2;

    // --- shutdown

    // The shutdown handler: drains capture, closes the database, records the
    // clean exit. Returns at once; `completion` runs on a worker thread.
    void shutdown(std::function<void()> completion);

private:
    class ChainStopped {};

    void onboardingSettingChanged();
    void runChain(std::stop_token stop);
    void runPostOpenSteps(std::stop_token stop);
    // Starts capture on the main thread and waits until it runs (or cannot).
    void startCaptureAndWait(std::stop_token stop);
    void launchHistoryJobs(bool captureStarted);
    void routeOpenFailure(std::exception_ptr error, std::stop_token stop);
    void showFolderInTheWay(const std::filesystem::path& folder, std::stop_token stop);
    // Says `message` and quits once the user read it.
    void showFatalStartupError(const std::string& message, std::stop_token stop);
    std::optional<DatabaseReadOnlyDiagnosticsSnapshot> loadSnapshot();
    // Runs `work` on the main thread and waits for it; gives up when stopped.
    void onMain(std::stop_token stop, std::function<void()> work);
    void publish(std::stop_token stop, std::function<void()> change);
    void startChainThread();
    // Runs `step` on the confirmation thread, then the chain again; a failure
    // becomes the problem's detail.
    void recoverThenRestart(std::function<void()> step);
    Preferences& preferences() const;

    Components components_;
    Hooks hooks_;
    std::shared_ptr<WeeklyReportScheduler> weeklyReports_;  // its run holds it past the app's end

    // Main thread.
    bool hasBootstrapped_ = false;
    bool onboardingCompleted_ = false;  // as last seen, so only a change acts
    std::optional<CWEQuarantineFlag> cweDiagnosticsFlag_;
    std::optional<DatabaseReadOnlyDiagnosticsSnapshot> cweDiagnosticsSnapshot_;
    std::optional<std::string> databaseInstallIdentityError_;
    std::optional<std::string> databaseInstallIdentityRecoveryError_;
    std::optional<StartupProblem> startupProblem_;
    Signal<> stateChanged_;
    Signal<> bootstrapFinished_;
    ScopedConnection onboardingObservation_;

    std::jthread chain_;
    std::jthread confirmation_;
    std::jthread shutdownWorker_;
};

}  // namespace tarnwick
