// The executable `tarnwick`: the composition root. Each step makes one area of
// the program with its builder (in app/ and composition/, each saying in its
// header what it makes and needs). The order, and why:
//
// Start-up, on the main thread:
//   termination signals, hardening   first: an early SIGTERM waits for the event
//                                    loop; the heap is set before any thread
//   keyring connection               opens in the background while Qt starts
//   QApplication, main-thread executor
//   data folder claim                one copy per folder; a second one ends here
//   preferences, then settings       the settings store registers the defaults
//                                    and writes the typing languages the
//                                    re-score engine starts from
//   database services                the manager configured, not yet open; the
//                                    re-score engine, into the slot the
//                                    settings start re-scores through
//   learner, window host, hooks,     made, not shown: the chain's steps reach
//   TarnwickApp, window content      them; the window is built on first use,
//                                    once capture runs (sooner if start-up has
//                                    something to say)
//   bootstrap()                      the start-up chain: the database opens on
//                                    its thread, while here
//   capture                          is built, into its slot; until then the
//                                    slot answers as a desktop without capture
//   overview store, tray             over capture; then the window's show
//                                    triggers, and the event loop
//
// Shutdown: a quit (the window's, the tray's, a signal's) runs the
// application's shutdown while the loop still runs: the chain stops, the
// history jobs give the writer up before capture drains its words, the
// overview store and the tray's provider stop; then, off the main thread, the
// insight cards, capture's drain, the stage classification and the re-score's
// detached work end before the database closes. After the loop, each part goes
// before what it uses:
//   tray, window's controller,       the tray first, so its going no longer
//   overview store                   reaches the window
//   capture's permission help, sounds
//   watchdog, word-list warm-up, history jobs, then the shared pool
//   re-score engine                  once the pool's jobs that call it ended
//   backups' drain                   a run the last open queued ends before the
//                                    database manager goes
//   preferences written, settings uninstalled; then main's locals unwind.

#include <cstdlib>
#include <memory>

#include <QApplication>

#include "app/AppDelegate.hpp"
#include "app/AppResetManager.hpp"
#include "app/DrillTextsAfterSummaries.hpp"
#include "app/LearnerServices.hpp"
#include "app/OverviewServices.hpp"
#include "app/SingleInstanceLock.hpp"
#include "app/StartupJobHooks.hpp"
#include "app/StartupPreferences.hpp"
#include "app/TarnwickApp.hpp"
#include "composition/CaptureBuilder.hpp"
#include "composition/CaptureSlot.hpp"
#include "composition/DataFolderClaim.hpp"
#include "composition/DatabaseServices.hpp"
#include "composition/MainWindowHost.hpp"
#include "composition/ProcessStart.hpp"
#include "composition/ReScoreSlot.hpp"
#include "composition/SettingsServices.hpp"
#include "composition/SoundsBuilder.hpp"
#include "composition/TerminationSignals.hpp"
#include "composition/TrayServices.hpp"
#include "composition/UpdateServices.hpp"
#include "composition/WindowAndCaptureHooks.hpp"
#include "composition/WindowContent.hpp"
#include "composition/WindowShowTriggers.hpp"
#include "diagnostics/CrashReporter.hpp"
#include "diagnostics/MainThreadHangWatchdog.hpp"
#include "platform/linux/LibsecretSecretStore.hpp"
#include "settings/DatabaseBackupManager.hpp"
#include "shared/BuildInfo.hpp"
#include "shared/FaultInjection.hpp"
#include "shared/Preferences.hpp"
#include "shared/TaskPool.hpp"
#include "ui/app/DesktopCaptureServices.hpp"
#include "ui/app/QuitShortcutOverDialogs.hpp"
#include "ui/shared/QtMainThreadExecutor.hpp"

// The key update manifests must be signed with. A build for the end-to-end
// tests compiles in the test feed's key instead; nothing changes it at run time.
#ifndef TARNWICK_UPDATE_PUBLIC_KEY_OVERRIDE
#define TARNWICK_UPDATE_PUBLIC_KEY_OVERRIDE tarnwick::build::kUpdatePublicKey
#endif

int main(int argc, char** argv) {
    using namespace tarnwick;
    catchTerminationSignals();
    hardenProcess();
#ifdef TARNWICK_FAULT_CONTROL_HOOK
    // Only the build for the fault tests has this: its file layers fail as
    // the control file named in the environment says, while the program runs.
    std::unique_ptr<FaultInjection::ControlFileFollower> faults;
    if (const char* control = std::getenv("TARNWICK_FAULT_CONTROL"))
        faults = FaultInjection::followControlFile(control);
#endif
    auto secretStore = connectKeyringAhead();
    joinAccessibilityBusOnWayland();
    QApplication app(argc, argv);
    TerminationSignals terminationSignals(app);
    nameApplication();
    QtMainThreadExecutor mainThread;
    installMainThread(mainThread);

    const auto claim = claimDataFolder(terminationSignals);
    if (!claim.lock) return claim.exitStatus;
    CrashReporter::install();

    auto& preferences = loadStartupPreferences();
    ReScoreSlot reScore;  // filled with the database; the settings start it
    SettingsServices settings(preferences, reScore);
    logInsightRolloutFlags(preferences);
    configureSounds(preferences);
    AppResetManager::Environment fullReset;  // "Delete Everything" removes the keys from the keyring too
    fullReset.secretStore = secretStore;
    AppResetManager::configureShared(std::move(fullReset));

    CaptureSlot capture;  // filled once the database's opening has started
    DatabaseServices data(secretStore, preferences, capture, reScore);
    LearnerServices learner(data.database(), preferences, mainThread);

    // The window, the overview store and the tray are made later; the
    // start-up chain's steps reach them from here on.
    AppDelegate delegate;
    MainWindowHost window(preferences);
    TaskHandle<void> prewarm;  // the word lists' warm-up, started once capture runs
    OverviewServices overview;
    TrayServices tray;
    const auto drillTexts = std::make_shared<DrillTextsAfterSummaries>();
    auto hooks = startupJobHooks(StartupJobParts{.database = data.database(),
                                                 .backups = data.backups(),
                                                 .reScoreEngine = &data.reScoreEngine(),
                                                 .learner = &learner,
                                                 .overview = &overview,
                                                 .drillTexts = drillTexts,
                                                 .mainThread = &mainThread});
    addCaptureHooks(hooks, capture, window, prewarm);
    addWindowHooks(hooks, window, tray);
    TarnwickApp tarnwickApp(
        {.database = data.database(), .secretStore = secretStore, .preferences = &preferences, .delegate = &delegate},
        std::move(hooks));

    UpdateServices updates(preferences, TARNWICK_UPDATE_PUBLIC_KEY_OVERRIDE);
    const auto appNames = WindowContent::makeAppDisplayNames();
    WindowContent content({.app = &tarnwickApp,
                           .settings = &settings.store(),
                           .database = data.database(),
                           .backups = data.backups(),
                           .secretStore = secretStore,
                           .preferences = &preferences,
                           .capture = &capture,
                           .mastery = &learner.masterySchedule,
                           .drillTexts = drillTexts,
                           .overview = &overview,
                           .window = &window,
                           .appNames = appNames});
    window.setParts(
        {.app = &tarnwickApp, .delegate = &delegate, .updateCommands = &updates.commands(), .content = &content});
    terminationSignals.quitThrough([&window] { window.requestQuit(); });
    QuitShortcutOverDialogs quitOverDialogs(app, [&window] { window.requestQuit(); });

    // The database opens on the chain's thread while capture is made here.
    tarnwickApp.bootstrap();
    auto& desktopCapture = buildCapture(capture, data.database(), preferences, learner.insightCards, settings.store());
    overview.build(
        data.database(), preferences, [&desktopCapture] { return desktopCapture.currentInputSourceId(); },
        [appNames](const std::string& bundleId) { return appNames->appDisplayName(bundleId); });
    tray.build({.database = data.database(),
                .capture = &desktopCapture,
                .updaterController = &updates.controller(),
                .window = &window,
                .preferences = &preferences});
    WindowShowTriggers showTriggers(app, tarnwickApp, window, claim.dataFolder, preferences);

    const int status = app.exec();
    tray.close();
    window.releaseController();
    overview.close();
    releaseCapturePermissionHelp();
    releaseSounds();
    MainThreadHangWatchdog::shared().stop();
    prewarm.cancel();
    TarnwickApp::historyJobs().shutdown();
    TaskPool::shared().shutdown();
    // The start-up jobs that call it have ended with the pool; its own jobs
    // stopped at the quit and its queue ends here.
    reScore.release();
    data.backups()->drain();  // a run queued by the last open ends before the manager goes
    preferences.synchronize();
    SettingsStore::installShared(nullptr);
    return status;
}
