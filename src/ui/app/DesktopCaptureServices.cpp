#include "ui/app/DesktopCaptureServices.hpp"

#include <atomic>
#include <future>
#include <mutex>
#include <set>

#include <QEvent>
#include <QGuiApplication>

#include "app/CaptureServices.hpp"
#include "app/DiagnosticBundle.hpp"
#include "capture/CapturePersistenceQueue.hpp"
#include "capture/CaptureProcessor.hpp"
#include "capture/DatabaseLearnedWordStore.hpp"
#include "capture/DatabaseSpellBackfillStore.hpp"
#include "capture/InputSourceManager.hpp"
#include "capture/KeystrokeStatistics.hpp"
#include "capture/LanguageDetectionEngine.hpp"
#include "capture/LanguageDetectionObservers.hpp"
#include "capture/LanguageSuggestionChip.hpp"
#include "capture/LayoutResolver.hpp"
#include "capture/PreferencesTypingLanguages.hpp"
#include "capture/SpellCheckEngine.hpp"
#include "capture/WordPersistence.hpp"
#include "diagnosis/DiagnosisEngine.hpp"
#include "diagnostics/CaughtError.hpp"
#include "diagnostics/PerformanceFeatureFlagsSnapshot.hpp"
#include "language/WordList.hpp"
#include "learner/UserTypingModel.hpp"
#include "models/DatabaseManager.hpp"
#include "models/LayoutResolutionLog.hpp"
#include "models/queries/ExclusionQueries.hpp"
#include "models/queries/TrigramStampRepair.hpp"
#include "models/records/SettingsRecords.hpp"
#include "platform/linux/AtspiAccessibilityMonitor.hpp"
#include "platform/linux/AtspiActiveWindowMonitor.hpp"
#include "platform/linux/AtspiKeyEventSource.hpp"
#include "platform/linux/BrowserProfilePrivacy.hpp"
#include "platform/linux/DesktopCapturePermission.hpp"
#include "platform/linux/DesktopLayoutInputSourceMonitor.hpp"
#include "platform/linux/DesktopSecureInputMonitor.hpp"
#include "platform/linux/DesktopSessionMonitor.hpp"
#include "platform/linux/HunspellSpellChecker.hpp"
#include "platform/linux/WaylandSession.hpp"
#include "platform/linux/X11ActiveWindowMonitor.hpp"
#include "platform/linux/X11ClientPing.hpp"
#include "platform/linux/X11InputSourceMonitor.hpp"
#include "platform/linux/X11KeyEventSource.hpp"
#include "shared/MainThreadExecutor.hpp"
#include "shared/NotificationCenter.hpp"
#include "shared/Preferences.hpp"
#include "shared/TaskPool.hpp"
#include "ui/app/SystemLinks.hpp"
#include "view_components/StatusChipCenter.hpp"

namespace tarnwick {

namespace {

// Whether a one-time step's marker row reads "1", from a reader.
bool isSettingOn(DatabaseManager& database, const char* key) {
    return database.requireReader()->read([key](Connection& reader) { return Setting::fetchValue(reader, key); }) ==
           "1";
}

constexpr const char* kAccessGrantedChipId = "accessGranted";

// Access that came on while the program runs (its own request or the
// desktop's settings) is told what onboarding tells of it: the programs that
// need a restart to be recorded. The note may take the bus's answers: never
// on the GUI thread.
void announceAccessGranted() {
    TaskPool::shared().submit(TaskPriority::utility, [] {
        std::string note = restartAfterGrantNote();
        if (note.empty()) return;
        MainThreadExecutor::current().post([note = std::move(note)] {
            StatusChip chip;
            chip.id = kAccessGrantedChipId;
            chip.text = note;
            chip.tone = TWStatusTone::info;
            chip.icon = "info.circle.fill";
            chip.onDismiss = [] { StatusChipCenter::shared().dismiss(kAccessGrantedChipId); };
            chip.lane = StatusChip::Lane::independent;
            chip.weight = StatusChip::Weight::suggestion;
            chip.priority = 30;
            StatusChipCenter::shared().post(std::move(chip));
        });
    });
}

// Locale changes reach the application object as events.
class LocaleChangeFilter final : public QObject {
public:
    explicit LocaleChangeFilter(std::function<void()> onChange) : onChange_(std::move(onChange)) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == QCoreApplication::instance() && event->type() == QEvent::LocaleChange) onChange_();
        return false;
    }

private:
    std::function<void()> onChange_;
};

}  // namespace

struct DesktopCaptureServices::Parts {
    Parts(std::shared_ptr<DatabaseManager> db, Preferences& preferences,
          std::function<void(std::vector<LanguageCode>)> assignTypingLanguages)
        : database(std::move(db)),
          preferences(&preferences),
          accessibility(accessibilityBarrier(), AtspiAccessibilityMonitor::registryName, wayland),
          windows(makeWindows()),
          layouts(wayland ? std::unique_ptr<InputSourceMonitor>(std::make_unique<DesktopLayoutInputSourceMonitor>())
                          : std::make_unique<X11InputSourceMonitor>()),
          secure(session, *windows, accessibility),
          permission(accessibility, wayland),
          keys(makeKeys()),
          languages(preferences),
          learned(database),
          spelling(checker, WordList::shared(), languages, learned),
          languageChip(makeLanguageChip(preferences, std::move(assignTypingLanguages))),
          detection(checker, languages, preferences, languageChip->engineHooks()),
          persistence(database, WordPersistence::Services::standard(spelling, WordList::shared(), detection, languages)) {
    }

    // On X11 a live confirmation of the focus first makes sure the focused
    // program has read the keys sent to it; on Wayland the keys reach the
    // program before they reach us.
    std::function<bool(int)> accessibilityBarrier() {
        if (wayland) return {};
        return [this](int timeoutMs) { return ping->pingActiveWindow(timeoutMs) != X11ClientPing::Result::timedOut; };
    }

    std::unique_ptr<ActiveWindowMonitor> makeWindows() {
        // Policy folders a test adds (they can only make more windows private).
        auto browserSettings =
            std::make_unique<BrowserProfilePrivacy>(BrowserProfilePrivacy::extraPolicyFoldersFromEnvironment());
        if (wayland) return std::make_unique<AtspiActiveWindowMonitor>(accessibility, std::move(browserSettings));
        auto monitor = std::make_unique<X11ActiveWindowMonitor>(std::move(browserSettings));
        x11Windows = monitor.get();
        return monitor;
    }

    std::unique_ptr<KeyEventSource> makeKeys() {
        if (wayland) return std::make_unique<AtspiKeyEventSource>();
        auto source = std::make_unique<X11KeyEventSource>([this] { return windows->currentProcessId(); },
                                                          [this] { return windows->current().windowId; });
        x11Keys = source.get();
        return source;
    }

    // The suggestion chip of the detection engine. Its calls into the engine
    // wait on the engine's queue, so they run on the task pool.
    std::shared_ptr<LanguageSuggestionChip> makeLanguageChip(
        Preferences& preferences, std::function<void(std::vector<LanguageCode>)> assignTypingLanguages) {
        LanguageSuggestionChip::Dependencies deps;
        deps.assignTypingLanguages = std::move(assignTypingLanguages);
        deps.chips = &StatusChipCenter::shared();
        deps.preferences = &preferences;
        deps.typingLanguages = &languages;
        deps.resetWindow = [this] {
            TaskPool::shared().submit(TaskPriority::utility, [this] { detection.resetWindow(); });
        };
        deps.invalidateCandidateCache = [this] {
            TaskPool::shared().submit(TaskPriority::utility, [this] { detection.invalidateCandidateCache(); });
        };
        auto chip = LanguageSuggestionChip::create(std::move(deps));
        chip->startExpiryTimer();
        return chip;
    }

    std::shared_ptr<DatabaseManager> database;
    Preferences* preferences;
    // Chosen once, at start: a Wayland session is seen through the accessibility bus.
    const bool wayland = isWaylandSession();
    // X11 only; used only on the accessibility thread.
    std::unique_ptr<X11ClientPing> ping = wayland ? nullptr : std::make_unique<X11ClientPing>();
    AtspiAccessibilityMonitor accessibility;
    X11ActiveWindowMonitor* x11Windows = nullptr;  // X11 only: `windows`
    std::unique_ptr<ActiveWindowMonitor> windows;
    std::unique_ptr<InputSourceMonitor> layouts;
    DesktopSessionMonitor session;
    DesktopSecureInputMonitor secure;
    DesktopCapturePermission permission;
    X11KeyEventSource* x11Keys = nullptr;  // X11 only: `keys`
    std::unique_ptr<KeyEventSource> keys;
    HunspellSpellChecker checker;
    PreferencesTypingLanguages languages;
    DatabaseLearnedWordStore learned;
    SpellCheckEngine spelling;
    std::shared_ptr<LanguageSuggestionChip> languageChip;
    LanguageDetectionEngine detection;
    WordPersistence persistence;
    LayoutResolutionLog layoutLog{database};
    std::shared_ptr<InputSourceManager> inputSources;
    std::unique_ptr<CaptureServices> services;
    std::vector<ScopedConnection> observations;
    std::unique_ptr<LanguageDetectionObservers> detectionObservers;
    std::unique_ptr<LocaleChangeFilter> localeFilter;
    std::atomic<bool> stopping{false};
    bool startRequested = false;  // main thread only
    // Cleared when the parts go: a post from the accessibility thread may run later.
    std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>>(true);
    ScopedConnection grabWatch;
    ScopedConnection activeWindowWatch;
};

DesktopCaptureServices::DesktopCaptureServices(std::shared_ptr<DatabaseManager> database, Preferences& preferences,
                                               std::function<void()> onInsightDeltaThreshold,
                                               std::function<void(std::vector<LanguageCode>)> assignTypingLanguages) {
    try {
        parts_ = std::make_unique<Parts>(database, preferences, std::move(assignTypingLanguages));
    } catch (const std::exception& error) {
        logCaughtError("desktop_capture_services.capture_parts", error);
        parts_.reset();  // no X display or no accessibility bus: capture stays off
        return;
    }
    Parts& p = *parts_;
    if (p.x11Keys) {
        // Keyboard grabs by other clients are secure input: the key source sees
        // them on the active window.
        p.grabWatch =
            p.x11Keys->keyboardGrabChanged.connect([&p](const bool& grabbed) { p.secure.setKeyboardGrabbed(grabbed); });
        p.activeWindowWatch = p.windows->windowChanged.connect(
            [&p](const ActiveWindow& window) { p.x11Keys->watchFocusWindow(window.windowId); });
    }
    CaptureServices::Dependencies deps;
    deps.capture.keyEvents = p.keys.get();
    deps.capture.permission = &p.permission;
    deps.capture.windows = p.windows.get();
    deps.capture.accessibility = &p.accessibility;
    deps.capture.inputSources = p.layouts.get();
    deps.capture.session = &p.session;
    deps.capture.secureInput = &p.secure;
    deps.capture.featureFlagsProvider = [&preferences] { return PerformanceFeatureFlagsSnapshot::load(preferences); };
    // The typing domain asks whether a word is known: a dictionary word, else a learned one.
    deps.capture.isKnownWord = [&p](const std::string& lowercased) {
        return WordList::shared().isDictionaryWord(lowercased) || p.spelling.isLearnedWord(lowercased);
    };
    deps.db = database;
    deps.excludedAppsLoader = [database] {
        return database->requireReader()->read(&exclusion_queries::fetchExcludedAppBundleIDs);
    };
    deps.excludedDomainsLoader = [database] {
        // The first load after an update brings the stored domains to their
        // normal form, once; later loads take no writer.
        if (!isSettingOn(*database, exclusion_queries::kExcludedDomainsNormalizedKey))
            database->requireWriter()->write(&exclusion_queries::normalizeStoredExcludedDomains);
        return database->requireReader()->read(&exclusion_queries::fetchNormalizedExcludedDomains);
    };
    deps.spellCheckEngine = &p.spelling;
    deps.typingLanguages = &p.languages;
    deps.makePipeline = [&p, database, onInsightDeltaThreshold = std::move(onInsightDeltaThreshold)](
                            CaptureServices::PipelineHooks hooks) -> std::shared_ptr<CapturePipeline> {
        CapturePersistenceQueue::Options queueOptions;
        queueOptions.db = database;
        queueOptions.onInsightDeltaThreshold = onInsightDeltaThreshold;
        queueOptions.onOverloadChanged = [overload = hooks.onOverloadChanged](
                                             bool overloaded, const CapturePersistenceQueueSnapshot& snapshot) {
            overload(overloaded, snapshot.rejectedWordEvents);
        };
        queueOptions.wordBatchTransaction = p.persistence.sharedTransaction();
        CaptureProcessor::Dependencies processor;
        processor.db = database;
        processor.persistenceQueue = CapturePersistenceQueue::create(std::move(queueOptions));
        processor.wordWrite = p.persistence.wordWrite();
        processor.domainClassifierHook = hooks.typingDomain;
        processor.timers = hooks.timers;
        processor.windows = hooks.windows;
        return CaptureProcessor::create(std::move(processor));
    };
    p.services = std::make_unique<CaptureServices>(std::move(deps));
    observeChanges();
    // Diagnostic reports tell whether this session lets capture run.
    DiagnosticBundle::installCapturePermission(&p.permission);
}

// The process-wide input source manager, and what follows a change of the
// input source, the typing languages, the locale or the application's activation.
void DesktopCaptureServices::observeChanges() {
    Parts& p = *parts_;
    p.inputSources = InputSourceManager::create(*p.layouts, MainThreadExecutor::current());
    InputSourceManager::installShared(p.inputSources);
    p.observations.push_back(p.inputSources->currentLayoutIDChanged.connect(
        [&p] { LayoutResolver::resolveFamily(p.inputSources->currentLayoutID()); }));
    // The bus's first reading comes from the monitor's thread, possibly after
    // capture was asked to start; a start refused for the missing permission
    // runs again once the bus is on, whether read late or switched on later.
    p.observations.push_back(p.accessibility.enabledChanged.connect([&p](bool enabled) {
        if (enabled && p.accessibility.takeSeenOff()) announceAccessGranted();
    }));
    p.observations.push_back(p.accessibility.enabledChanged.connect([&p, alive = p.alive](bool enabled) {
        if (!enabled) return;
        MainThreadExecutor::current().post([&p, alive] {
            if (!*alive || p.stopping || !p.startRequested) return;
            if (p.services->capture().captureStatus() != CaptureStatus::permissionMissing) return;
            p.services->start();
        });
    }));
    // The learner model reads the source off the main thread: it gets a copy
    // that the main thread keeps current.
    struct LatestLayout {
        std::mutex mutex;
        std::string id;
    };
    auto latest = std::make_shared<LatestLayout>();
    latest->id = p.inputSources->currentLayoutID();
    p.observations.push_back(p.inputSources->currentLayoutIDChanged.connect([&p, latest] {
        std::lock_guard lock(latest->mutex);
        latest->id = p.inputSources->currentLayoutID();
    }));
    UserTypingModel::setCurrentLayoutProvider([latest] {
        std::lock_guard lock(latest->mutex);
        return latest->id;
    });

    p.detectionObservers = std::make_unique<LanguageDetectionObservers>(
        p.detection, *p.inputSources, NotificationCenter::standard(), [](std::function<void()> work) {
            TaskPool::shared().submit(TaskPriority::utility, std::move(work));
        });
    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        LanguageDetectionObservers* observers = p.detectionObservers.get();
        p.localeFilter = std::make_unique<LocaleChangeFilter>([observers] { observers->localeChanged(); });
        application->installEventFilter(p.localeFilter.get());
        QObject::connect(application, &QGuiApplication::applicationStateChanged, p.localeFilter.get(),
                         [observers](Qt::ApplicationState state) {
                             if (state == Qt::ApplicationActive) observers->applicationBecameActive();
                         });
    }
}

DesktopCaptureServices::~DesktopCaptureServices() {
    if (!parts_) return;
    *parts_->alive = false;
    DiagnosticBundle::installCapturePermission(nullptr);
    LayoutResolver::setReporter({});
    KeystrokeStatistics::installTrigramAggregator({});
    if (InputSourceManager::shared() == parts_->inputSources) InputSourceManager::installShared(nullptr);
    UserTypingModel::setCurrentLayoutProvider({});
}

bool DesktopCaptureServices::available() const { return parts_ && parts_->services; }

void DesktopCaptureServices::start(std::function<void()> started) {
    if (!available()) {
        if (started) started();
        return;
    }
    Parts* p = parts_.get();
    // The layout resolution log writes to the open database from now on.
    LayoutResolver::setReporter({[p](const std::string& id) { p->layoutLog.recordObservation(id); },
                                 [p](const std::string& id) { p->layoutLog.markResolved(id); }});
    LayoutResolver::resolveFamily(p->inputSources->currentLayoutID());
    // Every stored word counts its letter trigrams, classified in the same write.
    KeystrokeStatistics::installTrigramAggregator(
        {&DiagnosisEngine::recordWordTrigrams, &DiagnosisEngine::classifyPendingTrigrams});
    // Learned words are in place before the first word is judged, and the
    // trigram stamp repair knows its last word before this run stores one.
    TaskPool::shared().submit(TaskPriority::userInitiated, [p, started = std::move(started)]() mutable {
        p->spelling.reloadLearnedWords();
        std::optional<trigram_stamp_repair::TrigramStampRepair> stampRepair;
        try {
            // Once the repair is done this start needs no writer, which a
            // history job may be holding.
            if (!isSettingOn(*p->database, trigram_stamp_repair::kTrigramStampRepairKey))
                stampRepair = p->database->requireWriter()->write(&trigram_stamp_repair::beginTrigramStampRepair);
        } catch (...) {
            // The marker stays unset: the next start tries again.
            logCaughtError("desktop_capture_services.trigram_stamp_repair");
        }
        // The repair's writes come once capture runs: its start takes the
        // writer too (the replay retention, a first normalisation of the
        // excluded domains).
        MainThreadExecutor::current().post([p, started = std::move(started), stampRepair]() mutable {
            if (p->stopping) return;
            p->startRequested = true;
            p->services->start([p, started = std::move(started), stampRepair] {
                if (started) started();
                if (!stampRepair) return;
                TaskPool::shared().submit(TaskPriority::utility, [database = p->database, repair = *stampRepair] {
                    trigram_stamp_repair::runTrigramStampRepair(*database, repair);
                });
            });
        });
    });
}

void DesktopCaptureServices::runSpellBackfills() {
    if (!available()) return;
    DatabaseSpellBackfillStore store(parts_->database);
    const auto stop = parts_->database->backgroundStopToken();
    parts_->spelling.runBackfills(store, {"spell_backfill_v2_done", "spell_backfill_v3_done"}, stop);
}

void DesktopCaptureServices::setTrainingSuppression(bool on) {
    // The window may still lift a drill's suppression as it goes at quit, after capture stopped.
    if (available() && !parts_->stopping) parts_->services->setTrainingSuppression(on);
}

void DesktopCaptureServices::setTrainingActive(bool active) {
    if (parts_ && parts_->languageChip) parts_->languageChip->setTrainingActive(active);
}

std::string DesktopCaptureServices::currentInputSourceId() const {
    return parts_ && parts_->inputSources ? parts_->inputSources->currentLayoutID() : std::string();
}

bool DesktopCaptureServices::isCaptureTrusted() { return parts_ && parts_->permission.isTrusted(); }

void DesktopCaptureServices::seedLanguageCandidates() {
    if (!parts_) return;
    Parts* p = parts_.get();
    // Builds the engine's candidate cache off the main thread.
    TaskPool::shared().submit(TaskPriority::utility, [p] { p->detection.candidateLanguages(); });
    p->languageChip->refreshChip();
}

void DesktopCaptureServices::requestCapturePermission() {
    if (parts_) parts_->permission.requestAccess();
}

void DesktopCaptureServices::grantCapturePermission() {
    if (isCaptureTrusted()) return;
    requestCapturePermission();
    if (!isCaptureTrusted()) openAccessibilitySettings();
}

void DesktopCaptureServices::retryCapture() {
    if (!available() || parts_->stopping) return;
    parts_->services->coordinator().resumeCapture();
}

void DesktopCaptureServices::setExcludePrivateBrowsing(bool exclude) {
    if (!available()) return;
    parts_->preferences->set("excludeSecureFields", true);
    auto& capture = parts_->services->capture();
    capture.setExcludePrivateBrowsing(exclude);
    capture.refreshCaptureContext();
}

CaptureCoordinator* DesktopCaptureServices::coordinator() const {
    return available() ? &parts_->services->coordinator() : nullptr;
}

SpellCheckEngine* DesktopCaptureServices::spellCheckEngine() const { return parts_ ? &parts_->spelling : nullptr; }

const TypingLanguageSource* DesktopCaptureServices::typingLanguages() const {
    return parts_ ? &parts_->languages : nullptr;
}

std::string DesktopCaptureServices::capturePermissionProblem() const {
    if (!parts_) return "Typing cannot be recorded on this desktop: no X display answers.";
    return parts_->permission.unavailableReason();
}

std::string DesktopCaptureServices::capturePermissionBlocker() const {
    if (!parts_) return capturePermissionProblem();
    return parts_->permission.displayReason();
}

void DesktopCaptureServices::shutdownAndWait() {
    if (!available()) return;
    parts_->stopping = true;
    auto stopped = std::make_shared<std::promise<void>>();
    auto done = stopped->get_future();
    MainThreadExecutor::current().post([this, stopped] {
        parts_->services->shutdown([stopped] { stopped->set_value(); });
    });
    // The services bound their own drain; this only guards a main loop that
    // has already stopped serving.
    done.wait_for(std::chrono::seconds(6));
}

void DesktopCaptureServices::generateDiagnosticReport(std::function<void(std::string)> onReport) {
    DiagnosticRuntimeState runtime;
    DiagnosticBundle::ReportSources sources;
    if (available()) {
        runtime.currentLayoutID = parts_->inputSources->currentLayoutID();
        runtime.captureStatus = parts_->services->coordinator().captureStatus();
        sources.database = parts_->database.get();
        sources.capturePermission = &parts_->permission;
    }
    DiagnosticBundle::generateReportAsync(std::move(runtime), std::move(sources), std::move(onReport));
}

}  // namespace tarnwick
