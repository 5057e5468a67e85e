// The bridge between the main side's privacy decision and the key event
// callback: the mirror, generations, buffering, validation and publishing.
#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "capture/KeystrokeCaptureInternal.hpp"
#include "diagnostics/PerformanceTelemetry.hpp"
#include "platform/CapturePermission.hpp"
#include "platform/VirtualKeyCode.hpp"
#include "shared/NotificationCenter.hpp"

namespace tarnwick {
namespace {

// The first user-perceived character of a key's text (at most 4 UTF-16 units).
std::optional<std::string> firstCharacter(const std::string& text) {
    if (text.empty()) return std::nullopt;
    if (text.size() == 1) return text;
    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        return U_SUCCESS(status) ? std::move(it) : nullptr;
    }();
    if (!iterator) return text;
    UErrorCode status = U_ZERO_ERROR;
    UText* ut = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
    if (U_FAILURE(status)) return text;
    iterator->setText(ut, status);
    const int32_t end = iterator->next();
    utext_close(ut);
    if (U_FAILURE(status) || end <= 0) return text;
    return text.substr(0, static_cast<std::size_t>(end));
}

UChar32 firstCodePoint(const std::string& text) {
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    int32_t i = 0;
    UChar32 c = -1;
    U8_NEXT(s, i, static_cast<int32_t>(text.size()), c);
    return c;
}

bool isWordBoundaryKey(const KeystrokeEvent& event) {
    const auto code = event.keycode;
    if (code == VirtualKeyCode::returnKey || code == VirtualKeyCode::tab || code == VirtualKeyCode::keypadEnter ||
        (code >= VirtualKeyCode::leftArrow && code <= VirtualKeyCode::upArrow))
        return true;
    if (!event.character) return false;
    if (*event.character == " ") return true;
    const UChar32 c = firstCodePoint(*event.character);
    return c >= 0 && u_ispunct(c) && c != 0x27 && c != 0x2D && c != 0x2019;
}

// Return and Enter (a default button, a sent message) and Escape (a dialog
// closed) can move the focus: the text after them needs a fresh decision.
bool isFocusMovingKey(std::uint16_t code) {
    return code == VirtualKeyCode::returnKey || code == VirtualKeyCode::keypadEnter || code == VirtualKeyCode::escape;
}

int modifierFlagsOf(std::uint64_t flags) {
    const bool shift = flags & EventFlags::shift;
    const bool option = flags & EventFlags::option;
    if (option && shift) return 3;
    if (option) return 2;
    return shift ? 1 : 0;
}

}  // namespace

bool KeystrokeCapture::CallbackSnapshot::allowsCapture(std::int32_t pid) const {
    return isCaptureAllowed && !secureInputEnabled && pid >= 1 && authorizedPID >= 1 && authorizedPID == pid &&
           authorizedGeneration && *authorizedGeneration == contextGeneration;
}

KeystrokeCapture::CallbackSnapshot KeystrokeCapture::makeCallbackSnapshot() const {
    std::lock_guard lock(callbackMutex_);
    const auto& c = callback_;
    return CallbackSnapshot{c.frontAppBundleId,      c.inputSourceID,       c.excludedDomains,
                            c.domainAppClassification, c.cachedCaptureAllowed, c.cachedLastPrivacyRefreshAt,
                            c.authorizedPID,         c.contextGeneration,   c.validatedGeneration,
                            c.secureInputEnabled,    c.focusedTerminal,     c.holdPID};
}

KeystrokeCapture::AdmissionResult KeystrokeCapture::callbackAdmission(bool validationAllowed, double lastRefreshAt,
                                                                      double at) const {
    if (lastRefreshAt == kDistantPast) return {PrivacyPolicyFreshness::unknown, true, false};
    if (at - lastRefreshAt > kPrivacyStateStaleInterval) return {PrivacyPolicyFreshness::stale, true, false};
    return {PrivacyPolicyFreshness::fresh, false, validationAllowed};
}

void KeystrokeCapture::handleTapEvent(const RawInputEvent& raw) {
    if (!tapEnabled_.load(std::memory_order_acquire) && raw.type != RawInputEvent::Type::sourceDisabled) return;
    switch (raw.type) {
    case RawInputEvent::Type::mouseDown:
        noteFocusMove(now());
        invalidateAndRequestFromTap(false);
        return;
    case RawInputEvent::Type::sourceDisabled:
        handleSourceDisabled();
        return;
    case RawInputEvent::Type::keyDown:
        if ((raw.flags & (EventFlags::command | EventFlags::control)) || raw.keyCode == VirtualKeyCode::tab) {
            noteFocusMove(now());
            invalidateAndRequestFromTap(false);
            return;
        }
        if (isFocusMovingKey(raw.keyCode)) noteFocusMove(now());
        handleKeyEvent(raw);
        return;
    case RawInputEvent::Type::keyUp:
        handleKeyEvent(raw);
        return;
    case RawInputEvent::Type::flagsChanged: return;
    }
}

void KeystrokeCapture::invalidateAndRequestFromTap(bool droppedSegment) {
    {
        std::lock_guard lock(callbackMutex_);
        const std::int32_t held = heldProcessLocked();
        invalidateCallbackContextLocked(std::nullopt, droppedSegment);
        holdAfterFocusMoveLocked(held);
    }
    requestCallbackRefresh(std::nullopt);
}

// The process whose keys capture was taking (or was already holding) before
// an input that may move the focus inside it.
std::int32_t KeystrokeCapture::heldProcessLocked() const {
    const auto& c = callback_;
    const bool allowed = c.cachedCaptureAllowed && c.validatedGeneration == c.contextGeneration && !c.secureInputEnabled;
    return allowed ? c.authorizedPID : c.holdPID;
}

void KeystrokeCapture::holdAfterFocusMoveLocked(std::int32_t pid) { callback_.holdPID = pid; }

void KeystrokeCapture::holdForFocusConfirmation(std::uint64_t generation, std::int32_t pid) {
    std::lock_guard lock(callbackMutex_);
    if (callback_.contextGeneration == generation && !callback_.secureInputEnabled) callback_.holdPID = pid;
}

void KeystrokeCapture::handleKeyEvent(const RawInputEvent& raw) {
    const bool isKeyDown = raw.type == RawInputEvent::Type::keyDown;
    const double at = now();
    const CallbackSnapshot snapshot = makeCallbackSnapshot();
    const std::int32_t pid = raw.targetProcessId;

    const bool focusMovingKey = isKeyDown && isFocusMovingKey(raw.keyCode);
    if (!snapshot.allowsCapture(pid) && snapshot.holdPID >= 1 && snapshot.holdPID == pid && !snapshot.secureInputEnabled) {
        // The focus is being confirmed after an input that may have moved it:
        // held as a stale decision's events are, released only once a refresh
        // that confirmed the focus after that input allows capture.
        const KeystrokeEvent event = makeKeystrokeEvent(raw, snapshot);
        if (isKeyDown) clearDiscardingAtWordBoundary(event);
        PerformanceTelemetry::increment("privacy_callback.blocked_policy_not_fresh", 1, {{"freshness", "stale"}});
        bufferFreshnessBlockedEvent(event, PrivacyPolicyFreshness::stale, at);
        {
            std::lock_guard lock(callbackMutex_);
            callback_.rollover.clearKeyTimes();
        }
        requestCallbackRefresh(std::nullopt);
        if (focusMovingKey) {
            if (const auto next = advanceGenerationForBoundary(snapshot.contextGeneration)) requestCallbackRefresh(*next);
        }
        return;
    }
    if (!snapshot.allowsCapture(pid)) {
        {
            std::lock_guard lock(callbackMutex_);
            invalidateCallbackContextLocked(std::nullopt, isKeyDown);
        }
        requestCallbackRefresh(std::nullopt);
        std::lock_guard lock(callbackMutex_);
        callback_.rollover.clearKeyTimes();
        return;
    }

    KeystrokeEvent event = makeKeystrokeEvent(raw, snapshot);

    const AdmissionResult admission = callbackAdmission(true, snapshot.lastRefreshAt, at);
    if (admission.requestRefresh) requestCallbackRefresh(std::nullopt);
    if (isKeyDown) clearDiscardingAtWordBoundary(event);

    if (admission.validate) {
        std::vector<KeystrokeEvent> events = takeBufferedEventsForFlush(at);
        events.push_back(std::move(event));
        validateAndPublish(events, snapshot, pid, at);
    } else {
        PerformanceTelemetry::increment("privacy_callback.blocked_policy_not_fresh", 1,
                                        {{"freshness", rawValue(admission.freshness)}});
        if (admission.freshness == PrivacyPolicyFreshness::stale)
            PerformanceTelemetry::recordSample("privacy_callback.stale_age_ms", (at - snapshot.lastRefreshAt) * 1000.0);
        bufferFreshnessBlockedEvent(event, admission.freshness, at);
        std::lock_guard lock(callbackMutex_);
        callback_.rollover.clearKeyTimes();
    }

    if (focusMovingKey) {
        if (const auto next = advanceGenerationForBoundary(snapshot.contextGeneration)) requestCallbackRefresh(*next);
    }
}

KeystrokeEvent KeystrokeCapture::makeKeystrokeEvent(const RawInputEvent& raw, const CallbackSnapshot& snapshot) {
    const bool isKeyDown = raw.type == RawInputEvent::Type::keyDown;
    KeystrokeEvent event;
    event.keycode = raw.keyCode;
    event.character = firstCharacter(raw.text);
    event.timestamp = raw.timestamp;
    event.isKeyDown = isKeyDown;
    event.isAutorepeat = isKeyDown && raw.isAutorepeat;
    event.flags = raw.flags;
    event.modifierFlags = modifierFlagsOf(raw.flags);
    event.appBundleId =
        snapshot.focusedTerminal ? std::optional<std::string>(kFocusedTerminalApplicationId) : snapshot.bundleId;
    event.inputSourceID = snapshot.inputSourceID;
    return event;
}

void KeystrokeCapture::clearDiscardingAtWordBoundary(const KeystrokeEvent& event) {
    if (!isWordBoundaryKey(event)) return;
    std::lock_guard lock(callbackMutex_);
    callback_.discardingUncertainSegment = false;
}

void KeystrokeCapture::clearBufferLocked() {
    callback_.buffered.clear();
    PerformanceTelemetry::setGauge("privacy_callback.buffer_depth", 0);
}

void KeystrokeCapture::bufferFreshnessBlockedEvent(const KeystrokeEvent& event, PrivacyPolicyFreshness freshness,
                                                   double at) {
    bool indicatorChanged = false;
    {
        std::lock_guard lock(callbackMutex_);
        auto& c = callback_;
        bool expired = false;
        const bool anyOld = std::any_of(c.buffered.begin(), c.buffered.end(),
                                        [at](const BufferedEvent& b) { return at - b.enqueuedAt > kCallbackBufferMaxAge; });
        if (anyOld) {
            PerformanceTelemetry::increment("privacy_callback.buffer_drop", static_cast<std::int64_t>(c.buffered.size()),
                                            {{"reason", "age_expired"}});
            clearBufferLocked();
            c.discardingUncertainSegment = true;
            emitLocked(CaptureInputDiscontinuity::droppedTextSegment);
            expired = true;
        }
        if (!c.transientIndicator || *c.transientIndicator != freshness) {
            c.transientIndicator = freshness;
            indicatorChanged = true;
        }
        if (!expired && !c.discardingUncertainSegment && freshness == PrivacyPolicyFreshness::stale) {
            ++c.pendingFreshnessBlockedEvents;
            const std::size_t before = c.buffered.size();
            c.buffered.push_back({event, at});
            if (before >= static_cast<std::size_t>(kCallbackBufferMaxEvents)) {
                const auto removed = static_cast<std::int64_t>(c.buffered.size());
                c.buffered.clear();
                c.discardingUncertainSegment = true;
                PerformanceTelemetry::increment("privacy_callback.buffer_drop", removed, {{"reason", "overflow"}});
                emitLocked(CaptureInputDiscontinuity::droppedTextSegment);
            }
            PerformanceTelemetry::setGauge("privacy_callback.buffer_depth", static_cast<double>(c.buffered.size()));
        }
    }
    if (indicatorChanged) postStatusNotification();
}

std::vector<KeystrokeEvent> KeystrokeCapture::takeBufferedEventsForFlush(double at) {
    std::lock_guard lock(callbackMutex_);
    auto& c = callback_;
    std::vector<KeystrokeEvent> taken;
    if (c.buffered.empty()) return taken;
    const bool anyOld = std::any_of(c.buffered.begin(), c.buffered.end(),
                                    [at](const BufferedEvent& b) { return at - b.enqueuedAt > kCallbackBufferMaxAge; });
    if (anyOld) {
        PerformanceTelemetry::increment("privacy_callback.buffer_drop", static_cast<std::int64_t>(c.buffered.size()),
                                        {{"reason", "age_expired"}});
        clearBufferLocked();
        c.discardingUncertainSegment = true;
        emitLocked(CaptureInputDiscontinuity::droppedTextSegment);
        return taken;
    }
    taken.reserve(c.buffered.size());
    for (auto& b : c.buffered) taken.push_back(std::move(b.event));
    PerformanceTelemetry::increment("privacy_callback.buffer_flush", static_cast<std::int64_t>(taken.size()));
    clearBufferLocked();
    return taken;
}

void KeystrokeCapture::validateAndPublish(const std::vector<KeystrokeEvent>& events, const CallbackSnapshot& snapshot,
                                          std::int32_t pid, double callbackTime) {
    const std::uint64_t generation = snapshot.contextGeneration;
    for (const auto& event : events) {
        Admission admission;
        {
            std::lock_guard lock(callbackMutex_);
            auto& c = callback_;
            int waiting = 0;
            for (const auto& [g, n] : c.pendingValidations) waiting += n;
            if (c.contextGeneration != generation) {
                admission = Admission::stale;
            } else if (waiting > kCallbackValidationMaxEvents - 1) {
                admission = Admission::capacity;
            } else {
                ++c.pendingValidations[generation];
                if (event.isKeyDown) ++c.pendingKeyDownValidations[generation];
                admission = Admission::accepted;
            }
        }
        if (admission == Admission::stale) return;
        if (admission == Admission::capacity) {
            PerformanceTelemetry::increment("privacy_callback.validation_drop", 1, {{"reason", "capacity"}});
            bool advanced = false;
            {
                std::lock_guard lock(callbackMutex_);
                auto& c = callback_;
                if (c.contextGeneration == generation) {
                    c.contextGeneration = generation + 1;
                    c.validatedGeneration.reset();
                    c.cachedCaptureAllowed = false;
                    clearBufferLocked();
                    c.cachedLastPrivacyRefreshAt = kDistantPast;
                    advanced = true;
                    if (event.isKeyDown || c.pendingKeyDownValidations.contains(generation)) {
                        c.discardingUncertainSegment = true;
                        emitLocked(CaptureInputDiscontinuity::droppedTextSegment);
                    } else {
                        c.rollover.clearKeyTimes();
                    }
                }
            }
            if (advanced) {
                callbackPrivacyValidationQueue_->async([weak = weak_from_this(), next = generation + 1] {
                    if (auto self = weak.lock()) self->requestCallbackRefresh(next);
                });
            }
            return;
        }
        callbackPrivacyValidationQueue_->async([weak = weak_from_this(), event, generation, callbackTime, snapshot, pid] {
            if (auto self = weak.lock()) self->validateCallbackEvent(event, generation, callbackTime, snapshot, pid);
        });
    }
}

void KeystrokeCapture::validateCallbackEvent(const KeystrokeEvent& event, std::uint64_t generation, double callbackTime,
                                             const CallbackSnapshot& snapshot, std::int32_t pid) {
    validateOne(event, generation, callbackTime, snapshot, pid);
    drainOutbox();
}

void KeystrokeCapture::validateOne(const KeystrokeEvent& event, std::uint64_t generation, double callbackTime,
                                   const CallbackSnapshot& snapshot, std::int32_t pid) {
    if (now() - callbackTime > kCallbackValidationMaxAge) {
        PerformanceTelemetry::increment("privacy_callback.validation_drop", 1, {{"reason", "timeout"}});
        releaseAsDropped(generation, event.isKeyDown);
        finishValidation(generation, event.isKeyDown);
        return;
    }
    const CallbackSnapshot fresh = makeCallbackSnapshot();
    const AdmissionResult admission = callbackAdmission(fresh.isCaptureAllowed, fresh.lastRefreshAt, now());
    const bool drainAuthorized = isSubmissionDrainAuthorized(generation, snapshot, pid, fresh.secureInputEnabled);
    const bool mayPublish = drainAuthorized ||
                            (admission.validate && fresh.bundleId == snapshot.bundleId &&
                             fresh.contextGeneration == generation && fresh.allowsCapture(pid) &&
                             fresh.authorizedGeneration == generation);
    if (mayPublish && deps_.permission->isTrusted()) {
        if (!commitValidatedEvent(generation, snapshot, pid, fresh, event)) releaseAsDropped(generation, event.isKeyDown);
        finishValidation(generation, event.isKeyDown);
        return;
    }
    bool drained;
    {
        std::lock_guard lock(callbackMutex_);
        drained = dropFromDrainLocked(generation, event.isKeyDown);
    }
    if (!drained) {
        std::optional<std::uint64_t> next;
        {
            std::lock_guard lock(callbackMutex_);
            next = invalidateCallbackContextLocked(generation, event.isKeyDown);
        }
        if (next) requestCallbackRefresh(*next);
    }
    finishValidation(generation, event.isKeyDown);
}

bool KeystrokeCapture::isSubmissionDrainAuthorized(std::uint64_t generation, const CallbackSnapshot& s,
                                                   std::int32_t pid, bool secureInputNow) const {
    {
        std::lock_guard lock(callbackMutex_);
        if (!callback_.submissionDrainGenerations.contains(generation)) return false;
    }
    return s.isCaptureAllowed && !secureInputNow && pid >= 1 && s.authorizedPID >= 1 && s.authorizedPID == pid &&
           s.authorizedGeneration && *s.authorizedGeneration == s.contextGeneration;
}

namespace {
bool sameDomains(const std::shared_ptr<const std::set<std::string>>& a,
                 const std::shared_ptr<const std::set<std::string>>& b) {
    if (a == b) return true;
    const bool aEmpty = !a || a->empty(), bEmpty = !b || b->empty();
    if (aEmpty || bEmpty) return aEmpty == bEmpty;
    return *a == *b;
}
}  // namespace

bool KeystrokeCapture::commitValidatedEvent(std::uint64_t generation, const CallbackSnapshot& s, std::int32_t pid,
                                            const CallbackSnapshot& n, const KeystrokeEvent& event) {
    std::lock_guard lock(callbackMutex_);
    const auto& c = callback_;
    bool publish;
    if (c.submissionDrainGenerations.contains(generation)) {
        publish = c.frontAppBundleId == s.bundleId && sameDomains(c.excludedDomains, s.excludedDomains) &&
                  s.isCaptureAllowed && !c.secureInputEnabled && pid >= 1 && s.authorizedPID >= 1 &&
                  s.authorizedPID == pid && s.authorizedGeneration && *s.authorizedGeneration == s.contextGeneration;
    } else {
        publish = c.frontAppBundleId == n.bundleId && sameDomains(c.excludedDomains, n.excludedDomains) &&
                  c.contextGeneration == generation && c.cachedCaptureAllowed && !c.secureInputEnabled && pid >= 1 &&
                  c.authorizedPID >= 1 && c.authorizedPID == pid && c.validatedGeneration == generation;
    }
    if (publish) emitLocked(event);
    return publish;
}

bool KeystrokeCapture::dropFromDrainLocked(std::uint64_t generation, bool isKeyDown) {
    auto& c = callback_;
    if (c.submissionDrainGenerations.erase(generation) == 0) return false;
    if (isKeyDown || c.pendingKeyDownValidations.contains(generation)) {
        c.discardingUncertainSegment = true;
        emitLocked(CaptureInputDiscontinuity::droppedTextSegment);
    } else {
        c.rollover.clearKeyTimes();
    }
    return true;
}

void KeystrokeCapture::releaseAsDropped(std::uint64_t generation, bool isKeyDown) {
    std::lock_guard lock(callbackMutex_);
    if (dropFromDrainLocked(generation, isKeyDown)) return;
    auto& c = callback_;
    if (c.contextGeneration != generation) return;
    if (isKeyDown) {
        c.discardingUncertainSegment = true;
        emitLocked(CaptureInputDiscontinuity::droppedTextSegment);
    } else {
        c.rollover.clearKeyTimes();
    }
}

void KeystrokeCapture::finishValidation(std::uint64_t generation, bool isKeyDown) {
    std::lock_guard lock(callbackMutex_);
    auto& c = callback_;
    if (auto it = c.pendingValidations.find(generation); it != c.pendingValidations.end() && --it->second <= 0) {
        c.pendingValidations.erase(it);
        c.submissionDrainGenerations.erase(generation);
    }
    if (isKeyDown) {
        if (auto it = c.pendingKeyDownValidations.find(generation);
            it != c.pendingKeyDownValidations.end() && --it->second <= 0)
            c.pendingKeyDownValidations.erase(it);
    }
}

std::optional<std::uint64_t> KeystrokeCapture::advanceGenerationForBoundary(std::uint64_t generation) {
    std::lock_guard lock(callbackMutex_);
    auto& c = callback_;
    if (c.contextGeneration != generation) return std::nullopt;
    const auto waitingIt = c.pendingValidations.find(generation);
    const int waiting = waitingIt == c.pendingValidations.end() ? 0 : waitingIt->second;
    const std::size_t buffered = c.buffered.size();
    if (waiting > 0) c.submissionDrainGenerations.insert(generation);
    c.holdPID = heldProcessLocked();
    ++c.contextGeneration;
    c.validatedGeneration.reset();
    c.authorizedPID = 0;
    c.cachedCaptureAllowed = false;
    clearBufferLocked();
    c.cachedLastPrivacyRefreshAt = kDistantPast;
    if (buffered > 0) {
        c.submissionDrainGenerations.erase(generation);
        c.discardingUncertainSegment = true;
        emitLocked(CaptureInputDiscontinuity::droppedTextSegment);
    } else if (waiting == 0) {
        emitLocked(CaptureInputDiscontinuity::contextTransition);
    }
    return c.contextGeneration;
}

std::optional<std::uint64_t> KeystrokeCapture::invalidateCallbackContextLocked(std::optional<std::uint64_t> expected,
                                                                               bool droppedSegment) {
    auto& c = callback_;
    if (expected && *expected != c.contextGeneration) return std::nullopt;
    const std::size_t buffered = c.buffered.size();
    ++c.contextGeneration;
    c.cachedCaptureAllowed = false;
    c.cachedLastPrivacyRefreshAt = kDistantPast;
    c.holdPID = 0;
    if (buffered > 0) clearBufferLocked();
    if (buffered > 0) {
        c.discardingUncertainSegment = true;
        emitLocked(CaptureInputDiscontinuity::droppedTextSegment);
    } else {
        emitLocked(droppedSegment ? CaptureInputDiscontinuity::droppedTextSegment
                                  : CaptureInputDiscontinuity::contextTransition);
    }
    return c.contextGeneration;
}

void KeystrokeCapture::invalidateCallbackContextNow() {
    std::lock_guard lock(callbackMutex_);
    invalidateCallbackContextLocked(std::nullopt, false);
}

void KeystrokeCapture::requestCallbackRefresh(std::optional<std::uint64_t> generation) {
    std::uint64_t target;
    {
        std::lock_guard lock(callbackMutex_);
        auto& c = callback_;
        target = generation.value_or(c.contextGeneration);
        if ((generation && *generation != c.contextGeneration) || c.refreshRequestGeneration == target) return;
        c.refreshRequestGeneration = target;
    }
    postToMain([target](KeystrokeCapture& self) {
        bool current;
        {
            std::lock_guard lock(self.callbackMutex_);
            auto& c = self.callback_;
            if (c.refreshRequestGeneration != target) return;
            c.refreshRequestGeneration.reset();
            current = c.contextGeneration == target;
        }
        if (current) self.requestPrivacyRefresh(true, PrivacyRefreshReason::staleSafetyNet);
    });
}

bool KeystrokeCapture::markCallbackValidated(std::uint64_t generation) {
    std::lock_guard lock(callbackMutex_);
    if (callback_.contextGeneration != generation) return false;
    callback_.validatedGeneration = generation;
    return true;
}

bool KeystrokeCapture::resolveFreshnessAfterRefresh(bool allowed) {
    std::lock_guard lock(callbackMutex_);
    auto& c = callback_;
    c.holdPID = 0;  // decided: keys are taken or dropped from here on
    if (c.pendingFreshnessBlockedEvents >= 1) {
        const char* outcome = allowed ? "potential_false_block" : "confirmed_privacy_block";
        PerformanceTelemetry::increment("privacy_callback.false_block_audit", c.pendingFreshnessBlockedEvents,
                                        {{"outcome", outcome}});
        PerformanceTelemetry::recordEvent("privacy_callback.false_block_audit",
                                          {{"outcome", outcome}, {"count", std::to_string(c.pendingFreshnessBlockedEvents)}});
        c.pendingFreshnessBlockedEvents = 0;
    }
    if (!allowed && !c.buffered.empty()) {
        PerformanceTelemetry::increment("privacy_callback.buffer_drop", static_cast<std::int64_t>(c.buffered.size()),
                                        {{"reason", "post_refresh_disallowed"}});
        clearBufferLocked();
        c.discardingUncertainSegment = true;
        emitLocked(CaptureInputDiscontinuity::droppedTextSegment);
    }
    if (c.transientIndicator) {
        c.transientIndicator.reset();
        return true;
    }
    return false;
}

void KeystrokeCapture::resetCallbackState() {
    std::lock_guard lock(callbackMutex_);
    auto& c = callback_;
    ++c.contextGeneration;
    c.validatedGeneration.reset();
    c.authorizedPID = 0;
    c.holdPID = 0;
    c.cachedCaptureAllowed = false;
    clearBufferLocked();
    c.discardingUncertainSegment = false;
    c.submissionDrainGenerations.clear();
    c.refreshRequestGeneration.reset();
    c.pendingFreshnessBlockedEvents = 0;
    c.transientIndicator.reset();
}

void KeystrokeCapture::emitLocked(Publication publication) {
    callback_.outbox.push_back(std::move(publication));
    // A validation running on the queue sends the outbox itself before it ends.
    if (callback_.drainScheduled || callbackPrivacyValidationQueue_->isCurrent()) return;
    callback_.drainScheduled = true;
    callbackPrivacyValidationQueue_->async([weak = weak_from_this()] {
        if (auto self = weak.lock()) self->drainOutbox();
    });
}

void KeystrokeCapture::drainOutbox() {
    std::vector<Publication> batch;
    for (;;) {
        {
            std::lock_guard lock(callbackMutex_);
            if (callback_.outbox.empty()) {
                callback_.drainScheduled = false;
                return;
            }
            batch.swap(callback_.outbox);
        }
        for (const auto& item : batch) {
            if (const auto* event = std::get_if<KeystrokeEvent>(&item)) keystrokePublisher.emit(*event);
            else inputDiscontinuityPublisher.emit(std::get<CaptureInputDiscontinuity>(item));
        }
        {
            std::lock_guard lock(callbackMutex_);
            for (const auto& item : batch) {
                const auto* event = std::get_if<KeystrokeEvent>(&item);
                if (!event || event->isAutorepeat) continue;
                if (event->isKeyDown) {
                    callback_.rollover.recordKeyDown(event->keycode, event->flags, event->timestamp);
                    if (event->character) callback_.rollover.observeCharacter(*event->character);
                } else {
                    callback_.rollover.recordKeyUp(event->keycode, event->timestamp);
                }
            }
        }
        batch.clear();
    }
}

void KeystrokeCapture::drainValidationQueue() {
    if (callbackPrivacyValidationQueue_->isCurrent()) return;
    // Twice: validations queued first may queue the publication drain behind them.
    callbackPrivacyValidationQueue_->sync([] {});
    callbackPrivacyValidationQueue_->sync([] {});
}

std::optional<std::string> KeystrokeCapture::transientPrivacyIndicatorText() const {
    std::lock_guard lock(callbackMutex_);
    const auto& indicator = callback_.transientIndicator;
    if (indicator && (*indicator == PrivacyPolicyFreshness::stale || *indicator == PrivacyPolicyFreshness::unknown))
        return std::string("Privacy check refreshing");
    return std::nullopt;
}

std::optional<double> KeystrokeCapture::sessionRolloverRatio() const {
    std::lock_guard lock(callbackMutex_);
    const auto& r = callback_.rollover;
    if (r.totalBigramCount < 30) return std::nullopt;
    return static_cast<double>(r.rolloverCount) / static_cast<double>(r.totalBigramCount);
}

void KeystrokeCapture::resetRolloverTracker() {
    std::lock_guard lock(callbackMutex_);
    callback_.rollover.reset();
}

std::uint64_t KeystrokeCapture::currentCallbackGeneration() const {
    std::lock_guard lock(callbackMutex_);
    return callback_.contextGeneration;
}

std::uint64_t KeystrokeCapture::callbackContextGenerationForTesting() const { return currentCallbackGeneration(); }

void KeystrokeCapture::postStatusNotification() {
    postToMain([](KeystrokeCapture& self) { self.deps_.notifications->post(Notifications::captureStatusDidChange, &self); });
}

}  // namespace tarnwick
