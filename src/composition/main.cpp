// The executable `tarnwick`: the composition root. Each step makes one area of
// the program with its builder (in app/ and composition/, each saying what it
// makes and needs), in the order start-up needs them: the process, the
// settings, the database, the learner model, the window's pieces, the
// application, then, once the database's opening has started, capture, the
// overview store and the tray. After the event loop the services go in the
// order the shutdown needs.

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
#include "composition/DatabaseServices.hpp"
#include "composition/DataFolderClaim.hpp"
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
#include "shared/Preferences.hpp"
#include "shared/TaskPool.hpp"
#include "ui/app/DesktopCaptureServices.hpp"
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
                           .window = &window});
    window.setParts(
        {.app = &tarnwickApp, .delegate = &delegate, .updateCommands = &updates.commands(), .content = &content});
    terminationSignals.quitThrough([&window] { window.requestQuit(); });

    // The database opens on the chain's thread while capture is made here.
    tarnwickApp.bootstrap();
    auto& desktopCapture = buildCapture(capture, data.database(), preferences, learner.insightCards, settings.store());
    overview.build(data.database(), preferences, [&desktopCapture] { return desktopCapture.currentInputSourceId(); });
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
