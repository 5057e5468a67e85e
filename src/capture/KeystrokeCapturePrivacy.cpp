// The privacy refresh, the focused-element probes and the triggers that
// invalidate the decision and ask for a refresh.
#include <future>
#include <vector>

#include "capture/ExcludedDomainProbe.hpp"
#include "capture/KeystrokeCaptureInternal.hpp"
#include "capture/PrivacyRefreshOrchestrator.hpp"
#include "diagnostics/AppLog.hpp"
#include "diagnostics/PerformanceOptimizationSession.hpp"
#include "diagnostics/PerformanceTelemetry.hpp"
#include "platform/AccessibilityMonitor.hpp"
#include "platform/ActiveWindowMonitor.hpp"
#include "platform/CapturePermission.hpp"
#include "platform/InputSourceMonitor.hpp"
#include "platform/SecureInputMonitor.hpp"
#include "platform/SessionMonitor.hpp"
#include "shared/NotificationCenter.hpp"

namespace tarnwick {

void KeystrokeCapture::requestPrivacyRefresh(bool force, PrivacyRefreshReason reason) {
    const double requestedAt = now();
    const bool orchestrator = shouldUsePrivacyOrchestrator(reason);
    PerformanceTelemetry::increment("privacy_refresh.path_selected", 1,
                                    {{"path", orchestrator ? "orchestrator" : "canonical"}, {"reason", rawValue(reason)}});
    if (orchestrator) privacyRefreshOrchestrator_->enqueue(force, reason, requestedAt);
    else scheduleCanonicalRefresh(force, reason, requestedAt);
}

bool KeystrokeCapture::shouldUsePrivacyOrchestrator(PrivacyRefreshReason reason) {
    if (!deps_.featureFlagsProvider().privacyOrchestratorEnabled) return false;
    if (PerformanceOptimizationSession::shared().disabledReason(PerformanceOptimizationPath::privacyOrchestrator)) {
        PerformanceTelemetry::increment("privacy_refresh.fallback", 1,
                                        {{"reason", rawValue(reason)}, {"fallback", "session_disabled"}});
        return false;
    }
    return true;
}

void KeystrokeCapture::scheduleCanonicalRefresh(bool force, PrivacyRefreshReason reason, double requestedAt) {
    if (!deps_.mainThread->isMainThread()) {
        postToMain([force, reason, requestedAt](KeystrokeCapture& self) {
            self.scheduleCanonicalRefresh(force, reason, requestedAt);
        });
        return;
    }
    const std::vector<PerformanceTelemetry::Tag> tags{{"reason", rawValue(reason)}};
    if (!force) {
        if (lastPrivacyRefreshAt_ != kDistantPast && now() - lastPrivacyRefreshAt_ < kMinimumRefreshInterval) {
            PerformanceTelemetry::increment("privacy_refresh.coalesce.min_interval_drop", 1, tags);
            return;
        }
    } else {
        pendingForcedRefresh_ = pendingForcedRefresh_ || privacyRefreshInFlight_;
        if (privacyRefreshInFlight_) {
            PerformanceTelemetry::increment("privacy_refresh.coalesce.inflight_drop", 1, tags);
            return;
        }
    }
    if (privacyRefreshWorkItem_) {
        PerformanceTelemetry::increment("privacy_refresh.coalesce.replaced_pending_work", 1, tags);
        privacyRefreshWorkItem_->flags->cancelled = true;
        deps_.timer->cancel(privacyRefreshWorkItem_->timer);
    }
    const double delayMs = force ? 0.0 : kDebouncedRefreshDelay * 1000.0;
    PerformanceTelemetry::recordSample("privacy_refresh.debounce_delay_ms", delayMs, tags);
    CanonicalWorkItem item;
    item.flags = std::make_shared<CanonicalWorkItem::Flags>();
    // A cancelled item never runs, also when it already fired and waits in the
    // main thread's queue: the newer request keeps its own full delay.
    auto fire = [weak = weak_from_this(), flags = item.flags, reason, requestedAt, delayMs] {
        auto self = weak.lock();
        if (!self || flags->cancelled) return;
        flags->ran = true;
        self->runCanonicalRefresh(reason, requestedAt, delayMs);
    };
    if (force) {
        deps_.mainThread->post(std::move(fire));
    } else {
        MainThreadExecutor* main = deps_.mainThread;
        item.timer = deps_.timer->schedule(kDebouncedRefreshDelay, [main, fire] { main->post(fire); });
    }
    privacyRefreshWorkItem_ = std::move(item);
}

void KeystrokeCapture::runCanonicalRefresh(PrivacyRefreshReason reason, double requestedAt, double delayMs) {
    if (privacyRefreshInFlight_) {
        pendingForcedRefresh_ = true;
        PerformanceTelemetry::increment("privacy_refresh.coalesce.reentered_while_inflight", 1,
                                        {{"reason", rawValue(reason)}});
        return;
    }
    privacyRefreshInFlight_ = true;
    refreshPrivacyState(reason, requestedAt, delayMs);
    privacyRefreshInFlight_ = false;
    if (pendingForcedRefresh_) {
        pendingForcedRefresh_ = false;
        scheduleCanonicalRefresh(true, PrivacyRefreshReason::forcedFollowup, now());
    }
}

bool KeystrokeCapture::isPrivacyRefreshPending() const {
    const bool canonical = privacyRefreshWorkItem_ && !privacyRefreshWorkItem_->flags->cancelled &&
                           !privacyRefreshWorkItem_->flags->ran;
    return canonical || privacyRefreshInFlight_ || privacyRefreshOrchestrator_->isBusy();
}

void KeystrokeCapture::cancelPendingPrivacyWork() {
    if (privacyRefreshWorkItem_) {
        privacyRefreshWorkItem_->flags->cancelled = true;
        deps_.timer->cancel(privacyRefreshWorkItem_->timer);
        privacyRefreshWorkItem_.reset();
    }
    privacyRefreshInFlight_ = false;
    pendingForcedRefresh_ = false;
    privacyRefreshOrchestrator_->cancel();
}

void KeystrokeCapture::refreshPrivacyState(PrivacyRefreshReason reason, double requestedAt, double debounceDelayMs) {
    if (!deps_.mainThread->isMainThread()) {
        postToMain([reason, requestedAt, debounceDelayMs](KeystrokeCapture& self) {
            self.refreshPrivacyState(reason, requestedAt, debounceDelayMs);
        });
        return;
    }
    const std::vector<PerformanceTelemetry::Tag> tags{{"reason", rawValue(reason)}};
    const double queueDelayMs = (now() - requestedAt) * 1000.0;
    PerformanceTelemetry::recordSample("privacy_refresh.queue_delay_ms", queueDelayMs, tags);
    const auto interval = AppLog::beginPrivacyRefreshInterval();
    const double started = now();
    performPrivacyRefresh(reason);
    const double computeMs = (now() - started) * 1000.0;
    PerformanceTelemetry::recordSample("privacy_refresh.compute_duration_ms", computeMs, tags);
    auto whole = [](double v) { return std::to_string(static_cast<long long>(v)); };
    PerformanceTelemetry::recordEvent("privacy_refresh", {{"reason", std::string(rawValue(reason))},
                                                          {"debounce_delay_ms", whole(debounceDelayMs)},
                                                          {"queue_delay_ms", whole(queueDelayMs)},
                                                          {"compute_duration_ms", whole(computeMs)}});
    AppLog::endPrivacyRefreshInterval(interval);
}

void KeystrokeCapture::resetDomainState() {
    excludedDomainState_ = cachedDomainAppClassification_ != DomainAppClassification::nonBrowser && !excludedDomains_->empty()
                               ? ExcludedDomainState::unknown
                               : ExcludedDomainState::unmatched;
}

// What the status the refresh reached means for the keys held meanwhile.
KeystrokeCapture::HeldOutcome KeystrokeCapture::heldOutcome() const {
    if (captureStatus_ == CaptureStatus::active) return HeldOutcome::release;
    return isUndecided(captureStatus_) ? HeldOutcome::keep : HeldOutcome::drop;
}

void KeystrokeCapture::resolveFreshnessAndNotify() {
    if (resolveFreshnessAfterRefresh(heldOutcome(), confirmedFocus_.lastUnsafeSerial)) postStatusNotification();
}

void KeystrokeCapture::performPrivacyRefresh(PrivacyRefreshReason reason) {
    const std::optional<std::string> bundleId = cachedFrontAppBundleId_;
    const PrivateBrowsingState oldPrivate = privateBrowsingState_;
    const CaptureStatus oldStatus = captureStatus_;
    const double probeStart = now();
    const std::uint64_t focusGeneration = privacyFocusGeneration_;
    const std::uint64_t callbackGeneration = currentCallbackGeneration();

    hasAccessibilityPermission_ = deps_.permission->isTrusted();
    if (!hasAccessibilityPermission_) {
        captureAvailability_ = CaptureAvailability::permissionMissing;
        secureFieldState_ = SecureFieldState::unknown;
        focusedTerminal_ = false;
        privateBrowsingState_ = PrivateBrowsingState::unknown;
        resetDomainState();
        lastPrivacyRefreshAt_ = kDistantPast;
        recordProbeMetrics(probeStart, reason);
        updateCaptureStatus(bundleId);
        resolveFreshnessAndNotify();
        logPrivacyTransitions(PrivacyRefreshReason::permissionTransition, oldPrivate, oldStatus);
        return;
    }
    if (captureAvailability_ == CaptureAvailability::permissionMissing) captureAvailability_ = CaptureAvailability::available;
    SecureFieldState secure = probeSecureField();
    if (privacyFocusGeneration_ != focusGeneration) secure = SecureFieldState::unknown;
    secureFieldState_ = secure;
    focusedTerminal_ = probeFocusedTerminal();
    excludedDomainState_ = probeExcludedDomain();
    lastPrivacyRefreshAt_ = now();
    recordProbeMetrics(probeStart, reason);
    if (excludePrivateBrowsing_) {
        std::weak_ptr<KeystrokeCapture> weak = weak_from_this();
        privateBrowsingState_ = privateBrowsingDetector_->update(bundleId, [weak, bundleId, reason](PrivateBrowsingState state) {
            if (auto self = weak.lock()) self->applyPrivateBrowsingUpdate(state, bundleId, reason);
        });
    } else {
        privateBrowsingDetector_->reset();
        privateBrowsingState_ = PrivateBrowsingState::notPrivate;
    }
    if (!markCallbackValidated(callbackGeneration)) {
        // The context moved while this refresh ran: its result is not trusted.
        secureFieldState_ = SecureFieldState::unknown;
        privateBrowsingState_ = PrivateBrowsingState::unknown;
        resetDomainState();
        lastPrivacyRefreshAt_ = kDistantPast;
        updateCaptureStatus(cachedFrontAppBundleId_);
        // Held keys wait for the follow-up's decision.
        postToMain([](KeystrokeCapture& self) { self.requestPrivacyRefresh(true, PrivacyRefreshReason::forcedFollowup); });
        return;
    }
    updateCaptureStatus(bundleId);
    // Undecided (a late answer or the program's focus event brings the next
    // refresh): the keys stay held within their bounds.
    resolveFreshnessAndNotify();
    logPrivacyTransitions(reason, oldPrivate, oldStatus);
}

void KeystrokeCapture::recordProbeMetrics(double startedAt, PrivacyRefreshReason reason) {
    const double ms = (now() - startedAt) * 1000.0;
    const std::vector<PerformanceTelemetry::Tag> tags{{"reason", rawValue(reason)}};
    PerformanceTelemetry::recordSample("privacy_refresh.main_thread_probe_duration_ms", ms, tags);
    if (ms > kMainThreadProbeBudgetMs)
        PerformanceTelemetry::increment("privacy_refresh.main_thread_probe_budget_exceeded", 1, tags);
}

void KeystrokeCapture::logPrivacyTransitions(PrivacyRefreshReason reason, PrivateBrowsingState oldPrivate,
                                             CaptureStatus oldStatus) {
    if (privateBrowsingState_ != oldPrivate)
        PerformanceTelemetry::increment("privacy_refresh.private_state_transition", 1,
                                        {{"reason", rawValue(reason)}, {"from", caseName(oldPrivate)},
                                         {"to", caseName(privateBrowsingState_)}});
    if (captureStatus_ != oldStatus)
        PerformanceTelemetry::increment("privacy_refresh.status_transition", 1,
                                        {{"reason", rawValue(reason)}, {"from", caseName(oldStatus)},
                                         {"to", caseName(captureStatus_)}});
}

void KeystrokeCapture::applyPrivateBrowsingUpdate(PrivateBrowsingState state, const std::optional<std::string>& bundleId,
                                                  PrivacyRefreshReason reason) {
    if (bundleId != cachedFrontAppBundleId_) return;
    const PrivateBrowsingState oldPrivate = privateBrowsingState_;
    const CaptureStatus oldStatus = captureStatus_;
    privateBrowsingState_ = state;
    lastPrivacyRefreshAt_ = now();
    updateCaptureStatus(bundleId);
    resolveFreshnessAndNotify();
    logPrivacyTransitions(reason, oldPrivate, oldStatus);
}

void KeystrokeCapture::invalidatePrivacyFocusContext(PrivacyRefreshReason reason, bool inPlace) {
    invalidatePrivacyFocusContext(reason, inPlace ? ContextBreak::inPlace : ContextBreak::focusNotice);
}

void KeystrokeCapture::invalidatePrivacyFocusContext(PrivacyRefreshReason reason, ContextBreak kind) {
    ++privacyFocusGeneration_;
    const FocusedElement focus = deps_.accessibility->focusedElement();
    {
        std::lock_guard lock(callbackMutex_);
        auto& c = callback_;
        // Keys held since a reading that turned out unsafe are lost already;
        // so are those typed before the session sleeps or locks.
        if (!c.buffered.empty() && focus.lastUnsafeSerial != 0 && focus.lastUnsafeSerial >= c.heldFromFocusSerial)
            dropHeldLocked("unsafe_focus");
        if (reason == PrivacyRefreshReason::systemSleep || reason == PrivacyRefreshReason::screenLock)
            dropHeldLocked("context_changed");
        invalidateCallbackContextLocked(std::nullopt, kind, focus.serial);
    }
    secureFieldState_ = SecureFieldState::unknown;
    resetDomainState();
    lastPrivacyRefreshAt_ = kDistantPast;
    updateCaptureStatus(cachedFrontAppBundleId_);
    PerformanceTelemetry::increment("privacy_refresh.secure_field_invalidated", 1, {{"reason", rawValue(reason)}});
}

void KeystrokeCapture::updateExcludedDomains(std::set<std::string> domains) {
    invalidateCallbackContextNow();
    excludedDomains_ = std::make_shared<const std::set<std::string>>(std::move(domains));
    excludedDomainsPolicyReady_ = true;
    excludedDomainState_ = cachedDomainAppClassification_ == DomainAppClassification::nonBrowser || excludedDomains_->empty()
                               ? ExcludedDomainState::unmatched
                               : ExcludedDomainState::unknown;
    updateCaptureStatus(cachedFrontAppBundleId_);
}

// The focus is confirmed live, never assumed: the accessibility thread asks
// the front program whether the object of its last focus reading still has the
// focus, with a query sent after the last input that could have moved it, and
// this waits at most the probe budget for the answer. No answer in time, or a
// reading older than that input, is unknown: capture pauses until a late
// answer or the program's focus event brings a fresh refresh.
SecureFieldState KeystrokeCapture::probeSecureField() {
    if (cachedFrontIsOwnWindow_) {
        // Never recorded, so never asked: our own windows would have to answer
        // on the thread that waits for them.
        confirmedFocus_ = FocusedElement{};
        return SecureFieldState::unknown;
    }
    if (deps_.secureFieldCheckOverride) {
        confirmedFocus_ = deps_.accessibility->focusedElement();
        return deps_.secureFieldCheckOverride();
    }
    const double notBefore = lastFocusMoveAt_.load(std::memory_order_acquire);
    confirmedFocus_ = deps_.accessibility->confirmFocus(cachedFrontAppProcessID_, notBefore, kFocusConfirmationBudgetMs);
    if (!confirmedFocus_.resolvedFor(cachedFrontAppProcessID_) || confirmedFocus_.confirmedAt < notBefore) {
        confirmedFocus_ = FocusedElement{};
        return SecureFieldState::unknown;
    }
    if (confirmedFocus_.role.empty()) return SecureFieldState::unknown;
    return confirmedFocus_.isPasswordField ? SecureFieldState::secure : SecureFieldState::nonSecure;
}

bool KeystrokeCapture::probeFocusedTerminal() const {
    return confirmedFocus_.resolvedFor(cachedFrontAppProcessID_) && confirmedFocus_.isTerminal;
}

ExcludedDomainState KeystrokeCapture::probeExcludedDomain() {
    if (excludedDomains_->empty() || cachedDomainAppClassification_ == DomainAppClassification::nonBrowser)
        return ExcludedDomainState::unmatched;
    const std::int32_t pid = focusObservedPID_ > 0 ? focusObservedPID_ : cachedFrontAppProcessID_;
    const auto candidates = ExcludedDomainProbe::deduplicated(
        ExcludedDomainProbe::candidatesFromFocus(confirmedFocus_, pid, cachedFrontAppBundleId_));
    const ExcludedDomainState state =
        ExcludedDomainProbe::resolve(cachedDomainAppClassification_, *excludedDomains_, candidates);
    PerformanceTelemetry::increment("privacy_refresh.excluded_domain_source", 1,
                                    {{"source", ExcludedDomainProbe::rawValue(ExcludedDomainProbe::telemetrySource(candidates))},
                                     {"outcome", caseName(state)}});
    return state;
}

// --- Triggers ---

KeystrokeCapture::FrontAppContext KeystrokeCapture::frontAppContext(const ActiveWindow& window) const {
    FrontAppContext context;
    context.keysNotVisible = window.keysNotVisible;
    if (window.windowId == 0 && window.applicationId.empty()) return context;
    context.processId = window.processId;
    context.ownWindow = window.isOwnWindow;
    for (const auto* name : {&window.windowClass, &window.windowInstance})
        if (!name->empty()) context.windowClasses.push_back(*name);
    if (!window.applicationId.empty()) {
        context.bundleId = window.applicationId;
        const bool browser = PrivateBrowsingDetector::isKnownBrowser(std::string_view(window.applicationId));
        context.classification = browser ? DomainAppClassification::browserCapable : DomainAppClassification::nonBrowser;
        context.domainState = browser && !excludedDomains_->empty() ? ExcludedDomainState::unknown
                                                                   : ExcludedDomainState::unmatched;
    }
    return context;
}

void KeystrokeCapture::storeFrontAppContext(const FrontAppContext& context) {
    cachedFrontAppBundleId_ = context.bundleId;
    cachedFrontAppProcessID_ = context.processId;
    cachedFrontIsOwnWindow_ = context.ownWindow;
    cachedFrontKeysNotVisible_ = context.keysNotVisible;
    cachedFrontWindowClasses_.clear();
    for (const auto& name : context.windowClasses) cachedFrontWindowClasses_.push_back(foldedApplicationId(name));
    cachedDomainAppClassification_ = context.classification;
    excludedDomainState_ = context.domainState;
}

std::string KeystrokeCapture::readCurrentInputSourceID() const {
    const std::string id = deps_.inputSources->current().id;
    return id.empty() ? std::string("com.apple.keylayout.US") : id;
}

void KeystrokeCapture::installObservers() {
    observers_.clear();
    observers_.push_back(deps_.windows->windowChanged.connect([this](const ActiveWindow& window) {
        postToMain([window](KeystrokeCapture& self) { self.onWindowActivated(window); });
    }));
    observers_.push_back(deps_.windows->titleChanged.connect([this](const ActiveWindow& window) {
        postToMain([window](KeystrokeCapture& self) { self.onWindowRetitled(window); });
    }));
    observers_.push_back(deps_.windows->applicationTerminated.connect([this](const ActiveWindowMonitor::Termination& t) {
        postToMain([pid = t.processId](KeystrokeCapture& self) { self.onApplicationTerminated(pid); });
    }));
    observers_.push_back(deps_.inputSources->changed.connect([this](const InputSourceInfo&) {
        postToMain([](KeystrokeCapture& self) { self.onInputSourceChanged(); });
    }));
    observers_.push_back(deps_.accessibility->focusChanged.connect([this](const FocusedElement& focus) {
        postToMain([focus](KeystrokeCapture& self) { self.onFocusChanged(focus); });
    }));
    observers_.push_back(deps_.accessibility->focusConfirmed.connect([this](const FocusedElement& focus) {
        postToMain([pid = focus.processId](KeystrokeCapture& self) {
            if (pid > 0 && pid == self.focusObservedPID_)
                self.requestPrivacyRefresh(true, PrivacyRefreshReason::focusedElementChange);
        });
    }));
    // Sleep, wake and the screen lock.
    observers_.push_back(deps_.session->willSleep.connect([this] {
        postToMain([](KeystrokeCapture& self) { self.invalidatePrivacyFocusContext(PrivacyRefreshReason::systemSleep); });
    }));
    observers_.push_back(deps_.session->didWake.connect([this] {
        postToMain([](KeystrokeCapture& self) {
            self.invalidatePrivacyFocusContext(PrivacyRefreshReason::systemWake);
            self.requestPrivacyRefresh(true, PrivacyRefreshReason::systemWake);
        });
    }));
    observers_.push_back(deps_.session->lockChanged.connect([this](const bool& locked) {
        postToMain([locked](KeystrokeCapture& self) {
            if (locked) {
                self.invalidatePrivacyFocusContext(PrivacyRefreshReason::screenLock);
            } else {
                self.invalidatePrivacyFocusContext(PrivacyRefreshReason::screenUnlock);
                self.requestPrivacyRefresh(true, PrivacyRefreshReason::screenUnlock);
            }
        });
    }));
}

void KeystrokeCapture::removeObservers() {
    observers_.clear();  // each disconnect waits for a running slot; slots only post
    removeFocusObserver();
}

// Focus events of the accessibility bus are watched for the front process only.
// Not inside our own windows, which are never recorded.
void KeystrokeCapture::installFocusObserver(std::int32_t processId) {
    focusObservedPID_ = cachedFrontIsOwnWindow_ ? 0 : processId;
    watchFrontOnBus(focusObservedPID_);
}
void KeystrokeCapture::removeFocusObserver() {
    focusObservedPID_ = 0;
    watchFrontOnBus(0);
}

// In an X11 session a program that is not on the accessibility bus (xterm)
// still has its keys seen, but never a focus reading: without a bound its
// field would stay "being checked" for as long as it is in front.
void KeystrokeCapture::watchFrontOnBus(std::int32_t processId) {
    if (processId == busWatchPID_) return;
    busWatchPID_ = processId;
    const std::uint64_t watch = ++busWatchGeneration_;
    frontOffBus_ = false;
    if (busWatchTimer_) deps_.timer->cancel(busWatchTimer_);
    busWatchTimer_ = 0;
    if (processId <= 0 || deps_.accessibility->focusedElement().processId == processId) return;
    MainThreadExecutor* main = deps_.mainThread;
    std::weak_ptr<KeystrokeCapture> weak = weak_from_this();
    busWatchTimer_ = deps_.timer->schedule(kOffBusDelay, [main, weak, watch] {
        main->post([weak, watch] {
            if (auto self = weak.lock()) self->markFrontOffBus(watch);
        });
    });
}

void KeystrokeCapture::markFrontOffBus(std::uint64_t watch) {
    if (watch != busWatchGeneration_ || busWatchTimer_ == 0) return;
    busWatchTimer_ = 0;
    const std::int32_t processId = busWatchPID_;
    if (deps_.accessibility->focusedElement().processId == processId) return;
    frontOffBus_ = true;
    updateCaptureStatus(cachedFrontAppBundleId_);
    resolveFreshnessAndNotify();
}

// A focus report of the front program: it is on the bus after all.
void KeystrokeCapture::noteFrontOnBus() {
    if (busWatchTimer_) deps_.timer->cancel(busWatchTimer_);
    busWatchTimer_ = 0;
    frontOffBus_ = false;
}

void KeystrokeCapture::onWindowActivated(const ActiveWindow& window) {
    noteFocusMove(now());
    const FrontAppContext context = frontAppContext(window);
    if (context.bundleId && context.bundleId == cachedFrontAppBundleId_ && context.processId == cachedFrontAppProcessID_ &&
        context.ownWindow == cachedFrontIsOwnWindow_ && context.keysNotVisible == cachedFrontKeysNotVisible_ &&
        context.processId > 0) {
        // Another window of the front application.
        invalidatePrivacyFocusContext(PrivacyRefreshReason::focusedWindowChange);
        requestPrivacyRefresh(true, PrivacyRefreshReason::focusedWindowChange);
        return;
    }
    invalidatePrivacyFocusContext(PrivacyRefreshReason::appSwitch);
    const bool changed = context.bundleId != cachedFrontAppBundleId_;
    storeFrontAppContext(context);
    if (changed) typingDomainClassifier_.setCurrentApp(context.bundleId);
    if (context.processId > 0) installFocusObserver(context.processId);
    else removeFocusObserver();
    syncCallbackState();
    requestPrivacyRefresh(true, PrivacyRefreshReason::appSwitch);
}

// A browser's title follows its tab and page: a focus change inside it.
void KeystrokeCapture::onWindowRetitled(const ActiveWindow& window) {
    if (cachedDomainAppClassification_ != DomainAppClassification::browserCapable) return;
    if (window.processId != cachedFrontAppProcessID_) return;
    invalidatePrivacyFocusContext(PrivacyRefreshReason::focusedElementChange, true);
    requestPrivacyRefresh(false, PrivacyRefreshReason::focusedElementChange);
}

void KeystrokeCapture::onApplicationTerminated(std::int32_t processId) {
    if (processId <= 0 || processId != focusObservedPID_) return;
    invalidatePrivacyFocusContext(PrivacyRefreshReason::appSwitch);
    removeFocusObserver();
}

// A focus change is first seen as `resolving`: the decision made for the old
// focus is dropped at once; its reading (`resolved` or `failed`) then asks for
// a debounced refresh.
void KeystrokeCapture::onFocusChanged(const FocusedElement& focus) {
    if (focusObservedPID_ <= 0 || focus.processId != focusObservedPID_) return;
    noteFrontOnBus();
    if (focus.inPlace) return onFocusedObjectChanged(focus);
    invalidatePrivacyFocusContext(PrivacyRefreshReason::focusedElementChange);
    if (focus.state == FocusedElement::State::resolved || focus.state == FocusedElement::State::failed)
        requestPrivacyRefresh(false, PrivacyRefreshReason::focusedElementChange);
}

// The object typed into changed where it is (a field switched to password
// mode, its window renamed): the keys typed from the notice on are held until
// it is read again and the focus confirmed. A word in progress goes on unless
// the object turned out a password field or could not be read.
void KeystrokeCapture::onFocusedObjectChanged(const FocusedElement& focus) {
    const bool unsafe = focus.state == FocusedElement::State::failed ||
                        (focus.state == FocusedElement::State::resolved && focus.isPasswordField);
    invalidatePrivacyFocusContext(PrivacyRefreshReason::focusedElementChange,
                                  unsafe ? ContextBreak::inPlace : ContextBreak::recheck);
    if (focus.state != FocusedElement::State::resolving)
        requestPrivacyRefresh(true, PrivacyRefreshReason::focusedElementChange);
}

void KeystrokeCapture::onInputSourceChanged() {
    invalidatePrivacyFocusContext(PrivacyRefreshReason::inputSourceChange, true);
    currentInputSourceID_ = readCurrentInputSourceID();
    syncCallbackState();
    requestPrivacyRefresh(true, PrivacyRefreshReason::inputSourceChange);
}

void KeystrokeCapture::startSecureInputMonitor(std::uint64_t generation) {
    stopSecureInputMonitor();
    secureInputMonitorGeneration_ = generation;
    secureInputConnection_ = deps_.secureInput->changed.connect([this, generation](const SecureInputState&) {
        postToMain([generation](KeystrokeCapture& self) { self.applySecureInputReading(generation); });
    });
    applySecureInputReading(generation);  // the first reading at once
    scheduleSecureInputPoll(generation);
}

void KeystrokeCapture::scheduleSecureInputPoll(std::uint64_t generation) {
    MainThreadExecutor* main = deps_.mainThread;
    std::weak_ptr<KeystrokeCapture> weak = weak_from_this();
    secureInputPollTimer_ = deps_.timer->schedule(kSecureInputPollInterval, [main, weak, generation] {
        main->post([weak, generation] {
            auto self = weak.lock();
            if (!self || self->secureInputMonitorGeneration_ != generation) return;
            self->applySecureInputReading(generation);
            self->scheduleSecureInputPoll(generation);
        });
    });
}

void KeystrokeCapture::stopSecureInputMonitor() {
    secureInputConnection_.disconnect();
    if (secureInputPollTimer_) deps_.timer->cancel(secureInputPollTimer_);
    secureInputPollTimer_ = 0;
    secureInputMonitorGeneration_.reset();
}

void KeystrokeCapture::applySecureInputReading(std::uint64_t generation) {
    if (!isLifecycleRunning(generation)) return;
    const SecureInputState reading = deps_.secureInput->state();
    const bool active = reading.active();
    const bool lockChanged = std::exchange(sessionLocked_, reading.sessionLocked) != reading.sessionLocked;
    if (active == secureInputActive_) {
        if (lockChanged) updateCaptureStatus(cachedFrontAppBundleId_);
        return;
    }
    secureInputActive_ = active;
    if (active) {
        const std::uint64_t serial = currentFocusSerial();
        {
            std::lock_guard lock(callbackMutex_);
            callback_.secureInputEnabled = true;
            invalidateCallbackContextLocked(std::nullopt, ContextBreak::focusInput, serial);
        }
        updateCaptureStatus(cachedFrontAppBundleId_);
    } else {
        invalidatePrivacyFocusContext(PrivacyRefreshReason::forcedFollowup);
        requestPrivacyRefresh(true, PrivacyRefreshReason::forcedFollowup);
    }
}

void KeystrokeCapture::refreshCaptureContext() {
    if (deps_.mainThread->isMainThread()) return refreshCaptureContextOnMain();
    auto done = std::make_shared<std::promise<void>>();
    auto finished = done->get_future();
    deps_.mainThread->post([weak = weak_from_this(), done] {
        if (auto self = weak.lock()) self->refreshCaptureContextOnMain();
        done->set_value();
    });
    finished.wait();
}

void KeystrokeCapture::refreshCaptureContextOnMain() {
    cancelPendingPrivacyWork();
    const FrontAppContext context = frontAppContext(deps_.windows->current());
    if (context.bundleId != cachedFrontAppBundleId_ || context.processId != cachedFrontAppProcessID_)
        invalidatePrivacyFocusContext(PrivacyRefreshReason::synchronousGate);
    const bool changed = context.bundleId != cachedFrontAppBundleId_;
    storeFrontAppContext(context);
    if (changed) typingDomainClassifier_.setCurrentApp(context.bundleId);
    if (context.processId > 0) installFocusObserver(context.processId);
    else removeFocusObserver();
    currentInputSourceID_ = readCurrentInputSourceID();
    refreshPrivacyState(PrivacyRefreshReason::synchronousGate, now(), 0);
}

}  // namespace tarnwick
