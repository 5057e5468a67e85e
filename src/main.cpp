#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QSocketNotifier>
#include <QTimer>

#include "app/AppDelegate.hpp"
#include "app/AppResetManager.hpp"
#include "app/ApplicationDatabase.hpp"
#include "app/ApplicationQueries.hpp"
#include "app/DrillCreditRecorder.hpp"
#include "app/DrillResultSaver.hpp"
#include "app/DrillSpeedReads.hpp"
#include "app/DrillTextsAfterSummaries.hpp"
#include "app/InsightCardServices.hpp"
#include "app/ResultsScreenReads.hpp"
#include "app/SettingsDefaults.hpp"
#include "app/SingleInstanceLock.hpp"
#include "app/TargetMastery.hpp"
#include "app/TarnwickApp.hpp"
#include "capture/InputSourceManager.hpp"
#include "capture/PreferencesTypingLanguages.hpp"
#include "capture/SpellCheckEngine.hpp"
#include "classification/ClassificationRepairSweep.hpp"
#include "classification/DataQualityMonitor.hpp"
#include "classification/ErrorClassifierBackfill.hpp"
#include "coaching/pipeline/AnalysisOrchestrator.hpp"
#include "curriculum/CurriculumSessionCoordinator.hpp"
#include "curriculum/SpacedRepetitionScheduler.hpp"
#include "curriculum/TransferTest.hpp"
#include "diagnostics/AppLog.hpp"
#include "diagnostics/CrashReporter.hpp"
#include "diagnostics/MainThreadHangWatchdog.hpp"
#include "diagnostics/OverviewStartupRollout.hpp"
#include "diagnostics/PerformanceFeatureFlagsSnapshot.hpp"
#include "diagnostics/PerformanceTelemetry.hpp"
#include "drills/DrillTextStore.hpp"
#include "language/WordFrequencyIndex.hpp"
#include "language/WordList.hpp"
#include "learner/MasteryEngine.hpp"
#include "learner/MasteryRecomputeScheduler.hpp"
#include "learner/UserTypingModel.hpp"
#include "menu_bar/MenuBarWPMProvider.hpp"
#include "models/DatabaseManager.hpp"
#include "overview/OverviewStore.hpp"
#include "platform/linux/DesktopEntryApplications.hpp"
#include "platform/linux/HunspellSpellChecker.hpp"
#include "platform/linux/LibsecretSecretStore.hpp"
#include "platform/linux/SdlAudioOutput.hpp"
#include "platform/linux/XdgAutostartLoginItem.hpp"
#include "rescoring/ReScoreEngine.hpp"
#include "results/PreDrillSnapshotCapture.hpp"
#include "settings/DatabaseBackupManager.hpp"
#include "settings/SettingsStore.hpp"
#include "shared/AppPaths.hpp"
#include "shared/BuildInfo.hpp"
#include "shared/HeapTrim.hpp"
#include "shared/Preferences.hpp"
#include "shared/RefreshTurns.hpp"
#include "shared/Signal.hpp"
#include "shared/TaskPool.hpp"
#include "sounds/KeypressSoundEngine.hpp"
#include "sounds/SoundPackManager.hpp"
#include "stages/CurrentStageStore.hpp"
#include "stages/Stage.hpp"
#include "stages/StageClassificationPipeline.hpp"
#include "stages/StageMigrationJob.hpp"
#include "ui/app/AppController.hpp"
#include "ui/app/ContentView.hpp"
#include "ui/app/DesktopCaptureServices.hpp"
#include "ui/app/IdleWarmUp.hpp"
#include "ui/app/InstanceActivation.hpp"
#include "ui/app/MainWindow.hpp"
#include "ui/app/SystemLinks.hpp"
#include "ui/menu_bar/MenuBarPresence.hpp"
#include "ui/menu_bar/SystemAppearance.hpp"
#include "ui/menu_bar/TaskbarPresence.hpp"
#include "ui/overview/OverviewTab.hpp"
#include "ui/settings/SettingsTab.hpp"
#include "ui/shared/AppIcons.hpp"
#include "ui/shared/DesignTokens.hpp"
#include "ui/shared/DialogLook.hpp"
#include "ui/shared/FloatingPanel.hpp"
#include "ui/shared/FloatingPanels.hpp"
#include "ui/shared/HelpTooltips.hpp"
#include "ui/shared/Motion.hpp"
#include "ui/shared/QtKeyReleaseMonitor.hpp"
#include "ui/shared/QtMainThreadExecutor.hpp"
#include "ui/shared/ShortcutHints.hpp"
#include "ui/shared/TarnwickLogo.hpp"
#include "ui/update/QtManifestFetcher.hpp"
#include "ui/update/UpdateCommands.hpp"
#include "update/FeedUpdater.hpp"
#include "update/UpdaterController.hpp"
#include "view_components/AppDisplayNames.hpp"
#include "view_components/StatusChipCenter.hpp"
#include "words/WordReplayLifecycleService.hpp"

// The key update manifests must be signed with. A build for the end-to-end
// tests compiles in the test feed's key instead; nothing changes it at run time.
#ifndef TARNWICK_UPDATE_PUBLIC_KEY_OVERRIDE
#define TARNWICK_UPDATE_PUBLIC_KEY_OVERRIDE tarnwick::build::kUpdatePublicKey
#endif

namespace {

// The window shows by then even when capture is not running yet (a long
// database check after an unclean exit, a slow keyring).
constexpr int kWindowAtTheLatest = 1000;  // ms
// When the user pressed Grant on the onboarding's permission screen (seconds since 1970).
constexpr const char* kAccessibilityConsentKey = "accessibilityConsentGrantedAt";

int signalPipe[2] = {-1, -1};

void onTerminationSignal(int) {
    const char byte = 1;
    [[maybe_unused]] ssize_t ignored = ::write(signalPipe[1], &byte, 1);
}

// Installed on the first line of `main`, so a SIGTERM (logout, `kill`),
// SIGINT or SIGHUP in the first moments of start-up waits in the pipe for the
// event loop instead of killing the process.
void catchTerminationSignals() {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0) return;
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) sigaction(signal, &action, nullptr);
}

// What a caught signal does. Until the quit path exists, start-up ends where
// it is: a dialog it shows (another copy running, a folder it cannot use)
// closes, so `main` returns; once it exists, the signal quits through it, as
// the menu does.
class TerminationSignals {
public:
    // Reads the pipe in every event loop from here on, a dialog's among them.
    explicit TerminationSignals(QApplication& app) {
        if (signalPipe[0] < 0) return;
        auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
        QObject::connect(notifier, &QSocketNotifier::activated, &app, [this] {
            char byte;
            [[maybe_unused]] ssize_t ignored = ::read(signalPipe[0], &byte, 1);
            terminate();
        });
    }

    // From now on a signal quits through `requestQuit`; one that came before
    // does at once.
    void quitThrough(std::function<void()> requestQuit) {
        requestQuit_ = std::move(requestQuit);
        if (pending_) QTimer::singleShot(0, requestQuit_);
    }
    // Whether a signal came while there was no quit path yet.
    bool pending() const { return pending_; }

private:
    void terminate() {
        if (requestQuit_) return requestQuit_();
        pending_ = true;
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) dialog->done(QDialog::Rejected);
    }

    std::function<void()> requestQuit_;
    bool pending_ = false;
};

// The input source capture last saw; none before it saw one.
std::optional<std::string> currentInputSource() {
    auto id = tarnwick::UserTypingModel::currentLayoutID();
    if (id.empty()) return std::nullopt;
    return id;
}

}  // namespace

// What the window's drills run with: the capture switch and the language
// chip of this desktop's capture, the saved drills and their credits in the
// encrypted database, the drill texts prewarmed from the user's own typing.
// A planned step's outcome goes to the curriculum; the snapshot is its
// subsystem's to add, until then the flow skips it.
static tarnwick::AppController::Drills drills(const std::unique_ptr<tarnwick::DesktopCaptureServices>& capture,
                                       const std::shared_ptr<tarnwick::DatabaseManager>& database,
                                       tarnwick::Preferences& preferences,
                                       const std::shared_ptr<tarnwick::DrillTextsAfterSummaries>& gatedTexts,
                                       tarnwick::MasteryRecomputeScheduler& mastery) {
    tarnwick::AppController::Drills drills;
    auto& services = drills.services;
    services.currentInputSourceId = [&capture] { return capture ? capture->currentInputSourceId() : std::string(); };
    services.setCaptureSuppression = [&capture](bool on) {
        if (capture) capture->setTrainingSuppression(on);
    };
    services.setTrainingActive = [&capture](bool active) {
        if (capture) capture->setTrainingActive(active);
    };
    services.recordCredit = [recorder = std::make_shared<tarnwick::DrillCreditRecorder>(database)](
                                const std::string& key, const std::string& inputSourceId, tarnwick::CreditType type) {
        recorder->record(key, inputSourceId, type);
    };
    // A saved drill's word outcomes go into the learner model: transfer tests
    // are scheduled and the drilled words graduate.
    tarnwick::DrillSaveFollowUps followUps;
    followUps.recordDrillOutcome = [database](const std::vector<tarnwick::WordMasteryOutcome>& words,
                                              std::int64_t sessionId, std::int64_t timestampMs,
                                              const tarnwick::DrillQualityVerdict& verdict) {
        tarnwick::DrillOutcome outcome;
        for (const auto& word : words) {
            outcome.targets.push_back({{word.word, tarnwick::MasteryTarget::EntityType::word}, word.inDrillMastery});
        }
        outcome.drillSessionId = sessionId;
        outcome.timestampMs = timestampMs;
        outcome.qualityVerdict = verdict;
        tarnwick::UserTypingModel::shared().recordDrillOutcome(outcome, database.get());
    };
    // A drilled key, pair or triple moves one step through its review arc.
    followUps.advanceReview = [](tarnwick::Connection& writer, const tarnwick::MasteryTargetPair& target,
                                 const std::string& inputSourceId, const tarnwick::DrillQualityVerdict& verdict,
                                 std::int64_t sessionId, std::int64_t timestampMs) {
        tarnwick::SpacedRepetitionScheduler::advance(target.first, target.second, inputSourceId, verdict, sessionId,
                                                     timestampMs, writer);
    };
    // Once saved, the drilled keys' mastery is recomputed when due.
    services.saveResult = [saver = std::make_shared<tarnwick::DrillResultSaver>(database, std::move(followUps)),
                           &mastery](const tarnwick::DrillResult& result, const tarnwick::DrillDiagnosis& diagnosis,
                                     const std::string& inputSourceId, std::function<void()> done) {
        saver->save(result, diagnosis, inputSourceId, [&mastery, done = std::move(done)] {
            mastery.requestIfDue();
            if (done) done();
        });
    };
    // A planned step's outcome goes to the curriculum off the main thread;
    // the coordinator runs its own work, so the pool task may wait for it.
    services.advanceCurriculum = [database](const tarnwick::StepOutcome& step, const std::string& inputSourceId,
                                            auto done) {
        auto& mainThread = tarnwick::MainThreadExecutor::current();
        tarnwick::TaskPool::shared().submit(
            tarnwick::TaskPriority::utility, [database, step, inputSourceId, done = std::move(done), &mainThread] {
                std::exception_ptr failure;
                std::optional<tarnwick::DrillDiagnosis> next;
                try {
                    if (const auto nextStep = tarnwick::CurriculumSessionCoordinator::shared().advance(
                            *database, inputSourceId, step.stepId, step.result, step.completedAtMs)) {
                        const double mastery =
                            tarnwick::fetchMasteryEntity(tarnwick::UserTypingModel::shared(), nextStep->target.value,
                                                         nextStep->target.type, inputSourceId, step.completedAtMs,
                                                         database.get());
                        next = tarnwick::WordReplayLifecycleService::makeWordReplayDiagnosis(*nextStep, mastery);
                    }
                } catch (...) {
                    failure = std::current_exception();
                }
                mainThread.post([done, failure, next = std::move(next)] { done(failure, next); });
            });
    };
    services.analyzeDrill = [database, &capture](const tarnwick::DrillResult& result, bool recordsObservation,
                                                 std::function<void(tarnwick::AnalysisOrchestrator::Analysis)> done) {
        // The desktop's state is read here, on the main thread; the rest runs on the pool.
        tarnwick::AnalysisOrchestrator::Environment environment;
        if (const auto classification = tarnwick::CurrentStageStore::shared().classification()) {
            environment.regime = classification->regime;
        }
        environment.inputSourceId = capture ? capture->currentInputSourceId() : std::string();
        auto& mainThread = tarnwick::MainThreadExecutor::current();
        tarnwick::TaskPool::shared().submit(
            tarnwick::TaskPriority::utility,
            [database, environment, result, recordsObservation, done = std::move(done), &mainThread] {
                const tarnwick::UserTypingModel model;
                const tarnwick::StoredCoachingHistory history(model, database.get());
                auto analysis = tarnwick::AnalysisOrchestrator::analyzeSession(
                    result, tarnwick::CoachingReads{model, history, database.get()}, recordsObservation,
                    tarnwick::AnalysisOrchestrator::Dependencies::standard(environment));
                mainThread.post([done, analysis = std::move(analysis)] { done(analysis); });
            });
    };
    // The target's standing before a drill, read on the pool while the drill is typed.
    services.captureSnapshot = [database](const tarnwick::DrillDiagnosis& diagnosis, const std::string& inputSourceId,
                                          std::function<void(tarnwick::PreDrillSnapshot)> done) {
        auto& mainThread = tarnwick::MainThreadExecutor::current();
        std::optional<std::string> source;
        if (!inputSourceId.empty()) source = inputSourceId;
        tarnwick::TaskPool::shared().submit(
            tarnwick::TaskPriority::utility, [database, diagnosis, source, done = std::move(done), &mainThread] {
                const auto nowMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                                       std::chrono::system_clock::now().time_since_epoch())
                                       .count();
                auto snapshot = tarnwick::PreDrillSnapshotCapture::capture(
                    diagnosis, tarnwick::PreDrillSnapshotCapture::databaseReads(database.get(), source), nowMs);
                mainThread.post([done, snapshot = std::move(snapshot)] { done(snapshot); });
            });
    };
    // The results screen's history and verdict-copy stamps.
    auto resultsReads = std::make_shared<tarnwick::ResultsScreenReads>(database, tarnwick::MainThreadExecutor::current());
    services.loadRecentSessions = [resultsReads](const std::string& drillType, int limit, auto done) {
        resultsReads->loadRecentSessions(drillType, limit, std::move(done));
    };
    services.loadGauntletPersonalBest = [resultsReads](const std::string& targets, auto done) {
        resultsReads->loadGauntletPersonalBest(targets, std::move(done));
    };
    // The drill screens' usual-speed reads.
    auto speedReads = std::make_shared<tarnwick::DrillSpeedReads>(database, tarnwick::MainThreadExecutor::current());
    services.loadAverageWpm = [speedReads](const std::string& inputSourceId, auto done) {
        speedReads->loadAverageWpm(inputSourceId, std::move(done));
    };
    services.loadSpeedLadderBaseline = [speedReads](const std::string& inputSourceId, double fallback, auto done) {
        speedReads->loadSpeedLadderBaseline(inputSourceId, fallback, std::move(done));
    };
    services.loadNextPlannedTarget = [resultsReads](const tarnwick::DrillDiagnosis& diagnosis,
                                                    const std::string& inputSourceId, auto done) {
        resultsReads->loadNextPlannedTarget(diagnosis, inputSourceId, std::move(done));
    };
    services.loadNextDrillCandidates = [resultsReads](const std::string& inputSourceId, auto done) {
        resultsReads->loadNextDrillCandidates(inputSourceId, std::move(done));
    };
    services.loadWeeklyDelta = [resultsReads](const tarnwick::DrillDiagnosis& diagnosis,
                                              const std::string& inputSourceId, auto done) {
        resultsReads->loadWeeklyDelta(diagnosis, inputSourceId, std::move(done));
    };
    services.loadTargetProgress = [resultsReads](const std::vector<std::string>& keys,
                                                 const std::vector<std::string>& words, auto done) {
        resultsReads->loadTargetProgress(keys, words, std::move(done));
    };
    services.loadCopyStamps = [resultsReads](auto done) { resultsReads->loadCopyStamps(std::move(done)); };
    services.storeCopyStamp = [resultsReads](const std::string& key, std::int64_t stampMs) {
        resultsReads->storeCopyStamp(key, stampMs);
    };
    services.dismissFloatingPanels = [] {
        if (auto* panels = tarnwick::FloatingPanels::existingPanels()) panels->dismiss();
    };
    drills.allowDrillCorrections = [&preferences] { return preferences.boolean("allowDrillCorrections"); };
    tarnwick::DrillTextStore::Dependencies textDependencies;
    textDependencies.database = database.get();
    gatedTexts->attach(std::make_shared<tarnwick::DrillTextStore>(std::move(textDependencies)));
    services.texts = gatedTexts.get();
    drills.textSource = gatedTexts;
    return drills;
}

int main(int argc, char** argv) {
    catchTerminationSignals();
    // Before any thread allocates.
    tarnwick::configureHeap();
    // Everything the program writes (database, journal, preferences) is the
    // user's alone, whatever umask the session gives.
    ::umask(0077);
    // Before anything is read: a core file would hold typed text and the key.
    tarnwick::CrashReporter::disableCoreDumps();
    // The keyring holds the database's key: its connection opens while Qt starts.
    auto secretStore = std::make_shared<tarnwick::LibsecretSecretStore>();
    secretStore->connectAhead();
    QApplication app(argc, argv);
    TerminationSignals terminationSignals(app);
    QApplication::setApplicationName(QString::fromUtf8(tarnwick::build::kApplicationName));
    QApplication::setApplicationVersion(QString::fromUtf8(tarnwick::build::kApplicationVersion));
    QApplication::setDesktopFileName(QStringLiteral("tarnwick"));
    tarnwick::tokens::installApplicationFont();

    tarnwick::QtMainThreadExecutor mainThread;
    tarnwick::MainThreadExecutor::install(&mainThread);
    QApplication::setQuitOnLastWindowClosed(false);
    // Every help text shows in the program's own tooltip, never the platform's.
    tarnwick::HelpTooltips::install();

    std::unique_ptr<tarnwick::SingleInstanceLock> instanceLock;
    std::filesystem::path dataFolder;
    try {
        const auto paths = tarnwick::AppPaths::fromEnvironment();
        paths.ensureDataDir();
        paths.ensureConfigDir();
        paths.ensureStateDir();
        // Nothing else of the data folder is opened before the lock is ours.
        auto outcome = tarnwick::SingleInstanceLock::Outcome::acquired;
        instanceLock = tarnwick::SingleInstanceLock::tryAcquire(paths.dataDir(), outcome);
        if (!instanceLock) {
            std::fputs("Tarnwick is already running.\n", stderr);
            if (!tarnwick::InstanceActivation::requestActivation(paths.dataDir()) && !terminationSignals.pending()) {
                tarnwick::showAlert(nullptr, QMessageBox::Information, QStringLiteral("Tarnwick is already running"),
                                    QStringLiteral("Tarnwick is already running."));
            }
            return 0;
        }
        paths.tightenPermissions();
        dataFolder = paths.dataDir();
    } catch (const std::exception& error) {
        if (!terminationSignals.pending()) {
            tarnwick::showAlert(nullptr, QMessageBox::Critical, QStringLiteral("Tarnwick cannot start"),
                                QString::fromStdString(error.what()));
        }
        return 1;
    }
    tarnwick::CrashReporter::install();

    auto& preferences = tarnwick::Preferences::standard();
    // Every default, the feature flags' among them, before anything reads a setting.
    tarnwick::registerSettingsDefaults(preferences);
    // Once per installation: the incremental overview on, its shadow mode off.
    if (tarnwick::applyOverviewStartupRollout(preferences)) {
        tarnwick::PerformanceTelemetry::recordEvent("overview_startup_rollout_v2_migration", {{"result", "applied"}});
    }
    // The settings the settings screens edit, and the one writer of the typing
    // languages; built before capture, which reads them.
    tarnwick::XdgAutostartLoginItem loginItem;
    tarnwick::SettingsStore::Dependencies settingsDependencies;
    settingsDependencies.preferences = &preferences;
    settingsDependencies.loginItem = &loginItem;
    // A new typing-language set re-scores the words of the last 48 hours;
    // the engine is built once the database manager is.
    std::unique_ptr<tarnwick::ReScoreEngine> reScoreEngine;
    settingsDependencies.startLanguageReScore = [&reScoreEngine](std::vector<tarnwick::LanguageCode> languages,
                                                                 std::int64_t version) {
        if (!reScoreEngine) return tarnwick::TaskHandle<void>();
        return reScoreEngine->reScore(std::move(languages), version);
    };
    tarnwick::SettingsStore settings(std::move(settingsDependencies));
    tarnwick::SettingsStore::installShared(&settings);
    // The insight rollout flags of this run.
    {
        const auto flags = tarnwick::PerformanceFeatureFlagsSnapshot::load(preferences);
        using Field = tarnwick::AppLog::Field;
        using Key = tarnwick::AppLog::FieldKey;
        tarnwick::AppLog::info(tarnwick::AppLog::EventID::tarnwickAppInsightUnlockRolloutFlagsEngineShadowMaterializedRead,
                               {Field::boolean(Key::engineEnabled, flags.insightsUnlockEngineEnabled),
                                Field::boolean(Key::shadowModeEnabled, flags.insightsUnlockShadowModeEnabled),
                                Field::boolean(Key::materializedReadEnabled, flags.insightsUnlockMaterializedReadEnabled)});
    }
    // The keypress sounds of the drills, onboarding and the settings preview.
    // Only those screens play them (never typing in other programs); the
    // sound device opens with the first sound, not here.
    {
        tarnwick::KeypressSoundEngine::Dependencies sounds;
        sounds.output = std::make_shared<tarnwick::SdlAudioOutput>();
        sounds.keyReleaseMonitor = std::make_shared<tarnwick::QtKeyReleaseMonitor>();
        sounds.preferences = &preferences;
        tarnwick::KeypressSoundEngine::configureShared(std::move(sounds));
        // The packs are scanned when the catalogue is first used.
        tarnwick::SoundPackManager::configureShared(
            {&preferences, {}, [](const tarnwick::SoundPackConfig& config, const std::filesystem::path& folder) {
                 tarnwick::KeypressSoundEngine::shared().loadSoundPack(config, folder);
             }});
    }
    tarnwick::AppResetManager::Environment resetEnvironment;
    resetEnvironment.secretStore = secretStore;
    tarnwick::AppResetManager::configureShared(std::move(resetEnvironment));

    tarnwick::installApplicationQueries();
    tarnwick::DatabaseManager::Dependencies database;
    database.secretStore = secretStore;
    // Every open of the database queues a backup run (which does nothing
    // unless backups are on); the manager is made once the database exists.
    auto backupManager = std::make_shared<std::weak_ptr<tarnwick::DatabaseBackupManager>>();
    database.runAutoBackup = [backupManager] {
        if (auto backups = backupManager->lock()) backups->scheduleAutoBackup();
    };
    database.installedApplications = std::make_shared<tarnwick::DesktopEntryApplications>();
    tarnwick::configureApplicationSchema(database, tarnwick::WordList::shared());
    tarnwick::DatabaseManager::configureShared(std::move(database));

    auto sharedDatabase = tarnwick::DatabaseManager::shared().shared_from_this();
    // Built once the database opening has started: the two go side by side.
    std::unique_ptr<tarnwick::DesktopCaptureServices> capture;
    tarnwick::PreferencesTypingLanguages reScoreLanguages(preferences);
    {
        tarnwick::ReScoreEngine::Dependencies reScore;
        reScore.database = sharedDatabase;
        reScore.preferences = &preferences;
        reScore.spellingAvailable = [&capture] { return capture && capture->spellCheckEngine(); };
        reScore.firstAcceptingLanguage = [&capture](const std::string& word,
                                                    const std::vector<tarnwick::LanguageCode>& languages) {
            auto* spelling = capture ? capture->spellCheckEngine() : nullptr;
            return spelling ? spelling->firstAcceptingLanguage(word, languages) : std::nullopt;
        };
        reScore.isKnownWord = [&capture](const std::string& lowercased) {
            auto* spelling = capture ? capture->spellCheckEngine() : nullptr;
            return tarnwick::WordList::shared().isDictionaryWord(lowercased) ||
                   (spelling && spelling->isLearnedWord(lowercased));
        };
        reScore.currentTypingLanguages = [&reScoreLanguages] { return reScoreLanguages.typingLanguages().languages; };
        reScoreEngine = std::make_unique<tarnwick::ReScoreEngine>(std::move(reScore));
        tarnwick::ReScoreEngine::installShared(reScoreEngine.get());
    }
    // Export, import and the backup passphrase are the Settings tab's; the
    // automatic backups run from the first open on.
    const auto backups = tarnwick::DatabaseBackupManager::create({sharedDatabase, secretStore, &preferences, {}, {}});
    *backupManager = backups;
    tarnwick::ClassificationRepairSweep::Dependencies sweep;
    sweep.dbManager = sharedDatabase;
    tarnwick::ClassificationRepairSweep::configureShared(std::move(sweep));
    // Mastery of key pairs, keys and words; the scheduled transfer tests
    // resolve inside each run's write and the data-quality rules follow it.
    const auto masteryEngine = std::make_shared<const tarnwick::MasteryEngine>(
        [](tarnwick::DatabaseManager& database) { tarnwick::DataQualityMonitor::evaluateAll(database); },
        [identity = static_cast<const void*>(sharedDatabase.get())](tarnwick::Connection& db, std::int64_t nowMs) {
            tarnwick::TransferTest::resolveScheduled(nowMs, db, currentInputSource(), identity);
        });
    // Runs it at launch, when the Keyboard and Training tabs load, after each
    // drill and once a minute while the user types; the tabs follow each run.
    tarnwick::MasteryRecomputeScheduler masterySchedule({sharedDatabase, masteryEngine, &mainThread});
    // A stored word resolves its own scheduled transfer test.
    tarnwick::DatabaseManager::setWordTransferTestResolver(
        [identity = static_cast<const void*>(sharedDatabase.get())](
            const tarnwick::DatabaseManager::ScheduledWordTransferTest& test, std::int64_t timestampMs,
            const std::optional<std::string>& inputSourceId, tarnwick::Connection& db) {
            tarnwick::TransferTest::resolveOne(test, timestampMs, inputSourceId, identity, db);
        });
    // Declared before the stage pipeline, which renders its transition cards through it.
    tarnwick::InsightCardServices insightCards(sharedDatabase, preferences);
    tarnwick::StageClassificationPipeline::Dependencies stage;
    stage.databaseManager = sharedDatabase;
    stage.renderTransitionCards = [&insightCards](tarnwick::DatabaseManager& database, const std::string& source,
                                                  std::int64_t nowMs) {
        insightCards.renderTransitionCards(database, source, nowMs);
    };
    auto stagePipeline = tarnwick::StageClassificationPipeline::create(std::move(stage));

    tarnwick::AppDelegate delegate;
    // The window and its controller are built once capture runs, or sooner
    // when start-up has something to say: building them (styles, fonts,
    // menus) would otherwise hold the main thread that capture's start needs.
    std::unique_ptr<tarnwick::MainWindow> window;
    std::unique_ptr<tarnwick::AppController> controller;
    std::function<tarnwick::MainWindow&()> mainWindow;  // builds both on first use
    std::function<void()> showWindow;                   // shows the window once
    bool captureStartRequested = false;
    tarnwick::TaskHandle<void> prewarm;  // the word lists' warm-up, started once capture runs
    // Today's WPM and the tray item, built once capture is; the provider
    // starts and the item appears once the database is open.
    std::unique_ptr<tarnwick::MenuBarWPMProvider> wpmProvider;
    // The overview figures and the Up Next plan, built once capture is (it
    // knows the keyboard layout); the dashboard starts the store.
    std::shared_ptr<tarnwick::OverviewStore> overviewStore;
    std::unique_ptr<tarnwick::SystemAppearance> systemAppearance;
    std::unique_ptr<tarnwick::MenuBarPresence> menuBar;
    bool statusItemShown = false;  // whether a tray shows the item now
    bool exiting = false;
    // "showInDock" off keeps the window off the taskbar, but only while the
    // tray item can bring it back.
    tarnwick::TaskbarPresence* taskbar = nullptr;  // owned by the window
    const auto syncTaskbar = [&taskbar, &statusItemShown, &preferences] {
        if (taskbar) taskbar->setSkipsTaskbar(statusItemShown && !preferences.boolean("showInDock"));
    };
    // One Ctrl flag for the whole run: views inside the window show their key
    // badges from it.
    const auto shortcutHints = tarnwick::ShortcutHintState::create();
    tarnwick::installShortcutHintMonitor(*shortcutHints);

    tarnwick::TarnwickApp::Hooks hooks;
    hooks.removeLeftoverScratchFiles = [backups] { backups->removeLeftoverScratchFiles(); };
    // The drill texts' warm-up waits for the drill word summaries (built with the window).
    const auto gatedTexts = std::make_shared<tarnwick::DrillTextsAfterSummaries>();
    hooks.drillWordSummariesFilled = [gatedTexts, &mainThread] {
        mainThread.post([gatedTexts] { gatedTexts->summariesFilled(); });
    };
    hooks.historicalRepair = [sharedDatabase, engine = reScoreEngine.get()] {
        auto& sweep = tarnwick::ClassificationRepairSweep::shared();
        sweep.runHistoricalDedupeRepair();
        if (sharedDatabase->backgroundStopToken().stop_requested()) return;
        tarnwick::TarnwickApp::runHistoricalRepairFollowUp(sweep, *sharedDatabase, *engine);
    };
    hooks.reScoreResumption = [sharedDatabase, engine = reScoreEngine.get()] {
        engine->resumeOnLaunch();
        if (!sharedDatabase->backgroundStopToken().stop_requested()) engine->backfillMissingAverageWpm(30);
    };
    hooks.drainReScoreWork = [engine = reScoreEngine.get()] { engine->awaitDetachedWork(); };
    hooks.classificationSweep = [] { tarnwick::ClassificationRepairSweep::shared().sweepUnclassified(); };
    hooks.errorClassBackfill = [sharedDatabase] { tarnwick::ErrorClassifierBackfill().run(*sharedDatabase); };
    // The run due at launch, then the periodic ones while the user types.
    hooks.masteryRecompute = [&masterySchedule] {
        masterySchedule.runIfDue();
        masterySchedule.start();
    };
    hooks.learnerModelBackfill = [sharedDatabase, masteryEngine] {
        tarnwick::UserTypingModel::shared().backfillWordMasteryIfNeeded(sharedDatabase.get(), *masteryEngine);
    };
    hooks.hydrateCurrentStage = [sharedDatabase] { tarnwick::CurrentStageStore::shared().hydrate(*sharedDatabase); };
    hooks.stageMigration = [sharedDatabase] { tarnwick::StageMigrationJob(sharedDatabase).run(); };
    hooks.transferTestStartup = [sharedDatabase] {
        tarnwick::TransferTest::runStartupJob(*sharedDatabase, currentInputSource(), tarnwick::currentTimeMs());
    };
    hooks.startStagePipeline = [stagePipeline] { stagePipeline->start(); };
    hooks.selectSoundPack = [] { tarnwick::SoundPackManager::shared().applySavedChoice(); };
    hooks.stopStageClassification = [stagePipeline] { stagePipeline->stop(); };
    hooks.evaluateInsightCards = [&insightCards] { insightCards.evaluateAtLaunch(); };
    hooks.stopInsightCards = [&insightCards, &masterySchedule] {
        insightCards.stop();
        masterySchedule.stop();
    };
    hooks.startMenuBar = [&wpmProvider, &menuBar] {
        if (wpmProvider) wpmProvider->start();
        if (menuBar) menuBar->start();
    };
    hooks.stopOverviewStore = [&overviewStore] {
        if (overviewStore) overviewStore->stop();
    };
    hooks.stopMenuBar = [&wpmProvider] {
        if (wpmProvider) wpmProvider->stop();
    };
    hooks.startCaptureFromSettings = [&capture, &showWindow, &captureStartRequested,
                                      &prewarm](std::function<void()> started) {
        captureStartRequested = true;
        capture->start([&showWindow, &prewarm, started = std::move(started)] {
            showWindow();
            // What the drills and the session figures read, once capture runs;
            // a quit stops the loading instead of waiting for it.
            prewarm = tarnwick::TaskPool::shared().submit(tarnwick::TaskPriority::utility, [](std::stop_token stop) {
                tarnwick::WordList::shared().prewarm(std::nullopt, stop);
                if (!stop.stop_requested()) tarnwick::WordFrequencyIndex::shared();
            });
            if (started) started();
        });
    };
    hooks.isCaptureTrusted = [&capture] { return capture && capture->isCaptureTrusted(); };
    hooks.seedLanguageCandidates = [&capture] {
        if (capture) capture->seedLanguageCandidates();
    };
    hooks.runSpellBackfills = [&capture] { capture->runSpellBackfills(); };
    hooks.shutdownCapture = [&capture] {
        if (capture) capture->shutdownAndWait();
    };
    hooks.showFatalAlert = [&mainWindow, &showWindow](const std::string& message, std::function<void()> then) {
        showWindow();
        QMessageBox alert(QMessageBox::Critical, QStringLiteral("Database Setup Failed"),
                          QStringLiteral("Database Setup Failed"), QMessageBox::NoButton, &mainWindow());
        alert.setInformativeText(QString::fromStdString(message));
        alert.addButton(QStringLiteral("Quit"), QMessageBox::AcceptRole);
        tarnwick::applyDialogLook(alert);
        alert.exec();
        then();
    };
    hooks.showNotice = [&mainWindow, &showWindow](const std::string& message) {
        showWindow();
        tarnwick::showAlert(&mainWindow(), QMessageBox::Information, QStringLiteral("Typing History"),
                            QString::fromStdString(message));
    };
    hooks.requestTermination = [&mainWindow, &controller] {
        mainWindow();
        controller->requestQuit();
    };
    tarnwick::TarnwickApp tarnwickApp(
        {.database = sharedDatabase,
         .secretStore = secretStore,
         .preferences = &preferences,
         .delegate = &delegate},
        std::move(hooks));

    // Update checks only notify, and only once a feed address is set.
    const auto makeUpdateTimer = [] { return std::make_unique<tarnwick::QtOneShotTimer>(); };
    const auto cachesFolder = tarnwick::UpdaterCacheHardener::userCachesDirectory();
    const std::string applicationCacheName = "tarnwick";  // $XDG_CACHE_HOME/tarnwick
    tarnwick::QtManifestFetcher updateFetcher;
    tarnwick::FeedUpdater updater(
        {.fetcher = &updateFetcher,
         .preferences = &preferences,
         .publicKey = TARNWICK_UPDATE_PUBLIC_KEY_OVERRIDE,
         .runningVersion = tarnwick::build::kApplicationVersion,
         .cacheFolder = cachesFolder ? std::optional(*cachesFolder / applicationCacheName / std::string(tarnwick::kUpdaterIdentifier))
                                     : std::nullopt,
         .makeTimer = makeUpdateTimer});
    tarnwick::UpdaterController updaterController(
        {.updater = &updater, .bundleIdentifier = applicationCacheName, .cachesDirectory = cachesFolder,
         .makeTimer = makeUpdateTimer});
    tarnwick::UpdateCommands updateCommands(updaterController,
                                            QString::fromUtf8(tarnwick::build::kApplicationVersion));

    // The icons of the applications the Overview lists, from their desktop entries.
    tarnwick::AppDisplayNames appNames(std::make_shared<tarnwick::DesktopEntryApplications>(),
                                       [](const std::string& bundleId) { return std::vector<std::string>{bundleId}; });
    tarnwick::AppIcons appIcons(appNames);

    // The Settings tab of the window, over the process's settings, database,
    // backups and capture.
    const auto settingsTabContent = [&] {
        tarnwick::ContentView::Dependencies content;
        content.masteryRecomputed = &masterySchedule.recomputed();
        content.recomputeMasteryIfDue = [&masterySchedule] { masterySchedule.runIfDue(); };
        content.storeHooks.start[tarnwick::DashboardStartupCoordinator::StartupStore::overview] = [&overviewStore] {
            if (overviewStore) overviewStore->start();
        };
        content.tabViews = [&](tarnwick::SidebarTab tab, const tarnwick::TabViewContext& context) -> QWidget* {
            if (tab == tarnwick::SidebarTab::overview) {
                return overviewStore ? tarnwick::makeOverviewTab(overviewStore, context, appIcons) : nullptr;
            }
            if (tab != tarnwick::SidebarTab::settings) return nullptr;
            tarnwick::SettingsTab::Dependencies view;
            view.store = &settings;
            view.database = sharedDatabase.get();
            view.backups = backups;
            view.secretStore = secretStore;
            view.preferences = &preferences;
            view.coordinator = [&capture] { return capture ? capture->coordinator() : nullptr; };
            view.setExcludePrivateBrowsing = [&capture](bool exclude) {
                if (capture) capture->setExcludePrivateBrowsing(exclude);
            };
            view.isCaptureTrusted = [&capture] { return capture && capture->isCaptureTrusted(); };
            view.openAccessibilitySettings = [] { tarnwick::openAccessibilitySettings(); };
            view.installedApplications = [] {
                std::vector<tarnwick::SettingsTab::ApplicationChoice> choices;
                for (auto& listed : tarnwick::DesktopEntryApplications().listApplications()) {
                    choices.push_back({std::move(listed.applicationId), std::move(listed.name)});
                }
                return choices;
            };
            view.sounds = &tarnwick::KeypressSoundEngine::shared();
            view.soundPacks = &tarnwick::SoundPackManager::shared();
            view.showAboutSheet = context.showAboutSheet;
            view.requestFullResetAndQuit = [&controller] {
                tarnwick::AppResetManager::shared().requestFullReset();
                if (controller) controller->requestQuit();
            };
            view.generateDiagnosticReport = [&capture](std::function<void(std::string)> onReport) {
                if (capture) capture->generateDiagnosticReport(std::move(onReport));
            };
            view.availableSpellingLanguages = [] { return tarnwick::HunspellSpellChecker().availableLanguages(); };
            view.reloadLearnedWords = [&capture] {
                if (auto* spelling = capture ? capture->spellCheckEngine() : nullptr) spelling->reloadLearnedWords();
            };
            return new tarnwick::SettingsTab(std::move(view));
        };
        return content;
    };
    // The first start's onboarding: key sounds, the one request that switches
    // the desktop's accessibility bus on (with the consent stored), and the
    // grant that starts capture.
    const auto onboardingContent = [&] {
        tarnwick::AppController::Onboarding onboarding;
        onboarding.services.playKeyDown = [](const std::string& key) {
            if (tarnwick::KeypressSoundEngine::hasShared()) tarnwick::KeypressSoundEngine::shared().playKeyDown(key);
        };
        auto& permission = onboarding.services.permission;
        permission.isTrusted = [&capture] { return capture && capture->isCaptureTrusted(); };
        permission.requestAccess = [&capture, &preferences] {
            preferences.set(kAccessibilityConsentKey, tarnwick::currentTimeMs() / 1000.0);
            if (capture) capture->requestCapturePermission();
        };
        permission.blockedReason = [&capture] {
            return capture ? capture->capturePermissionBlocker() : std::string();
        };
        permission.openAccessibilitySettings = [] { tarnwick::openAccessibilitySettings(); };
        onboarding.complete = [&preferences] {
            preferences.set(tarnwick::TarnwickApp::kHasCompletedOnboardingKey, true);
        };
        onboarding.permissionGranted = [&tarnwickApp] { tarnwickApp.handleOnboardingPermissionGranted(); };
        return onboarding;
    };
    mainWindow = [&]() -> tarnwick::MainWindow& {
        if (!window) {
            // The logo is drawn here, not at launch: capture's start comes first.
            QApplication::setWindowIcon(tarnwick::tarnwickAppIcon());
            window = std::make_unique<tarnwick::MainWindow>();
            window->showStatusChips(tarnwick::StatusChipCenter::shared());
            tarnwick::provideShortcutHintState(window.get(), *shortcutHints);
            controller = std::make_unique<tarnwick::AppController>(tarnwickApp, delegate, *window,
                                                                   drills(capture, sharedDatabase, preferences, gatedTexts,
                                                                          masterySchedule));
            updateCommands.bindCheckForUpdatesAction(window->checkForUpdatesAction());
            controller->setHasStatusItem(statusItemShown);
            controller->setContentViewDependencies(settingsTabContent());
            controller->setOnboarding(onboardingContent());
            taskbar = new tarnwick::TaskbarPresence(*window);
            syncTaskbar();
        }
        return *window;
    };
    showWindow = [&mainWindow, shown = false]() mutable {
        if (shown) return;
        shown = true;
        // The desktop's reduced-motion setting is read once, loading its settings
        // backend; read here, not in the first frame that animates.
        tarnwick::motionReduced();
        tarnwick::MainWindow& window = mainWindow();
        // Its first frame counts the Overview up: what Qt does once per
        // process (fonts, glyphs, layout, card pieces) is done before it.
        tarnwick::paintAhead(&window);
        window.show();
    };
    // A quit before the window exists builds it (hidden) for its controller.
    terminationSignals.quitThrough([&mainWindow, &controller] {
        mainWindow();
        controller->requestQuit();
    });

    // The database opens on the chain's thread while capture is built here.
    tarnwickApp.bootstrap();
    capture = std::make_unique<tarnwick::DesktopCaptureServices>(
        sharedDatabase, preferences, [&insightCards] { insightCards.insightDeltaThresholdReached(); },
        [&settings](std::vector<tarnwick::LanguageCode> languages) { settings.setTypingLanguages(std::move(languages)); });
    tarnwick::setCapturePermissionHelp({[&capture] { return capture->capturePermissionProblem(); },
                                        [&capture] { capture->requestCapturePermission(); }});

    {
        tarnwick::OverviewStore::Dependencies overview;
        overview.db = sharedDatabase;
        overview.featureFlagsProvider = [&preferences] {
            return tarnwick::PerformanceFeatureFlagsSnapshot::load(preferences);
        };
        overview.currentLayoutID = [&capture] { return capture->currentInputSourceId(); };
        overview.currentStage = [] {
            const auto classification = tarnwick::CurrentStageStore::shared().classification();
            return classification && classification->stage
                       ? std::optional<std::string>(std::to_string(tarnwick::rawValue(*classification->stage)))
                       : std::nullopt;
        };
        // The Up Next card mirrors the open curriculum session's remaining steps.
        overview.peek = [](tarnwick::DatabaseManager& db, const std::string& inputSourceId,
                           const std::optional<std::string>& stage) {
            std::optional<tarnwick::Stage> known;
            if (stage) {
                int raw = 0;
                const auto* end = stage->data() + stage->size();
                if (std::from_chars(stage->data(), end, raw).ptr == end) known = tarnwick::stageFromRawValue(raw);
            }
            return tarnwick::CurriculumSessionCoordinator::shared().peek(db, inputSourceId, known);
        };
        // The learner's recent mastery of a step's target, in percent.
        overview.mastery = [sharedDatabase](const std::string& value, tarnwick::MasteryTarget::EntityType type,
                                            const std::string& inputSourceId) {
            const auto nowMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::system_clock::now().time_since_epoch())
                                   .count();
            return tarnwick::fetchMasteryEntity(tarnwick::UserTypingModel::shared(), value, type, inputSourceId, nowMs,
                                                sharedDatabase.get());
        };
        overview.refreshTurns = &tarnwick::RefreshTurns::shared();
        overviewStore = tarnwick::OverviewStore::create(std::move(overview));
    }
    // Up Next lists the open session of the layout in use: a switch of the
    // layout reads the new one's at once (a plan dismissed today stays hidden).
    tarnwick::ScopedConnection upNextLayoutWatch;
    if (const auto inputSources = tarnwick::InputSourceManager::shared()) {
        upNextLayoutWatch = inputSources->currentLayoutIDChanged.connect([&overviewStore] {
            if (overviewStore && overviewStore->hasStarted() && !overviewStore->isStopped() &&
                overviewStore->planItems()) {
                overviewStore->refreshUpNextPlan();
            }
        });
    }
    {
        tarnwick::MenuBarWPMProvider::Dependencies speed;
        speed.db = sharedDatabase;
        speed.layoutIDProvider = [&capture] { return capture->currentInputSourceId(); };
        speed.makeTimer = [] { return std::make_unique<tarnwick::QtOneShotTimer>(); };
        wpmProvider = std::make_unique<tarnwick::MenuBarWPMProvider>(std::move(speed));
    }
    systemAppearance = std::make_unique<tarnwick::SystemAppearance>();
    {
        tarnwick::MenuBarController::Dependencies tray;
        auto& popup = tray.view;
        popup.wpmProvider = wpmProvider.get();
        if (auto* coordinator = capture->coordinator()) tarnwick::MenuBarView::bindCoordinator(popup, *coordinator);
        popup.updaterController = &updaterController;
        popup.typingLanguages = capture->typingLanguages();
        popup.inputSources = tarnwick::InputSourceManager::shared().get();
        popup.figures.db = sharedDatabase;
        popup.openMainWindow = [&mainWindow, &showWindow, &controller] {
            showWindow();
            mainWindow();
            controller->showMainWindow();
        };
        popup.quitApplication = [&mainWindow, &controller] {
            mainWindow();
            controller->requestQuit();
        };
        popup.grantAccess = [&capture] { capture->grantCapturePermission(); };
        popup.retryCapture = [&capture] { capture->retryCapture(); };
        tray.systemAppearance = systemAppearance.get();
        tray.statusItemChanged = [&statusItemShown, &controller, &exiting, &syncTaskbar](bool shown) {
            if (exiting) return;
            statusItemShown = shown;
            syncTaskbar();
            if (controller) controller->setHasStatusItem(shown);
        };
        menuBar = std::make_unique<tarnwick::MenuBarPresence>(std::move(tray), preferences);
    }

    auto dockWatch = preferences.observe("showInDock", [&syncTaskbar] {
        tarnwick::MainThreadExecutor::current().post([&syncTaskbar] { syncTaskbar(); });
    });

    // Start-up problems and the onboarding show the window at once; so does
    // a start that takes long.
    auto stateWatch = tarnwickApp.stateChanged().connect([&showWindow] { showWindow(); });
    auto finishWatch = tarnwickApp.bootstrapFinished().connect([&showWindow, &captureStartRequested] {
        if (!captureStartRequested) showWindow();
    });
    QTimer::singleShot(kWindowAtTheLatest, &app, [&showWindow] { showWindow(); });

    tarnwick::InstanceActivation activation(dataFolder, [&mainWindow, &showWindow] {
        showWindow();
        tarnwick::MainWindow& shown = mainWindow();
        shown.showNormal();
        shown.raise();
        shown.activateWindow();
    });

    if (auto problem = preferences.loadError()) {
        QTimer::singleShot(0, &app, [&mainWindow, &showWindow, text = QString::fromStdString(*problem)] {
            showWindow();
            tarnwick::showAlert(&mainWindow(), QMessageBox::Warning, QStringLiteral("Settings reset"), text);
        });
    }

    const int status = app.exec();
    exiting = true;
    dockWatch = {};
    menuBar.reset();
    systemAppearance.reset();
    wpmProvider.reset();
    controller.reset();
    upNextLayoutWatch = {};
    overviewStore.reset();
    tarnwick::setCapturePermissionHelp({});
    tarnwick::SoundPackManager::releaseShared();
    tarnwick::KeypressSoundEngine::releaseShared();  // closes the sound device
    tarnwick::MainThreadHangWatchdog::shared().stop();
    prewarm.cancel();
    tarnwick::TarnwickApp::historyJobs().shutdown();
    tarnwick::TaskPool::shared().shutdown();
    // The start-up jobs that call it have ended with the pool; its own jobs
    // stopped at the quit and its queue ends here.
    tarnwick::ReScoreEngine::installShared(nullptr);
    reScoreEngine.reset();
    backups->drain();  // a run queued by the last open ends before the manager goes
    preferences.synchronize();
    tarnwick::SettingsStore::installShared(nullptr);
    return status;
}
