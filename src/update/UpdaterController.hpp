#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shared/Signal.hpp"
#include "update/UpdateError.hpp"
#include "update/UpdateRecoveryCategory.hpp"
#include "update/Updater.hpp"
#include "update/UpdaterCacheHardener.hpp"

namespace tarnwick {

class OneShotTimer;
class StatusChipCenter;

// The application's one wrapper around its `Updater`: publishes whether a
// check may start and which update is known, keeps the "UPDATE" status chip
// on screen while one is, records the recovery category of failures, and when
// a check the user started fails for a recoverable reason, repairs the cache
// folders and retries that check once. Main thread only; one per process.
class UpdaterController {
public:
    struct AvailableUpdate {
        std::string displayVersion;
        std::string buildVersion;
        bool operator==(const AvailableUpdate&) const = default;
    };

    struct Dependencies {
        Updater* updater = nullptr;  // required; must outlive the controller
        // The application's folder name under the caches folder; none or blank
        // leaves the controller without a cache hardener.
        std::optional<std::string> bundleIdentifier;
        std::shared_ptr<UpdaterFileManager> fileManager = UpdaterFileManager::standard();
        std::optional<std::filesystem::path> cachesDirectory;  // default: the user's
        StatusChipCenter* statusChipCenter = nullptr;          // default: the shared one
        std::function<std::unique_ptr<OneShotTimer>()> makeTimer;  // required: main-thread timers
    };

    explicit UpdaterController(Dependencies dependencies);
    ~UpdaterController();
    UpdaterController(const UpdaterController&) = delete;
    UpdaterController& operator=(const UpdaterController&) = delete;

    bool canCheckForUpdates() const { return canCheckForUpdates_; }
    const std::optional<AvailableUpdate>& availableUpdate() const { return availableUpdate_; }
    UpdateRecoveryCategory lastRecoveryCategory() const { return lastRecoveryCategory_; }
    bool didScheduleRecoveryRetryForCurrentManualCheck() const { return didScheduleRecoveryRetry_; }

    // Emitted after the value changed (never for an equal value).
    Signal<bool> canCheckForUpdatesChanged;
    Signal<std::optional<AvailableUpdate>> availableUpdateChanged;
    Signal<UpdateRecoveryCategory> lastRecoveryCategoryChanged;
    // A check the user started has ended for good (its recovery retry, if
    // any, included): with the error when it failed.
    Signal<UpdateErrorPtr> userCheckFinished;

    // The "Check for Updates..." command: re-arms the single recovery retry,
    // prepares the cache and starts a user-initiated check.
    void checkForUpdates();

    // Runs the cache hardener; true when the folders are ready, false without
    // a hardener or when preparation failed. Every outcome is counted.
    bool prepareUpdaterCache(std::string_view reason);

    // Opens the window that shows the available update; the view layer sets
    // the presenter. The status chip's action calls `showUpdateWindow`.
    void setUpdateWindowPresenter(std::function<void()> present) { presentUpdateWindow_ = std::move(present); }
    void showUpdateWindow();

    // The hardener in use, when there is one.
    const UpdaterCacheHardener* cacheHardener() const { return cacheHardener_ ? &*cacheHardener_ : nullptr; }

    // Telemetry name of a check kind: "updates", "background", "info",
    // otherwise "unknown_<n>".
    static std::string updateCheckName(int check);
    // Whether `error` comes from the updater: its domain, else its description
    // naming the updater's product (any letter case).
    static bool isUpdaterError(const UpdateError& error);
    // The error and its underlying errors, depth first, one part a line; an
    // error object met again is skipped, so cycles end.
    static std::string errorDiagnosticText(const UpdateErrorPtr& error);
    // The recovery category of an updater error: cache codes are installation
    // cache problems, everything else goes by the diagnostic text.
    static UpdateRecoveryCategory recoveryCategory(const UpdateErrorPtr& error);

    // How long after a failed user check the recovery retry starts.
    static constexpr double kRecoveryRetryDelaySeconds = 0.75;

private:
    void handleUpdateFound(const std::optional<UpdateItem>& item);
    void handleNoUpdate();
    void handleAbort(const UpdateErrorPtr& error);
    void handleCycleFinished(int check, const UpdateErrorPtr& error);
    void recordCycle(int check, const UpdateErrorPtr& error);
    void scheduleRecoveryRetry(UpdateRecoveryCategory category);
    void retryCheckAfterRecovery();
    void syncUpdateStatusChip();
    void setCanCheckForUpdates(bool value);
    void setAvailableUpdate(std::optional<AvailableUpdate> value);
    void setLastRecoveryCategory(UpdateRecoveryCategory value);

    Dependencies deps_;
    std::optional<UpdaterCacheHardener> cacheHardener_;
    bool canCheckForUpdates_ = false;
    UpdateRecoveryCategory lastRecoveryCategory_ = UpdateRecoveryCategory::none;
    std::optional<AvailableUpdate> availableUpdate_;
    bool didScheduleRecoveryRetry_ = false;  // since the last manual check
    std::unique_ptr<OneShotTimer> retryTimer_;
    std::function<void()> presentUpdateWindow_;
    std::vector<ScopedConnection> updaterConnections_;
};

}  // namespace tarnwick
