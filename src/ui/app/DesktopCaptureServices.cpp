#include "ui/app/DesktopCaptureServices.hpp"

#include <future>
#include <set>

#include "app/CaptureServices.hpp"
#include "capture/CaptureProcessor.hpp"
#include "capture/CapturePersistenceQueue.hpp"
#include "capture/LanguageDetectionEngine.hpp"
#include "capture/PreferencesTypingLanguages.hpp"
#include "capture/SpellCheckEngine.hpp"
#include "capture/WordPersistence.hpp"
#include "dashboard/WordList.hpp"
#include "models/DatabaseLearnedWordStore.hpp"
#include "models/DatabaseManager.hpp"
#include "models/DatabaseSpellBackfillStore.hpp"
#include "platform/linux/AtspiAccessibilityMonitor.hpp"
#include "platform/linux/DesktopCapturePermission.hpp"
#include "platform/linux/DesktopSecureInputMonitor.hpp"
#include "platform/linux/DesktopSessionMonitor.hpp"
#include "platform/linux/HunspellSpellChecker.hpp"
#include "platform/linux/X11ActiveWindowMonitor.hpp"
#include "platform/linux/X11InputSourceMonitor.hpp"
#include "platform/linux/X11KeyEventSource.hpp"
#include "shared/MainThreadExecutor.hpp"
#include "shared/Preferences.hpp"
#include "shared/PerformanceFeatureFlagsSnapshot.hpp"

namespace tarnwick {

struct DesktopCaptureServices::Parts {
    Parts(std::shared_ptr<DatabaseManager> db, Preferences& preferences)
        : database(std::move(db)),
          secure(session, windows, accessibility),
          permission(accessibility),
          keys([this] { return windows.currentProcessId(); }),
          languages(preferences),
          learned(database),
          spelling(checker, WordList::shared(), languages, learned),
          detection(checker, languages, preferences, {}),
          persistence(database, WordPersistence::Services::standard(spelling, WordList::shared(), detection, languages)) {
    }

    std::shared_ptr<DatabaseManager> database;
    X11ActiveWindowMonitor windows;
    X11InputSourceMonitor layouts;
    AtspiAccessibilityMonitor accessibility;
    DesktopSessionMonitor session;
    DesktopSecureInputMonitor secure;
    DesktopCapturePermission permission;
    X11KeyEventSource keys;
    HunspellSpellChecker checker;
    PreferencesTypingLanguages languages;
    DatabaseLearnedWordStore learned;
    SpellCheckEngine spelling;
    LanguageDetectionEngine detection;
    WordPersistence persistence;
    std::unique_ptr<CaptureServices> services;
};

DesktopCaptureServices::DesktopCaptureServices(std::shared_ptr<DatabaseManager> database, Preferences& preferences) {
    try {
        parts_ = std::make_unique<Parts>(database, preferences);
    } catch (const std::exception&) {
        parts_.reset();  // no X display or no accessibility bus: capture stays off
        return;
    }
    Parts& p = *parts_;
    CaptureServices::Dependencies deps;
    deps.capture.keyEvents = &p.keys;
    deps.capture.permission = &p.permission;
    deps.capture.windows = &p.windows;
    deps.capture.accessibility = &p.accessibility;
    deps.capture.inputSources = &p.layouts;
    deps.capture.session = &p.session;
    deps.capture.secureInput = &p.secure;
    deps.capture.featureFlagsProvider = [&preferences] { return PerformanceFeatureFlagsSnapshot::load(preferences); };
    deps.db = database;
    deps.excludedAppsLoader = [database] {
        return database->requireReader()->read(&DatabaseManager::fetchExcludedAppBundleIDs);
    };
    deps.excludedDomainsLoader = [database] {
        return database->requireReader()->read(&DatabaseManager::fetchNormalizedExcludedDomains);
    };
    deps.spellCheckEngine = &p.spelling;
    deps.typingLanguages = &p.languages;
    deps.makePipeline = [&p, database](CaptureServices::PipelineHooks hooks) -> std::shared_ptr<CapturePipeline> {
        CapturePersistenceQueue::Options queueOptions;
        queueOptions.db = database;
        queueOptions.onOverloadChanged = [overload = hooks.onOverloadChanged](
                                             bool overloaded, const CapturePersistenceQueueSnapshot& snapshot) {
            overload(overloaded, snapshot.rejectedWordEvents);
        };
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
}

DesktopCaptureServices::~DesktopCaptureServices() = default;

bool DesktopCaptureServices::available() const { return parts_ && parts_->services; }

void DesktopCaptureServices::start() {
    if (available()) parts_->services->start();
}

void DesktopCaptureServices::runSpellBackfills() {
    if (!available()) return;
    DatabaseSpellBackfillStore store(parts_->database);
    const auto stop = parts_->database->backgroundStopToken();
    parts_->spelling.runMisspellingBackfill(store, stop);
    parts_->spelling.runFalsePositiveBackfill(store, "spell_backfill_v2_done", stop);
    parts_->spelling.runFalsePositiveBackfill(store, "spell_backfill_v3_done", stop);
}

void DesktopCaptureServices::shutdownAndWait() {
    if (!available()) return;
    auto stopped = std::make_shared<std::promise<void>>();
    auto done = stopped->get_future();
    MainThreadExecutor::current().post([this, stopped] {
        parts_->services->shutdown([stopped] { stopped->set_value(); });
    });
    // The services bound their own drain; this only guards a main loop that
    // has already stopped serving.
    done.wait_for(std::chrono::seconds(6));
}

}  // namespace tarnwick
