#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "capture/CapturePipeline.hpp"
#include "capture/KeystrokeEvent.hpp"
#include "shared/Signal.hpp"
#include "vocabulary/CaptureStatus.hpp"

namespace tarnwick {

class DatabaseManager;
class KeystrokeCapture;
class MainThreadExecutor;
class NotificationCenter;
class Preferences;
class SessionBoundaryTimeSource;
class SessionBoundaryTimerToken;
class SpellCheckEngine;
class StatusChipCenter;
class TaskPool;
class TypingLanguageSource;

// Joins the keystroke capture to the capture pipeline and presents the
// capture's state: starts capture from the user's settings, follows pause,
// enable and disable, keeps the exclusion lists in step with the database,
// pauses while persistence is overloaded, and turns the capture status into
// at most two status chips ("capture" and "privacy").
//
// Main thread only. Work that waits (list loads, database clean-ups, the
// shutdown drain) runs on the task pool and comes back to the main thread;
// the main thread never waits for it.
class CaptureCoordinator : public std::enable_shared_from_this<CaptureCoordinator> {
public:
    using ListLoader = std::function<std::set<std::string>()>;  // blocking, may throw

    static constexpr std::chrono::milliseconds kPrivacyVerificationChipDelay{400};
    static constexpr std::chrono::milliseconds kShutdownDrainTimeout{3000};

    struct Dependencies {
        std::shared_ptr<KeystrokeCapture> capture;    // required
        std::shared_ptr<CapturePipeline> processor;   // required
        std::shared_ptr<DatabaseManager> db;          // required
        ListLoader excludedAppsLoader;                // required
        ListLoader excludedDomainsLoader;             // required
        SessionBoundaryTimeSource* timers = nullptr;  // required: the chip delay
        SpellCheckEngine* spellCheckEngine = nullptr;             // none: no language refresh
        const TypingLanguageSource* typingLanguages = nullptr;    // with the spell checker
        StatusChipCenter* statusChipCenter = nullptr;  // default: the shared one
        Preferences* preferences = nullptr;            // default: the standard one
        NotificationCenter* notifications = nullptr;   // default: the standard one
        MainThreadExecutor* mainThread = nullptr;      // default: the process-wide one
        TaskPool* taskPool = nullptr;                  // default: the shared one
    };

    // Binds the streams, observes the notifications, refreshes the spell
    // checker's languages and presents the initial status.
    static std::shared_ptr<CaptureCoordinator> create(Dependencies dependencies);
    ~CaptureCoordinator();
    CaptureCoordinator(const CaptureCoordinator&) = delete;
    CaptureCoordinator& operator=(const CaptureCoordinator&) = delete;

    // Brings the capture into the state the saved settings ask for; returns at
    // once and finishes on the task pool and the main thread, where `done`
    // runs at the end.
    void startFromSettings(std::function<void()> done = {});
    void pauseCapture();
    // Resumes, or keeps the capture paused while capture is disabled.
    void resumeCapture();
    void setCaptureEnabled(bool enabled);
    // Switching replay persistence off deletes the stored keystroke replays.
    void setReplayPersistenceEnabled(bool enabled);
    // Stops capture and drains the pipeline (at most 3 seconds, off the main
    // thread); `done` runs on the main thread afterwards. Call once, before
    // the database closes.
    void shutdown(std::function<void(const CapturePipelineDrainReport&)> done = {});
    void syncStatusFromCapture();

    void reloadExcludedApps(bool refreshPrivacy, std::function<void()> done = {});
    void reloadExcludedDomains(bool refreshPrivacy, std::function<void()> done = {});

    // The persistence queue's overload change; any thread.
    void persistenceOverloadChanged(bool isOverloaded, std::int64_t rejectedWordEvents);

    // Every key event, on the main thread (the focus-session writer's feed).
    std::function<void(const KeystrokeEvent&)> onKeystroke;

    // Observable state (main thread); `changed` follows every change of it.
    CaptureStatus captureStatus() const { return captureStatus_; }
    const std::optional<std::string>& transientPrivacyIndicatorText() const { return transientPrivacyIndicatorText_; }
    CaptureStatus presentedCaptureStatus() const { return presentedCaptureStatus_; }
    const std::optional<std::string>& presentedTransientPrivacyIndicatorText() const {
        return presentedTransientPrivacyIndicatorText_;
    }
    std::uint64_t captureLifecycleRevision() const { return captureLifecycleRevision_; }
    bool isPrivacyVerificationPending() const;
    bool isPresentedStatusCurrent() const;
    Signal<> changed;

private:
    struct ListReload;

    explicit CaptureCoordinator(Dependencies dependencies);
    void bindCaptureStreams();
    void registerNotificationObservers();
    void removeNotificationObservers();
    void refreshTypingLanguages();
    void schedulePrivacyVerificationChip();
    void cancelPrivacyVerificationChip();
    void presentCaptureStatus();
    void reloadList(ListReload& list, bool refreshPrivacy, std::function<void()> done);
    void markPolicyNotReady(const ListReload& list);
    void continueStart(bool shouldStart, std::uint64_t revision, std::function<void()> done);
    void finishStart(bool shouldStart, std::uint64_t revision);
    // "captureEnabled" on and "captureIsPaused" off, as PrivacySettings reads them.
    bool captureRecordsSetting() const;
    bool replayPersistenceEnabledSetting() const;
    template <typename T>
    void assign(T& field, T value);

    Dependencies deps_;
    std::unique_ptr<ListReload> apps_;
    std::unique_ptr<ListReload> domains_;
    std::uint64_t captureLifecycleRevision_ = 0;
    std::unique_ptr<SessionBoundaryTimerToken> privacyVerificationChipTask_;
    std::vector<ScopedConnection> cancellables_;
    std::vector<ScopedConnection> notificationObservers_;
    CaptureStatus captureStatus_ = CaptureStatus::active;
    std::optional<std::string> transientPrivacyIndicatorText_;
    CaptureStatus presentedCaptureStatus_ = CaptureStatus::active;
    std::optional<std::string> presentedTransientPrivacyIndicatorText_;
};

}  // namespace tarnwick
