#include "capture/CaptureCoordinator.hpp"

#include <stdexcept>

#include "capture/KeystrokeCapture.hpp"
#include "capture/PrivacySettings.hpp"
#include "capture/SessionBoundaryTimeSource.hpp"
#include "capture/SpellCheckEngine.hpp"
#include "capture/TypingLanguageSource.hpp"
#include "diagnostics/AppLog.hpp"
#include "models/DatabaseManager.hpp"
#include "models/queries/KeystrokeReplayRetention.hpp"
#include "shared/MainThreadExecutor.hpp"
#include "shared/MonotonicClock.hpp"
#include "shared/NotificationCenter.hpp"
#include "shared/Preferences.hpp"
#include "shared/TaskPool.hpp"
#include "view_components/StatusChipCenter.hpp"

namespace tarnwick {

namespace {

constexpr const char* kCaptureEnabledKey = "captureEnabled";
constexpr const char* kCaptureIsPausedKey = "captureIsPaused";
constexpr const char* kExcludeSecureFieldsKey = "excludeSecureFields";
constexpr const char* kReplayPersistenceEnabledKey = "replayPersistenceEnabled";
static_assert(PrivacySettings::kCaptureEnabledKey == kCaptureEnabledKey);
static_assert(PrivacySettings::kCaptureIsPausedKey == kCaptureIsPausedKey);
static_assert(PrivacySettings::kReplayPersistenceEnabledKey == kReplayPersistenceEnabledKey);

constexpr const char* kCaptureChipId = "capture";
constexpr const char* kPrivacyChipId = "privacy";

bool statusIsCritical(CaptureStatus status) {
    switch (status) {
        case CaptureStatus::permissionMissing:
        case CaptureStatus::tapUnavailable:
        case CaptureStatus::privacyConfigurationUnavailable:
        case CaptureStatus::persistenceOverloaded: return true;
        default: return false;
    }
}

}  // namespace

// One exclusion list: its revision, its loader and where it goes in the capture.
struct CaptureCoordinator::ListReload {
    std::uint64_t revision = 0;
    ListLoader loader;
    void (KeystrokeCapture::*update)(std::set<std::string>);
    void (KeystrokeCapture::*setPolicyReady)(bool);
    AppLog::EventID failureEvent;
};

std::shared_ptr<CaptureCoordinator> CaptureCoordinator::create(Dependencies dependencies) {
    if (!dependencies.capture || !dependencies.processor || !dependencies.db || !dependencies.excludedAppsLoader ||
        !dependencies.excludedDomainsLoader || !dependencies.timers)
        throw std::invalid_argument("CaptureCoordinator is missing a dependency");
    std::shared_ptr<CaptureCoordinator> coordinator(new CaptureCoordinator(std::move(dependencies)));
    coordinator->bindCaptureStreams();
    coordinator->registerNotificationObservers();
    coordinator->refreshTypingLanguages();
    coordinator->syncStatusFromCapture();
    return coordinator;
}

CaptureCoordinator::CaptureCoordinator(Dependencies dependencies) : deps_(std::move(dependencies)) {
    if (!deps_.statusChipCenter) deps_.statusChipCenter = &StatusChipCenter::shared();
    if (!deps_.preferences) deps_.preferences = &Preferences::standard();
    if (!deps_.notifications) deps_.notifications = &NotificationCenter::standard();
    if (!deps_.mainThread) deps_.mainThread = &MainThreadExecutor::current();
    if (!deps_.taskPool) deps_.taskPool = &TaskPool::shared();
    apps_ = std::make_unique<ListReload>(ListReload{0, std::move(deps_.excludedAppsLoader),
                                                    &KeystrokeCapture::updateExcludedApps,
                                                    &KeystrokeCapture::setExcludedAppsPolicyReady,
                                                    AppLog::EventID::captureCoordinatorFailedToReloadExcludedApps});
    domains_ = std::make_unique<ListReload>(
        ListReload{0, std::move(deps_.excludedDomainsLoader), &KeystrokeCapture::updateExcludedDomains,
                   &KeystrokeCapture::setExcludedDomainsPolicyReady,
                   AppLog::EventID::captureCoordinatorFailedToReloadExcludedDomains});
}

CaptureCoordinator::~CaptureCoordinator() = default;

template <typename T>
void CaptureCoordinator::assign(T& field, T value) {
    if (field == value) return;
    field = std::move(value);
    changed.emit();
}

// --- streams and observers

void CaptureCoordinator::bindCaptureStreams() {
    KeystrokeCapture& capture = *deps_.capture;
    cancellables_.push_back(capture.keystrokePublisher.connect(
        [processor = deps_.processor](const KeystrokeEvent& event) { processor->enqueueKeystroke(event); }));
    cancellables_.push_back(capture.inputDiscontinuityPublisher.connect(
        [processor = deps_.processor](const CaptureInputDiscontinuity& kind) {
            processor->handleInputDiscontinuity(kind);
        }));
    std::weak_ptr<CaptureCoordinator> weak = weak_from_this();
    cancellables_.push_back(
        capture.keystrokePublisher.connect([weak, main = deps_.mainThread](const KeystrokeEvent& event) {
            main->post([weak, event] {
                auto self = weak.lock();
                if (self && self->onKeystroke) self->onKeystroke(event);
            });
        }));
}

void CaptureCoordinator::registerNotificationObservers() {
    std::weak_ptr<CaptureCoordinator> weak = weak_from_this();
    MainThreadExecutor* main = deps_.mainThread;
    NotificationCenter& center = *deps_.notifications;
    notificationObservers_.push_back(center.observe(Notifications::excludedAppsDidChange, [weak, main](const void*) {
        main->post([weak] {
            if (auto self = weak.lock()) self->reloadExcludedApps(true);
        });
    }));
    notificationObservers_.push_back(center.observe(Notifications::excludedDomainsDidChange, [weak, main](const void*) {
        main->post([weak] {
            if (auto self = weak.lock()) self->reloadExcludedDomains(true);
        });
    }));
    const void* ownCapture = deps_.capture.get();
    notificationObservers_.push_back(
        center.observe(Notifications::captureStatusDidChange, [weak, main, ownCapture](const void* object) {
            if (object != ownCapture) return;
            main->post([weak] {
                if (auto self = weak.lock()) self->syncStatusFromCapture();
            });
        }));
    notificationObservers_.push_back(center.observe(Notifications::typingLanguagesDidChange, [weak, main](const void*) {
        main->post([weak] {
            if (auto self = weak.lock()) self->refreshTypingLanguages();
        });
    }));
}

void CaptureCoordinator::removeNotificationObservers() { notificationObservers_.clear(); }

void CaptureCoordinator::refreshTypingLanguages() {
    if (!deps_.spellCheckEngine || !deps_.typingLanguages) return;
    const TypingLanguageSource::Snapshot snapshot = deps_.typingLanguages->typingLanguages();
    deps_.spellCheckEngine->invalidateCache(snapshot.version);
    // Loading dictionaries can take a while: never on the main thread.
    deps_.taskPool->submit(TaskPriority::background, [engine = deps_.spellCheckEngine, languages = snapshot.languages] {
        engine->prewarm(languages);
    });
}

// --- status and chips

bool CaptureCoordinator::isPrivacyVerificationPending() const {
    if (captureStatus_ == CaptureStatus::secureFieldDetectionUncertain) return true;
    if (displayText(captureStatus_)) return false;
    return transientPrivacyIndicatorText_.has_value();
}

bool CaptureCoordinator::isPresentedStatusCurrent() const {
    return presentedCaptureStatus_ == captureStatus_ &&
           presentedTransientPrivacyIndicatorText_ == transientPrivacyIndicatorText_;
}

void CaptureCoordinator::syncStatusFromCapture() {
    assign(captureStatus_, deps_.capture->captureStatus());
    assign(transientPrivacyIndicatorText_, deps_.capture->transientPrivacyIndicatorText());
    if (!isPrivacyVerificationPending()) {
        cancelPrivacyVerificationChip();
        presentCaptureStatus();
    } else if (!isPresentedStatusCurrent()) {
        schedulePrivacyVerificationChip();
    }
}

void CaptureCoordinator::cancelPrivacyVerificationChip() {
    if (privacyVerificationChipTask_) privacyVerificationChipTask_->cancel();
    privacyVerificationChipTask_.reset();
}

void CaptureCoordinator::schedulePrivacyVerificationChip() {
    if (privacyVerificationChipTask_) return;
    std::weak_ptr<CaptureCoordinator> weak = weak_from_this();
    const double delaySeconds = std::chrono::duration<double>(kPrivacyVerificationChipDelay).count();
    privacyVerificationChipTask_ = deps_.timers->schedule(delaySeconds, [weak] {
        auto self = weak.lock();
        // A verification that settled meanwhile is presented by the next synchronisation.
        if (!self || !self->isPrivacyVerificationPending()) return;
        self->privacyVerificationChipTask_.reset();
        self->presentCaptureStatus();
    });
}

void CaptureCoordinator::presentCaptureStatus() {
    assign(presentedCaptureStatus_, captureStatus_);
    assign(presentedTransientPrivacyIndicatorText_, transientPrivacyIndicatorText_);
    StatusChipCenter& chips = *deps_.statusChipCenter;
    if (const auto text = displayText(captureStatus_)) {
        const bool critical = statusIsCritical(captureStatus_);
        StatusChip chip;
        chip.id = kCaptureChipId;
        chip.text = std::string(*text);
        if (const auto why = explanation(captureStatus_)) chip.detail = std::string(*why);
        chip.tone = critical ? TWStatusTone::critical : TWStatusTone::warning;
        chip.icon = critical ? "exclamationmark.triangle.fill" : "hand.raised.fill";
        chip.lane = StatusChip::Lane::exclusive;
        chip.weight = StatusChip::Weight::normal;
        chip.priority = 100;
        chips.post(std::move(chip));
    } else {
        chips.dismiss(kCaptureChipId);
    }
    if (transientPrivacyIndicatorText_) {
        StatusChip chip;
        chip.id = kPrivacyChipId;
        chip.text = *transientPrivacyIndicatorText_;
        chip.tone = TWStatusTone::warning;
        chip.icon = "shield.lefthalf.filled.badge.exclamationmark";
        chip.lane = StatusChip::Lane::exclusive;
        chip.weight = StatusChip::Weight::normal;
        chip.priority = 80;
        chips.post(std::move(chip));
    } else {
        chips.dismiss(kPrivacyChipId);
    }
}

void CaptureCoordinator::persistenceOverloadChanged(bool isOverloaded, std::int64_t rejectedWordEvents) {
    deps_.mainThread->post([weakCapture = std::weak_ptr<KeystrokeCapture>(deps_.capture), isOverloaded,
                            rejectedWordEvents] {
        if (auto capture = weakCapture.lock()) capture->setPersistenceOverloaded(isOverloaded);
        if (rejectedWordEvents >= 1)
            AppLog::error(AppLog::EventID::captureCoordinatorCapturePersistenceCapacityExhaustedRejectedCriticalWrites);
    });
}

// --- exclusion lists

void CaptureCoordinator::reloadExcludedApps(bool refreshPrivacy, std::function<void()> done) {
    reloadList(*apps_, refreshPrivacy, std::move(done));
}

void CaptureCoordinator::reloadExcludedDomains(bool refreshPrivacy, std::function<void()> done) {
    reloadList(*domains_, refreshPrivacy, std::move(done));
}

void CaptureCoordinator::markPolicyNotReady(const ListReload& list) {
    KeystrokeCapture& capture = *deps_.capture;
    capture.invalidateCallbackContextNow();
    (capture.*list.setPolicyReady)(false);
    capture.updateCaptureStatus(capture.frontAppBundleId());
}

void CaptureCoordinator::reloadList(ListReload& list, bool refreshPrivacy, std::function<void()> done) {
    const std::uint64_t revision = ++list.revision;
    markPolicyNotReady(list);
    std::weak_ptr<CaptureCoordinator> weak = weak_from_this();
    ListReload* target = &list;
    deps_.taskPool->submit(TaskPriority::utility, [weak, loader = list.loader, target, revision, refreshPrivacy,
                                                   done = std::move(done), main = deps_.mainThread]() mutable {
        std::optional<std::set<std::string>> loaded;
        std::exception_ptr error;
        try {
            loaded = loader();
        } catch (...) {
            error = std::current_exception();
        }
        main->post([weak, target, revision, refreshPrivacy, loaded = std::move(loaded), error,
                    done = std::move(done)]() mutable {
            auto self = weak.lock();
            if (!self) return;
            // Only the latest reload of a list decides; older results and failures are dropped.
            if (target->revision == revision) {
                KeystrokeCapture& capture = *self->deps_.capture;
                if (loaded) {
                    (capture.*target->update)(std::move(*loaded));
                    if (refreshPrivacy) capture.requestPrivacyRefresh(true, PrivacyRefreshReason::manual);
                } else {
                    AppLog::error(target->failureEvent, {}, error);
                    self->markPolicyNotReady(*target);
                }
            }
            if (done) done();
        });
    });
}

// --- lifecycle

bool CaptureCoordinator::captureRecordsSetting() const {
    return PrivacySettings::captureRecords(*deps_.preferences);
}

bool CaptureCoordinator::replayPersistenceEnabledSetting() const {
    return PrivacySettings::replayPersistenceEnabled(*deps_.preferences);
}

void CaptureCoordinator::startFromSettings(std::function<void()> done) {
    const std::uint64_t revision = ++captureLifecycleRevision_;
    changed.emit();
    const bool shouldStart = captureRecordsSetting();
    if (!shouldStart) {
        deps_.capture->pause();
        syncStatusFromCapture();
    }
    auto remaining = std::make_shared<int>(2);
    std::weak_ptr<CaptureCoordinator> weak = weak_from_this();
    auto bothLoaded = [weak, remaining, shouldStart, revision, done = std::move(done)] {
        if (--*remaining > 0) return;
        if (auto self = weak.lock()) self->continueStart(shouldStart, revision, done);
    };
    reloadExcludedApps(shouldStart, bothLoaded);
    reloadExcludedDomains(shouldStart, bothLoaded);
}

void CaptureCoordinator::continueStart(bool shouldStart, std::uint64_t revision, std::function<void()> done) {
    if (captureLifecycleRevision_ != revision) {
        syncStatusFromCapture();
        if (done) done();
        return;
    }
    deps_.capture->setExcludePrivateBrowsing(PrivacySettings::excludePrivateBrowsing(*deps_.preferences));
    deps_.preferences->set(kExcludeSecureFieldsKey, true);
    if (shouldStart) deps_.capture->refreshCaptureContext();
    const bool replayEnabled = replayPersistenceEnabledSetting();
    // A value of another type stores no replays, but deletes none either.
    if (PrivacySettings::replayPersistenceIsReadable(*deps_.preferences)) setReplayPersistenceEnabled(replayEnabled);
    if (!replayEnabled) {
        finishStart(shouldStart, revision);
        if (done) done();
        return;
    }

    std::weak_ptr<CaptureCoordinator> weak = weak_from_this();
    deps_.taskPool->submit(TaskPriority::utility, [weak, db = deps_.db, shouldStart, revision,
                                                   main = deps_.mainThread, done = std::move(done)] {
        try {
            const std::int64_t nowMs = currentTimeMs();
            db->requireWriter()->write([nowMs](Connection& connection) {
                keystroke_replay_retention::pruneKeystrokeReplayIfDue(nowMs, connection);
            });
        } catch (...) {
            const auto error = std::current_exception();
            if (DatabaseManager::parseUnavailableState(error) != DatabaseManager::LifecycleState::closed)
                AppLog::error(AppLog::EventID::captureCoordinatorFailedStartupReplayRetentionCleanup, {}, error);
        }
        main->post([weak, shouldStart, revision, done] {
            auto self = weak.lock();
            if (!self) return;
            self->finishStart(shouldStart, revision);
            if (done) done();
        });
    });
}

void CaptureCoordinator::finishStart(bool shouldStart, std::uint64_t revision) {
    // A pause, a newer start or the shutdown since this start was asked for decides instead.
    if (shouldStart && captureLifecycleRevision_ == revision && captureRecordsSetting()) {
        deps_.capture->start();
        resumeCapture();
        return;
    }
    syncStatusFromCapture();
}

void CaptureCoordinator::resumeCapture() {
    KeystrokeCapture& capture = *deps_.capture;
    if (captureRecordsSetting()) {
        if (!capture.isCapturing()) capture.start();
        capture.refreshCaptureContext();
        capture.resume();
    } else {
        capture.pause();
    }
    syncStatusFromCapture();
}

void CaptureCoordinator::pauseCapture() {
    ++captureLifecycleRevision_;
    changed.emit();
    deps_.processor->requestBurstFlush();
    deps_.capture->pause();
    syncStatusFromCapture();
}

void CaptureCoordinator::setCaptureEnabled(bool enabled) {
    deps_.preferences->set(kCaptureEnabledKey, enabled);
    deps_.preferences->set(kCaptureIsPausedKey, !enabled);
    if (!enabled) return pauseCapture();
    if (!deps_.capture->isCapturing()) deps_.capture->start();
    resumeCapture();
}

void CaptureCoordinator::setReplayPersistenceEnabled(bool enabled) {
    deps_.preferences->set(kReplayPersistenceEnabledKey, enabled);
    if (enabled) return;
    deps_.taskPool->submit(TaskPriority::utility, [db = deps_.db, main = deps_.mainThread] {
        try {
            const std::int64_t purged = db->requireWriter()->write([](Connection& connection) {
                return keystroke_replay_retention::deleteAllKeystrokeReplay(connection);
            });
            if (purged >= 1) {
                main->post([] {
                    AppLog::info(AppLog::EventID::captureCoordinatorPrivacyReplayPersistenceDisabledPurgedReplayRows);
                });
            }
        } catch (...) {
            main->post([error = std::current_exception()] {
                AppLog::error(
                    AppLog::EventID::captureCoordinatorFailedToPurgeReplayRowsAfterDisablingReplayPersistence, {},
                    error);
            });
        }
    });
}

void CaptureCoordinator::shutdown(std::function<void(const CapturePipelineDrainReport&)> done) {
    ++captureLifecycleRevision_;
    changed.emit();
    cancelPrivacyVerificationChip();
    removeNotificationObservers();
    deps_.capture->stop();
    std::weak_ptr<CaptureCoordinator> weak = weak_from_this();
    deps_.taskPool->submit(TaskPriority::userInitiated, [weak, processor = deps_.processor, main = deps_.mainThread,
                                                         done = std::move(done)] {
        const CapturePipelineDrainReport report = processor->drainForShutdown(kShutdownDrainTimeout);
        main->post([weak, report, done] {
            if (auto self = weak.lock()) self->syncStatusFromCapture();
            using Field = AppLog::Field;
            using Key = AppLog::FieldKey;
            AppLog::info(
                AppLog::EventID::captureCoordinatorCaptureShutdownContextDrainedPendingBeforePendingAfterDroppedElapsed,
                {Field::token(Key::context, AppLog::FieldToken::terminate), Field::boolean(Key::didDrain, report.didDrain),
                 Field::integer(Key::pendingBefore, report.pendingBefore),
                 Field::integer(Key::pendingAfter, report.pendingAfter),
                 Field::integer(Key::droppedCount, report.droppedCount),
                 Field::integer(Key::failedCount, report.failedWordCount + report.failedBurstCount),
                 Field::integer(Key::failedWordCount, report.failedWordCount),
                 Field::integer(Key::failedBurstCount, report.failedBurstCount),
                 Field::integer(Key::durationMilliseconds, report.durationMilliseconds)});
            if (done) done(report);
        });
    });
}

}  // namespace tarnwick
