#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "capture/CaptureInputDiscontinuity.hpp"
#include "capture/CaptureTimer.hpp"
#include "capture/DomainAppClassification.hpp"
#include "capture/ExcludedDomainState.hpp"
#include "capture/KeystrokeEvent.hpp"
#include "capture/PrivacyPolicyFreshness.hpp"
#include "capture/PrivacyRefreshReason.hpp"
#include "capture/PrivateBrowsingDetector.hpp"
#include "capture/PrivateBrowsingState.hpp"
#include "capture/RolloverTracker.hpp"
#include "capture/SecureFieldState.hpp"
#include "diagnostics/PerformanceFeatureFlagsSnapshot.hpp"
#include "platform/ActiveWindow.hpp"
#include "platform/FocusedElement.hpp"
#include "platform/RawInputEvent.hpp"
#include "shared/SerialQueue.hpp"
#include "shared/Signal.hpp"
#include "vocabulary/CaptureStatus.hpp"
#include "vocabulary/TypingDomainClassifier.hpp"

namespace tarnwick {

class AccessibilityMonitor;
class ActiveWindowMonitor;
class CapturePermission;
class InputSourceMonitor;
class KeyEventSource;
class MainThreadExecutor;
class NotificationCenter;
class PrivacyRefreshOrchestrator;
class SecureInputMonitor;
class SessionMonitor;

// What the capture is built from. Every reference must outlive the capture.
struct KeystrokeCaptureDependencies {
    KeyEventSource* keyEvents = nullptr;
    CapturePermission* permission = nullptr;  // the "trusted" check
    ActiveWindowMonitor* windows = nullptr;
    AccessibilityMonitor* accessibility = nullptr;
    InputSourceMonitor* inputSources = nullptr;
    SessionMonitor* session = nullptr;
    SecureInputMonitor* secureInput = nullptr;
    MainThreadExecutor* mainThread = nullptr;
    CaptureTimer* timer = nullptr;
    NotificationCenter* notifications = nullptr;
    // Replaces the secure-field probe when set.
    std::function<SecureFieldState()> secureFieldCheckOverride;
    std::function<PerformanceFeatureFlagsSnapshot()> featureFlagsProvider;
    // Applications whose foreground suppresses capture during a drill.
    std::set<std::string> trainingSuppressedBundleIds{"com.tarnwick.app"};
    // Monotonic seconds: the clock of every privacy freshness decision.
    std::function<double()> clock;
    // Whether a lower-cased word is a dictionary or learned word.
    std::function<bool(const std::string&)> isKnownWord;
    // Replaces the private-window detection race (tests).
    PrivateBrowsingDetector::Runner privateBrowsingRunner;
};

// The program's only source of keystrokes. Listens to every key event of the
// session through the key event source, admits a key-down or key-up only while
// a fresh privacy decision allows it, and publishes admitted events and the
// points where typed text must not be joined (clicks, Tab, chords, privacy
// changes, dropped events). It never alters or swallows an event.
//
// Threads: lifecycle, status and privacy refresh on the main thread (through
// `MainThreadExecutor`); the key event source's thread runs the callback,
// which only copies the event, checks the privacy mirror and hands it on; the
// serial queue "Tarnwick.CaptureCallbackPrivacyValidation" validates each
// admitted event once more and publishes, in tap order.
class KeystrokeCapture : public std::enable_shared_from_this<KeystrokeCapture> {
public:
    static constexpr double kMinimumRefreshInterval = 0.35;
    static constexpr double kDebouncedRefreshDelay = 0.12;
    static constexpr double kPrivacyStateStaleInterval = 5.0;
    // Keys typed while the decision is not made yet (after a focus move, or
    // with a stale decision) are held, then released in order once a refresh
    // allows capture for their program, or dropped. At most this many events,
    // none older than this many seconds: beyond that they are dropped.
    static constexpr int kHeldEventsMax = 128;
    static constexpr double kHeldEventsMaxAge = 3.0;
    // Four key-downs within less than this (the word pipeline's fast-input
    // rule) come faster than a person types: a password manager's auto-type,
    // which can run ahead of the program in front. Such keys are held until
    // the program confirms its focus after them; held longer than
    // `kFastInputPause` (the program paused in front of them) they are
    // dropped, never joined to the word before.
    static constexpr double kFastInputWindow = 0.050;
    static constexpr double kFastInputPause = 1.0;
    static constexpr int kCallbackValidationMaxEvents = 8;
    static constexpr double kCallbackValidationMaxAge = 0.05;
    static constexpr double kMainThreadProbeBudgetMs = 8.0;
    static constexpr double kSecureInputPollInterval = 0.5;
    // How long a refresh waits for the live confirmation of the focus.
    static constexpr double kFocusConfirmationBudgetMs = 8.0;
    // A front program that has reported no focus on the accessibility bus
    // this long after it came to the front is taken for one that is not on
    // the bus: its fields cannot be seen, so capture stays paused there and
    // says so rather than go on checking.
    static constexpr double kOffBusDelay = 2.0;
    // The application id that key events carry while the focused object is a
    // terminal (its accessibility role) inside a program not known as one, so
    // that the words typed there are treated as terminal words.
    static constexpr std::string_view kFocusedTerminalApplicationId = "com.apple.Terminal";

    // Throws std::invalid_argument when a desktop source is missing; the main
    // thread, timer and notification centre default to the process-wide ones.
    static std::shared_ptr<KeystrokeCapture> create(KeystrokeCaptureDependencies dependencies);
    ~KeystrokeCapture();
    KeystrokeCapture(const KeystrokeCapture&) = delete;
    KeystrokeCapture& operator=(const KeystrokeCapture&) = delete;

    // Admitted events and discontinuities, sent on the validation queue one at
    // a time in tap order. Subscribers must not block.
    Signal<KeystrokeEvent> keystrokePublisher;
    Signal<CaptureInputDiscontinuity> inputDiscontinuityPublisher;

    // Lifecycle, main thread. `stop` returns once the key event source is
    // stopped and every queued publication has run.
    void start();
    void stop();
    void pause();
    void resume();
    // Re-reads the front application and runs one refresh; from any thread,
    // returns when done (a caller off the main thread waits for it).
    void refreshCaptureContext();

    // Status inputs, main thread.
    void setPersistenceOverloaded(bool overloaded);
    void setTrainingSuppression(bool active);
    void updateExcludedApps(std::set<std::string> bundleIds);
    void updateExcludedDomains(std::set<std::string> domains);
    void setExcludePrivateBrowsing(bool exclude) { excludePrivateBrowsing_ = exclude; }
    void setExcludedAppsPolicyReady(bool ready) { excludedAppsPolicyReady_ = ready; }
    void setExcludedDomainsPolicyReady(bool ready) { excludedDomainsPolicyReady_ = ready; }
    void updateCaptureStatus(const std::optional<std::string>& bundleId);
    void syncCallbackState();
    // "Privacy check refreshing" while events are withheld for a decision that
    // is not fresh; from any thread.
    std::optional<std::string> transientPrivacyIndicatorText() const;

    // Privacy refresh, main thread unless said otherwise.
    void requestPrivacyRefresh(bool force, PrivacyRefreshReason reason);  // any thread
    // `inPlace`: the decision is made again for where the user types (a new
    // title, layout or list); otherwise the focus may have moved.
    void invalidatePrivacyFocusContext(PrivacyRefreshReason reason, bool inPlace = false);
    void cancelPendingPrivacyWork();
    void refreshPrivacyState(PrivacyRefreshReason reason, double requestedAt, double debounceDelayMs);
    // The capture coordinator's unconditional invalidation of the callback
    // context (any thread): the decision is made again, the focus has not moved.
    void invalidateCallbackContextNow();

    // "prose", "code", "chat", "terminal" or "unknown"; any thread.
    std::string classifyTypingDomain(const std::optional<std::string>& bundleId, const std::string& word);
    // None below 30 counted key-downs; any thread.
    std::optional<double> sessionRolloverRatio() const;
    void resetRolloverTracker();

    // Main-thread state.
    CaptureStatus captureStatus() const { return captureStatus_; }
    bool isCapturing() const { return isCapturing_; }
    bool hasAccessibilityPermission() const { return hasAccessibilityPermission_; }
    SecureFieldState secureFieldState() const { return secureFieldState_; }
    ExcludedDomainState excludedDomainState() const { return excludedDomainState_; }
    PrivateBrowsingState privateBrowsingState() const { return privateBrowsingState_; }
    const std::optional<std::string>& frontAppBundleId() const { return cachedFrontAppBundleId_; }

    // The tap callback, on the key event source's thread (public for benchmarks).
    void handleTapEvent(const RawInputEvent& event);
    // Waits until every validation and publication queued so far has run.
    void drainValidationQueue();
    std::uint64_t callbackContextGenerationForTesting() const;
    // Whether a requested privacy refresh has not run yet (main thread).
    bool isPrivacyRefreshPending() const;

private:
    enum class LifecycleState { stopped, starting, running, stopping };
    enum class CaptureAvailability { available, permissionMissing, tapUnavailable };
    enum class Admission { accepted, stale, capacity };
    // What moved the typing context on, and what becomes of the keys held for
    // a decision and of a word in progress.
    enum class ContextBreak {
        focusInput,   // Tab, a click, a chord, Return: keys held before it are dropped; a new word starts
        focusNotice,  // the desktop reports another window or focus: held keys wait for the next decision; a new word starts
        inPlace,      // the decision is made again where the user types: held keys wait; a word in progress is lost
        recheck,      // the object typed into changed where it is: held keys wait; a word in progress goes on
        lostKey,      // a key that is not recorded: held keys are dropped; so is the word it belongs to
    };
    // What a refresh means for the held keys.
    enum class HeldOutcome { release, keep, drop };
    void invalidatePrivacyFocusContext(PrivacyRefreshReason reason, ContextBreak kind);

    struct CallbackSnapshot {
        std::optional<std::string> bundleId;
        std::string inputSourceID;
        std::shared_ptr<const std::set<std::string>> excludedDomains;
        DomainAppClassification domainAppClassification = DomainAppClassification::unknown;
        bool isCaptureAllowed = false;
        double lastRefreshAt = 0;
        std::int32_t authorizedPID = 0;
        std::uint64_t contextGeneration = 0;
        std::optional<std::uint64_t> authorizedGeneration;
        bool secureInputEnabled = false;
        bool focusedTerminal = false;
        std::int32_t frontPID = 0;
        std::int32_t ownWindowPID = 0;  // the front process when one of our own windows is in front
        bool decidedAgainst = false;    // a refresh decided not to record the front program here
        bool allowsCapture(std::int32_t pid) const;
    };
    struct BufferedEvent {
        KeystrokeEvent event;
        double enqueuedAt = 0;
        std::int32_t pid = 0;  // the program the key went to
    };
    using Publication = std::variant<KeystrokeEvent, CaptureInputDiscontinuity>;
    // The callback's mirror of the privacy decision and its bookkeeping, under `callbackMutex_`.
    struct CallbackState {
        std::optional<std::string> frontAppBundleId;
        std::string inputSourceID;
        std::shared_ptr<const std::set<std::string>> excludedDomains;
        DomainAppClassification domainAppClassification = DomainAppClassification::unknown;
        bool cachedCaptureAllowed = false;
        double cachedLastPrivacyRefreshAt;
        std::int32_t authorizedPID = 0;
        std::uint64_t contextGeneration = 0;
        std::optional<std::uint64_t> validatedGeneration;
        bool secureInputEnabled = false;
        bool focusedTerminal = false;
        std::int32_t frontPID = 0;
        std::int32_t ownWindowPID = 0;
        bool decidedAgainst = false;
        std::map<std::uint64_t, int> pendingValidations;
        std::map<std::uint64_t, int> pendingKeyDownValidations;
        std::set<std::uint64_t> submissionDrainGenerations;
        std::optional<std::uint64_t> refreshRequestGeneration;
        // Held keys, in tap order, and the oldest focus reading they may have
        // gone to: every reading from it on must be safe to release them.
        std::vector<BufferedEvent> buffered;
        std::uint64_t heldFromFocusSerial = 0;
        // The focus reading at the start of the current context (the one after it
        // for a Tab, which leaves the field it was typed in).
        std::uint64_t contextFocusSerial = 0;
        // The newest unsafe reading known to the last refresh that confirmed the focus.
        std::uint64_t confirmedUnsafeSerial = 0;
        bool releaseScheduled = false;
        // The held keys came faster than a person types (see kFastInputWindow).
        bool heldForPace = false;
        // Where the word pipeline stands after what was sent to it: inside a
        // word, or discarding the rest of one whose keys were lost.
        bool wordInProgress = false;
        bool discardingUncertainSegment = false;
        std::int64_t pendingFreshnessBlockedEvents = 0;
        std::optional<PrivacyPolicyFreshness> transientIndicator;
        RolloverTracker rollover;
        // Publications in barrier order, sent by one drain task on the validation queue.
        std::vector<Publication> outbox;
        bool drainScheduled = false;
    };
    struct AdmissionResult {
        PrivacyPolicyFreshness freshness;
        bool requestRefresh;
        bool validate;
    };
    struct FrontAppContext {
        std::optional<std::string> bundleId;
        std::int32_t processId = 0;
        DomainAppClassification classification = DomainAppClassification::nonBrowser;
        ExcludedDomainState domainState = ExcludedDomainState::unmatched;
        bool ownWindow = false;
        bool keysNotVisible = false;
        // The window's own class names (a browser renamed by its options
        // keeps the browser's id): an excluded app may be listed by them.
        std::vector<std::string> windowClasses;
    };

    explicit KeystrokeCapture(KeystrokeCaptureDependencies dependencies);
    void createOrchestrator();
    double now() const { return clock_(); }
    template <typename F>
    void postToMain(F work);

    // Lifecycle.
    void installTap(std::uint64_t generation);
    void handleStartFailure(std::uint64_t generation, bool permissionMissing, CaptureStatus status);
    void finishStop(std::uint64_t generation);
    void handleSourceDisabled();
    void setStatusAndNotify(CaptureStatus status);
    void setTapEnabled(bool enabled) { tapEnabled_.store(enabled, std::memory_order_release); }
    void breakTextAfterLostKeys();
    void enableTapIfAllowed();
    static bool isUndecided(CaptureStatus status);
    static std::string foldedApplicationId(const std::string& id);
    bool isExcludedApp(const std::optional<std::string>& bundleId) const;
    bool isLifecycleRunning(std::uint64_t generation) const;

    // Admission (tap thread and validation queue).
    CallbackSnapshot makeCallbackSnapshot() const;
    std::uint64_t currentCallbackGeneration() const;
    AdmissionResult callbackAdmission(bool validationAllowed, double lastRefreshAt, double at) const;
    void handleKeyEvent(const RawInputEvent& raw);
    void holdUndecided(const KeystrokeEvent& event, std::int32_t pid, double at,
                       std::optional<std::uint64_t> boundaryOf);
    bool isFasterThanTyping(const RawInputEvent& raw);
    std::uint64_t holdUntilConfirmed(double at);
    void invalidateAndRequestFromTap(bool tab);
    // An input that can move the focus inside a window: no focus reading
    // older than it approves a key again.
    void noteFocusMove(double at) { lastFocusMoveAt_.store(at, std::memory_order_release); }
    std::uint64_t currentFocusSerial() const;
    static KeystrokeEvent makeKeystrokeEvent(const RawInputEvent& raw, const CallbackSnapshot& snapshot);
    void clearDiscardingAtWordBoundary(const KeystrokeEvent& event);
    void dropLostKey(const KeystrokeEvent& event);
    void bufferFreshnessBlockedEvent(const KeystrokeEvent& event, std::int32_t pid, PrivacyPolicyFreshness freshness,
                                     double at);
    void dropHeldLocked(const char* reason);
    void noteLostKeyLocked(const KeystrokeEvent& event);
    void releaseHeldEvents(std::uint64_t generation);
    void validateAndPublish(const std::vector<KeystrokeEvent>& events, const CallbackSnapshot& snapshot,
                            std::int32_t pid, double callbackTime);
    void validateCallbackEvent(const KeystrokeEvent& event, std::uint64_t generation, double callbackTime,
                               const CallbackSnapshot& snapshot, std::int32_t pid);
    void validateOne(const KeystrokeEvent& event, std::uint64_t generation, double callbackTime,
                     const CallbackSnapshot& snapshot, std::int32_t pid);
    bool isSubmissionDrainAuthorized(std::uint64_t generation, const CallbackSnapshot& snapshot, std::int32_t pid,
                                     bool secureInputNow) const;
    bool commitValidatedEvent(std::uint64_t generation, const CallbackSnapshot& snapshot, std::int32_t pid,
                              const CallbackSnapshot& fresh, const KeystrokeEvent& event);
    bool dropFromDrainLocked(std::uint64_t generation, bool isKeyDown);
    void releaseAsDropped(std::uint64_t generation, bool isKeyDown);
    void finishValidation(std::uint64_t generation, bool isKeyDown);
    std::optional<std::uint64_t> advanceGenerationForBoundary(std::uint64_t generation);
    std::optional<std::uint64_t> invalidateCallbackContextLocked(std::optional<std::uint64_t> expected,
                                                                 ContextBreak kind, std::uint64_t focusSerial,
                                                                 const KeystrokeEvent* lostKey = nullptr);
    void requestCallbackRefresh(std::optional<std::uint64_t> generation);
    bool markCallbackValidated(std::uint64_t generation);
    bool resolveFreshnessAfterRefresh(HeldOutcome outcome, std::uint64_t unsafeSerial);
    void resetCallbackState();
    void clearBufferLocked();
    void emitLocked(Publication publication);
    void drainOutbox();

    // Privacy refresh (main thread).
    bool shouldUsePrivacyOrchestrator(PrivacyRefreshReason reason);
    void scheduleCanonicalRefresh(bool force, PrivacyRefreshReason reason, double requestedAt);
    void runCanonicalRefresh(PrivacyRefreshReason reason, double requestedAt, double delayMs);
    void performPrivacyRefresh(PrivacyRefreshReason reason);
    void recordProbeMetrics(double startedAt, PrivacyRefreshReason reason);
    void logPrivacyTransitions(PrivacyRefreshReason reason, PrivateBrowsingState oldPrivate, CaptureStatus oldStatus);
    void applyPrivateBrowsingUpdate(PrivateBrowsingState state, const std::optional<std::string>& bundleId,
                                    PrivacyRefreshReason reason);
    void resolveFreshnessAndNotify();
    HeldOutcome heldOutcome() const;
    void resetDomainState();
    SecureFieldState probeSecureField();
    bool probeFocusedTerminal() const;
    ExcludedDomainState probeExcludedDomain();
    void postStatusNotification();

    // Triggers (main thread).
    FrontAppContext frontAppContext(const ActiveWindow& window) const;
    void storeFrontAppContext(const FrontAppContext& context);
    std::string readCurrentInputSourceID() const;
    void installObservers();
    void removeObservers();
    void installFocusObserver(std::int32_t processId);
    void removeFocusObserver();
    void watchFrontOnBus(std::int32_t processId);
    void noteFrontOnBus();
    void markFrontOffBus(std::uint64_t watch);
    void onWindowActivated(const ActiveWindow& window);
    void onWindowRetitled(const ActiveWindow& window);
    void onApplicationTerminated(std::int32_t processId);
    void onFocusChanged(const FocusedElement& focus);
    void onFocusedObjectChanged(const FocusedElement& focus);
    void onInputSourceChanged();
    void startSecureInputMonitor(std::uint64_t generation);
    void stopSecureInputMonitor();
    void scheduleSecureInputPoll(std::uint64_t generation);
    void applySecureInputReading(std::uint64_t generation);
    void refreshCaptureContextOnMain();

    KeystrokeCaptureDependencies deps_;
    std::function<double()> clock_;

    // Main thread.
    bool isCapturing_ = false;
    bool hasAccessibilityPermission_ = false;
    CaptureStatus captureStatus_ = CaptureStatus::active;
    CaptureAvailability captureAvailability_ = CaptureAvailability::available;
    bool secureInputActive_ = false;
    bool sessionLocked_ = false;  // part of secure input, with a status of its own
    std::set<std::string> excludedApps_;  // case-folded
    std::shared_ptr<const std::set<std::string>> excludedDomains_;
    bool excludedAppsPolicyReady_ = false;
    bool excludedDomainsPolicyReady_ = false;
    bool excludePrivateBrowsing_ = true;
    bool trainingSuppressionActive_ = false;
    SecureFieldState secureFieldState_ = SecureFieldState::unknown;
    bool focusedTerminal_ = false;  // the last refresh found a terminal focused in the front program
    FocusedElement confirmedFocus_;  // the focus reading the last refresh confirmed live
    std::atomic<double> lastFocusMoveAt_{0};  // capture clock; written by the tap and the main thread
    std::uint64_t privacyFocusGeneration_ = 0;
    ExcludedDomainState excludedDomainState_ = ExcludedDomainState::unmatched;
    PrivateBrowsingState privateBrowsingState_ = PrivateBrowsingState::unknown;
    std::optional<std::string> cachedFrontAppBundleId_;
    DomainAppClassification cachedDomainAppClassification_ = DomainAppClassification::unknown;
    std::int32_t cachedFrontAppProcessID_ = 0;
    bool cachedFrontIsOwnWindow_ = false;  // one of the program's own windows is in front
    bool cachedFrontKeysNotVisible_ = false;  // the key source cannot see the front program's keys
    std::vector<std::string> cachedFrontWindowClasses_;  // case-folded
    std::string currentInputSourceID_;
    std::int32_t focusObservedPID_ = 0;
    // The front program watched for a first focus report on the bus, and
    // whether it stayed silent past `kOffBusDelay`.
    std::int32_t busWatchPID_ = 0;
    CaptureTimer::Token busWatchTimer_ = 0;
    std::uint64_t busWatchGeneration_ = 0;
    bool frontOffBus_ = false;
    std::vector<ScopedConnection> observers_;
    struct CanonicalWorkItem {
        CaptureTimer::Token timer = 0;
        // Read and written on the main thread; `ran` also covers an item that found a refresh in flight.
        struct Flags {
            bool cancelled = false;
            bool ran = false;
        };
        std::shared_ptr<Flags> flags;
    };
    std::optional<CanonicalWorkItem> privacyRefreshWorkItem_;
    bool privacyRefreshInFlight_ = false;
    bool pendingForcedRefresh_ = false;
    double lastPrivacyRefreshAt_;
    std::unique_ptr<PrivateBrowsingDetector> privateBrowsingDetector_;
    std::shared_ptr<PrivacyRefreshOrchestrator> privacyRefreshOrchestrator_;
    ScopedConnection secureInputConnection_;
    CaptureTimer::Token secureInputPollTimer_ = 0;
    std::optional<std::uint64_t> secureInputMonitorGeneration_;

    // Lifecycle, under `lifecycleMutex_`.
    mutable std::mutex lifecycleMutex_;
    LifecycleState lifecycleState_ = LifecycleState::stopped;
    std::uint64_t lifecycleGeneration_ = 0;
    std::optional<std::uint64_t> captureResourceGeneration_;  // the generation whose tap is installed
    std::atomic<bool> tapEnabled_{false};
    // A key went down while the tap was off; the key event thread's.
    std::atomic<bool> keysLostWhileOff_{false};
    // The last key-downs' times (monotonic ticks), newest last; the tap thread's.
    std::array<std::uint64_t, 3> recentKeyDowns_{};

    std::mutex manualPauseLock_;
    bool isManuallyPaused_ = false;       // under `manualPauseLock_`
    bool persistenceOverloaded_ = false;  // a status input: the main thread's, like the status it feeds

    mutable std::mutex callbackMutex_;
    CallbackState callback_;  // under `callbackMutex_`

    TypingDomainClassifier typingDomainClassifier_;
    // Last: destroyed first, running what is queued (which finds the capture gone).
    std::unique_ptr<SerialQueue> callbackPrivacyValidationQueue_ =
        std::make_unique<SerialQueue>("Tarnwick.CaptureCallbackPrivacyValidation");
};

}  // namespace tarnwick
