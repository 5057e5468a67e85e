// The bridge between the main side's privacy decision and the key event
// callback: the mirror, generations, buffering, validation and publishing.
#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>

#include "capture/KeystrokeCaptureInternal.hpp"
#include "capture/WordLifecycleFSM.hpp"
#include "diagnostics/PerformanceTelemetry.hpp"
#include "platform/AccessibilityMonitor.hpp"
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

// A key after which the next key starts a new word.
bool endsWord(const KeystrokeEvent& event) {
    return isWordBoundaryKey(event) || (event.isKeyDown && isFocusMovingKey(event.keycode));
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
                            c.secureInputEnabled,    c.focusedTerminal,     c.frontPID,
                            c.ownWindowPID,          c.decidedAgainst};
}

KeystrokeCapture::AdmissionResult KeystrokeCapture::callbackAdmission(bool validationAllowed, double lastRefreshAt,
                                                                      double at) const {
    if (lastRefreshAt == kDistantPast) return {PrivacyPolicyFreshness::unknown, true, false};
    if (at - lastRefreshAt > kPrivacyStateStaleInterval) return {PrivacyPolicyFreshness::stale, true, false};
    return {PrivacyPolicyFreshness::fresh, false, validationAllowed};
}

void KeystrokeCapture::handleTapEvent(const RawInputEvent& raw) {
    if (!tapEnabled_.load(std::memory_order_acquire) && raw.type != RawInputEvent::Type::sourceDisabled) {
        if (raw.type == RawInputEvent::Type::keyDown) keysLostWhileOff_.store(true, std::memory_order_relaxed);
        return;
    }
    if (keysLostWhileOff_.load(std::memory_order_relaxed) &&
        keysLostWhileOff_.exchange(false, std::memory_order_relaxed))
        breakTextAfterLostKeys();
    switch (raw.type) {
    case RawInputEvent::Type::mouseDown:
        noteFocusMove(now());
        invalidateAndRequestFromTap(false);
        return;
    case RawInputEvent::Type::focusMoved:
        // The program said its focus moved, in order with its keys: like a
        // Tab, the keys after it go to the object it moved to, and every
        // reading of that one is newer than the reading of now. (The notice of
        // the next move drops what is held before it.)
        noteFocusMove(now());
        invalidateAndRequestFromTap(true);
        return;
    case RawInputEvent::Type::sourceDisabled:
        handleSourceDisabled();
        return;
    case RawInputEvent::Type::keyDown:
        if ((raw.flags & (EventFlags::command | EventFlags::control)) || raw.keyCode == VirtualKeyCode::tab) {
            noteFocusMove(now());
            invalidateAndRequestFromTap(raw.keyCode == VirtualKeyCode::tab);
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

// Keys were typed while capture was off (paused, or while the history could
// not be written): the word they belonged to is not known, so what is held or
// half typed from before is dropped and the next key starts a new word.
void KeystrokeCapture::breakTextAfterLostKeys() {
    std::lock_guard lock(callbackMutex_);
    dropHeldLocked("paused");
    emitLocked(CaptureInputDiscontinuity::contextTransition);
}

std::uint64_t KeystrokeCapture::currentFocusSerial() const { return deps_.accessibility->focusedElement().serial; }

// Keys after a Tab never reach the field the Tab was typed in (a toolkit moves
// the focus before it hands on the next key; one that keeps it there has the
// field confirmed live), so that field's reading does not taint them.
void KeystrokeCapture::invalidateAndRequestFromTap(bool tab) {
    const std::uint64_t serial = currentFocusSerial() + (tab ? 1 : 0);
    {
        std::lock_guard lock(callbackMutex_);
        invalidateCallbackContextLocked(std::nullopt, ContextBreak::focusInput, serial);
    }
    requestCallbackRefresh(std::nullopt);
}

void KeystrokeCapture::handleKeyEvent(const RawInputEvent& raw) {
    const bool isKeyDown = raw.type == RawInputEvent::Type::keyDown;
    const double at = now();
    const CallbackSnapshot snapshot = makeCallbackSnapshot();
    const std::int32_t pid = raw.targetProcessId;
    // The program's own windows are never everyday typing: their keys are
    // neither held nor counted as lost.
    if (snapshot.ownWindowPID >= 1 && pid == snapshot.ownWindowPID) return;

    const bool focusMovingKey = isKeyDown && isFocusMovingKey(raw.keyCode);
    const KeystrokeEvent event = makeKeystrokeEvent(raw, snapshot);
    const bool fast = isFasterThanTyping(raw);
    if (!snapshot.allowsCapture(pid)) {
        if (pid < 1 || snapshot.secureInputEnabled || (snapshot.decidedAgainst && pid == snapshot.frontPID)) {
            // Nowhere to record it: a grab, the focus outside the active
            // window, secure input, or a program decided against.
            dropLostKey(event);
            return;
        }
        const std::uint64_t generation = fast ? holdUntilConfirmed(at) : snapshot.contextGeneration;
        holdUndecided(event, pid, at, focusMovingKey ? std::optional(generation) : std::nullopt);
        return;
    }
    if (fast) {
        const std::uint64_t generation = holdUntilConfirmed(at);
        holdUndecided(event, pid, at, focusMovingKey ? std::optional(generation) : std::nullopt);
        return;
    }

    const AdmissionResult admission = callbackAdmission(true, snapshot.lastRefreshAt, at);
    if (admission.requestRefresh) requestCallbackRefresh(std::nullopt);
    if (isKeyDown) clearDiscardingAtWordBoundary(event);

    bool holding;
    {
        std::lock_guard lock(callbackMutex_);
        holding = !callback_.buffered.empty();
    }
    if (admission.validate && !holding) {
        validateAndPublish({event}, snapshot, pid, at);
    } else {
        // Stale, or keys held before this one still wait for their release:
        // this one joins them, so the order holds.
        PerformanceTelemetry::increment("privacy_callback.blocked_policy_not_fresh", 1,
                                        {{"freshness", rawValue(admission.validate ? PrivacyPolicyFreshness::stale
                                                                                   : admission.freshness)}});
        if (admission.freshness == PrivacyPolicyFreshness::stale)
            PerformanceTelemetry::recordSample("privacy_callback.stale_age_ms", (at - snapshot.lastRefreshAt) * 1000.0);
        bufferFreshnessBlockedEvent(event, pid, PrivacyPolicyFreshness::stale, at);
        if (!admission.requestRefresh) requestCallbackRefresh(std::nullopt);
    }

    if (focusMovingKey) {
        if (const auto next = advanceGenerationForBoundary(snapshot.contextGeneration)) requestCallbackRefresh(*next);
    }
}

// Not decided yet for this program: held until a refresh decides.
// `boundaryOf`: the key may move the focus; the context it ends.
void KeystrokeCapture::holdUndecided(const KeystrokeEvent& event, std::int32_t pid, double at,
                                     std::optional<std::uint64_t> boundaryOf) {
    if (event.isKeyDown) clearDiscardingAtWordBoundary(event);
    PerformanceTelemetry::increment("privacy_callback.blocked_policy_not_fresh", 1, {{"freshness", "unknown"}});
    bufferFreshnessBlockedEvent(event, pid, PrivacyPolicyFreshness::unknown, at);
    requestCallbackRefresh(std::nullopt);
    if (boundaryOf) {
        if (const auto next = advanceGenerationForBoundary(*boundaryOf)) requestCallbackRefresh(*next);
    }
}

// Whether this key-down makes four within the fast-input window.
bool KeystrokeCapture::isFasterThanTyping(const RawInputEvent& raw) {
    if (raw.type != RawInputEvent::Type::keyDown || raw.isAutorepeat) return false;
    const std::uint64_t oldest = recentKeyDowns_.front();
    std::rotate(recentKeyDowns_.begin(), recentKeyDowns_.begin() + 1, recentKeyDowns_.end());
    recentKeyDowns_.back() = raw.timestamp;
    return oldest != 0 && raw.timestamp >= oldest &&
           static_cast<double>(raw.timestamp - oldest) < kFastInputWindow * 1e9;
}

// The program in front may not have read this key yet, nor the keys before
// it, so where they went is not known: a form that moves its own focus after
// the user name has the rest in its password field. The decision is made
// again with the focus confirmed after this key; meanwhile the keys are held,
// and the word in progress goes on. Keys still being validated for the old
// decision are published as it allowed.
std::uint64_t KeystrokeCapture::holdUntilConfirmed(double at) {
    noteFocusMove(at);
    const std::uint64_t serial = currentFocusSerial();
    std::lock_guard lock(callbackMutex_);
    auto& c = callback_;
    if (c.pendingValidations.contains(c.contextGeneration)) c.submissionDrainGenerations.insert(c.contextGeneration);
    // The keys still go where the context's keys went: after a Tab, not to
    // the field it left, whose reading may still be the newest.
    invalidateCallbackContextLocked(std::nullopt, ContextBreak::recheck, std::max(serial, c.contextFocusSerial));
    c.heldForPace = true;
    return c.contextGeneration;
}

void KeystrokeCapture::dropLostKey(const KeystrokeEvent& event) {
    const std::uint64_t serial = currentFocusSerial();
    {
        std::lock_guard lock(callbackMutex_);
        invalidateCallbackContextLocked(std::nullopt, ContextBreak::lostKey, serial, &event);
        callback_.rollover.clearKeyTimes();
    }
    requestCallbackRefresh(std::nullopt);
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
    if (!endsWord(event)) return;
    std::lock_guard lock(callbackMutex_);
    callback_.discardingUncertainSegment = false;
}

void KeystrokeCapture::clearBufferLocked() {
    callback_.buffered.clear();
    callback_.heldForPace = false;
    PerformanceTelemetry::setGauge("privacy_callback.buffer_depth", 0);
}

// Drops the held keys. The word pipeline hears of it only when a key-down was
// among them: when the last one ended a word, the next key starts a new one;
// otherwise the rest of that word is not a word.
void KeystrokeCapture::dropHeldLocked(const char* reason) {
    auto& c = callback_;
    if (c.buffered.empty()) return;
    PerformanceTelemetry::increment("privacy_callback.buffer_drop", static_cast<std::int64_t>(c.buffered.size()),
                                    {{"reason", reason}});
    const auto last = std::find_if(c.buffered.rbegin(), c.buffered.rend(),
                                   [](const BufferedEvent& b) { return b.event.isKeyDown; });
    if (last == c.buffered.rend()) c.rollover.clearKeyTimes();
    else noteLostKeyLocked(last->event);
    clearBufferLocked();
}

// A key-down that is never published: one that ends a word lets the next key
// start a new one; any other leaves the rest of its word out.
void KeystrokeCapture::noteLostKeyLocked(const KeystrokeEvent& event) {
    if (!event.isKeyDown) {
        callback_.rollover.clearKeyTimes();
        return;
    }
    emitLocked(endsWord(event) ? CaptureInputDiscontinuity::contextTransition
                               : CaptureInputDiscontinuity::droppedTextSegment);
}

void KeystrokeCapture::bufferFreshnessBlockedEvent(const KeystrokeEvent& event, std::int32_t pid,
                                                   PrivacyPolicyFreshness freshness, double at) {
    bool indicatorChanged = false;
    {
        std::lock_guard lock(callbackMutex_);
        auto& c = callback_;
        if (!c.buffered.empty() && at - c.buffered.front().enqueuedAt > kHeldEventsMaxAge)
            dropHeldLocked("age_expired");
        if (!c.transientIndicator || *c.transientIndicator != freshness) {
            c.transientIndicator = freshness;
            indicatorChanged = true;
        }
        // The rest of a word whose keys were lost is discarded anyway.
        if (!c.discardingUncertainSegment) {
            if (c.buffered.empty()) c.heldFromFocusSerial = c.contextFocusSerial;
            ++c.pendingFreshnessBlockedEvents;
            c.buffered.push_back({event, at, pid});
            if (c.buffered.size() > static_cast<std::size_t>(kHeldEventsMax)) dropHeldLocked("overflow");
            PerformanceTelemetry::setGauge("privacy_callback.buffer_depth", static_cast<double>(c.buffered.size()));
        }
        c.rollover.clearKeyTimes();
    }
    if (indicatorChanged) postStatusNotification();
}

// On the validation queue, after every key validated before it: the held keys
// are published in order when the context the refresh validated is still the
// current one, allows capture for the program each key went to, and no focus
// reading since the first of them was a password field or unreadable.
void KeystrokeCapture::releaseHeldEvents(std::uint64_t generation) {
    const bool trusted = deps_.permission->isTrusted();
    std::lock_guard lock(callbackMutex_);
    auto& c = callback_;
    c.releaseScheduled = false;
    if (c.buffered.empty()) return;
    const bool allowed = trusted && c.contextGeneration == generation && c.validatedGeneration == generation &&
                         c.cachedCaptureAllowed && !c.secureInputEnabled && c.authorizedPID >= 1;
    const bool tainted = c.confirmedUnsafeSerial != 0 && c.confirmedUnsafeSerial >= c.heldFromFocusSerial;
    const bool young = now() - c.buffered.front().enqueuedAt <= kHeldEventsMaxAge &&
                       (!c.heldForPace || now() - c.buffered.back().enqueuedAt <= kFastInputPause);
    const bool samePlace = std::all_of(c.buffered.begin(), c.buffered.end(),
                                       [&](const BufferedEvent& b) { return b.pid == c.authorizedPID; });
    if (!allowed) return;  // a newer context decides
    if (tainted || !young || !samePlace) {
        dropHeldLocked(tainted ? "unsafe_focus" : !young ? "age_expired" : "other_process");
        return;
    }
    PerformanceTelemetry::increment("privacy_callback.buffer_flush", static_cast<std::int64_t>(c.buffered.size()));
    std::vector<BufferedEvent> held = std::move(c.buffered);
    clearBufferLocked();
    for (auto& b : held) {
        // Keys typed before the front program was known carry its name now.
        b.event.appBundleId = c.focusedTerminal ? std::optional<std::string>(kFocusedTerminalApplicationId)
                                                : c.frontAppBundleId;
        emitLocked(std::move(b.event));
    }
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
                    c.decidedAgainst = false;
                    dropHeldLocked("capacity");
                    c.cachedLastPrivacyRefreshAt = kDistantPast;
                    advanced = true;
                    if (event.isKeyDown || c.pendingKeyDownValidations.contains(generation)) {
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
    // The decision's age is the key's own: one fresh when it was typed is not
    // lost (with its word) because the decision turned stale while it waited.
    const AdmissionResult admission = callbackAdmission(fresh.isCaptureAllowed, fresh.lastRefreshAt, callbackTime);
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
        const std::uint64_t serial = currentFocusSerial();
        std::optional<std::uint64_t> next;
        {
            std::lock_guard lock(callbackMutex_);
            next = invalidateCallbackContextLocked(generation, ContextBreak::lostKey, serial, &event);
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
    const std::uint64_t serial = currentFocusSerial();
    std::lock_guard lock(callbackMutex_);
    auto& c = callback_;
    if (c.contextGeneration != generation) return std::nullopt;
    const auto waitingIt = c.pendingValidations.find(generation);
    const int waiting = waitingIt == c.pendingValidations.end() ? 0 : waitingIt->second;
    const bool held = !c.buffered.empty();
    if (waiting > 0) c.submissionDrainGenerations.insert(generation);
    ++c.contextGeneration;
    c.contextFocusSerial = serial;
    c.decidedAgainst = false;
    c.validatedGeneration.reset();
    c.authorizedPID = 0;
    c.cachedCaptureAllowed = false;
    c.cachedLastPrivacyRefreshAt = kDistantPast;
    if (held) {
        // The focus may move with this key: what was held before it (the key
        // itself included) can no longer be confirmed.
        c.submissionDrainGenerations.erase(generation);
        dropHeldLocked("context_changed");
    } else if (waiting == 0) {
        emitLocked(CaptureInputDiscontinuity::contextTransition);
    }
    return c.contextGeneration;
}

std::optional<std::uint64_t> KeystrokeCapture::invalidateCallbackContextLocked(std::optional<std::uint64_t> expected,
                                                                               ContextBreak kind,
                                                                               std::uint64_t focusSerial,
                                                                               const KeystrokeEvent* lostKey) {
    auto& c = callback_;
    if (expected && *expected != c.contextGeneration) return std::nullopt;
    ++c.contextGeneration;
    c.cachedCaptureAllowed = false;
    c.cachedLastPrivacyRefreshAt = kDistantPast;
    c.contextFocusSerial = focusSerial;
    if (kind != ContextBreak::lostKey) c.decidedAgainst = false;
    switch (kind) {
    case ContextBreak::focusInput:
        dropHeldLocked("context_changed");
        emitLocked(CaptureInputDiscontinuity::contextTransition);
        break;
    case ContextBreak::focusNotice:
        emitLocked(CaptureInputDiscontinuity::contextTransition);
        break;
    case ContextBreak::inPlace:
        emitLocked(c.wordInProgress || c.discardingUncertainSegment ? CaptureInputDiscontinuity::droppedTextSegment
                                                                    : CaptureInputDiscontinuity::contextTransition);
        break;
    case ContextBreak::recheck:
        break;
    case ContextBreak::lostKey:
        dropHeldLocked("context_changed");
        if (lostKey) noteLostKeyLocked(*lostKey);
        break;
    }
    return c.contextGeneration;
}

void KeystrokeCapture::invalidateCallbackContextNow() {
    const std::uint64_t serial = currentFocusSerial();
    std::lock_guard lock(callbackMutex_);
    invalidateCallbackContextLocked(std::nullopt, ContextBreak::inPlace, serial);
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

// After a refresh, with the newest unsafe focus reading it knew of. Held keys
// are released on the validation queue, behind every key validated before
// them; answers whether the transient indicator changed.
bool KeystrokeCapture::resolveFreshnessAfterRefresh(HeldOutcome outcome, std::uint64_t unsafeSerial) {
    std::lock_guard lock(callbackMutex_);
    auto& c = callback_;
    c.confirmedUnsafeSerial = unsafeSerial;
    if (outcome == HeldOutcome::keep) return false;  // still undecided: the keys wait, within their bounds
    if (c.pendingFreshnessBlockedEvents >= 1) {
        const char* audit = outcome == HeldOutcome::release ? "potential_false_block" : "confirmed_privacy_block";
        PerformanceTelemetry::increment("privacy_callback.false_block_audit", c.pendingFreshnessBlockedEvents,
                                        {{"outcome", audit}});
        PerformanceTelemetry::recordEvent("privacy_callback.false_block_audit",
                                          {{"outcome", audit}, {"count", std::to_string(c.pendingFreshnessBlockedEvents)}});
        c.pendingFreshnessBlockedEvents = 0;
    }
    if (outcome == HeldOutcome::drop) {
        dropHeldLocked("post_refresh_disallowed");
    } else if (!c.buffered.empty() && !c.releaseScheduled && c.validatedGeneration) {
        c.releaseScheduled = true;
        callbackPrivacyValidationQueue_->async([weak = weak_from_this(), generation = *c.validatedGeneration] {
            if (auto self = weak.lock()) {
                self->releaseHeldEvents(generation);
                self->drainOutbox();
            }
        });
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
    c.decidedAgainst = false;
    c.cachedCaptureAllowed = false;
    clearBufferLocked();
    c.discardingUncertainSegment = false;
    c.wordInProgress = false;
    c.submissionDrainGenerations.clear();
    c.refreshRequestGeneration.reset();
    c.releaseScheduled = false;
    c.pendingFreshnessBlockedEvents = 0;
    c.transientIndicator.reset();
}

void KeystrokeCapture::emitLocked(Publication publication) {
    auto& c = callback_;
    // Follow the word pipeline through what it is sent.
    if (const auto* event = std::get_if<KeystrokeEvent>(&publication)) {
        if (event->isKeyDown && isWordBoundaryKey(*event)) {
            c.wordInProgress = false;
            c.discardingUncertainSegment = false;
        } else if (event->isKeyDown && !c.discardingUncertainSegment && WordLifecycleFSM::isWordCharacter(event->character)) {
            c.wordInProgress = true;
        }
    } else {
        c.wordInProgress = false;
        c.discardingUncertainSegment = std::get<CaptureInputDiscontinuity>(publication) ==
                                       CaptureInputDiscontinuity::droppedTextSegment;
    }
    c.outbox.push_back(std::move(publication));
    // A validation running on the queue sends the outbox itself before it ends.
    if (c.drainScheduled || callbackPrivacyValidationQueue_->isCurrent()) return;
    c.drainScheduled = true;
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
