#include "update/UpdaterController.hpp"

#include <cassert>
#include <exception>

#include "diagnostics/AppLog.hpp"
#include "diagnostics/PerformanceTelemetry.hpp"
#include "view_components/FloatingPanelWindow.hpp"
#include "view_components/StatusChipCenter.hpp"

namespace tarnwick {

namespace {

constexpr std::string_view kUpdateChipId = "update";

}  // namespace

UpdaterController::UpdaterController(Dependencies dependencies) : deps_(std::move(dependencies)) {
    assert(deps_.updater && deps_.makeTimer);
    if (!deps_.statusChipCenter) deps_.statusChipCenter = &StatusChipCenter::shared();
    Updater& updater = *deps_.updater;

    if (deps_.bundleIdentifier) {
        try {
            cacheHardener_.emplace(*deps_.bundleIdentifier, deps_.fileManager, deps_.cachesDirectory);
        } catch (const std::exception&) {
            AppLog::error(AppLog::EventID::updaterControllerUpdaterCachePrepareInitFailedBundleId);
        }
    } else {
        AppLog::error(AppLog::EventID::updaterControllerUpdaterCachePrepareInitFailedReasonMissingBundleIdentifier,
                      {AppLog::Field::name(AppLog::FieldKey::reason, "missing_bundle_identifier")});
    }

    updaterConnections_.push_back(
        updater.didAbort.connect([this](const UpdateErrorPtr& error) { handleAbort(error); }));
    updaterConnections_.push_back(updater.didFinishUpdateCycle.connect(
        [this](const int& check, const UpdateErrorPtr& error) { handleCycleFinished(check, error); }));
    // The updater announces its flag; nothing needs polling.
    updaterConnections_.push_back(
        updater.canCheckForUpdatesChanged.connect([this](const bool& value) { setCanCheckForUpdates(value); }));
    setCanCheckForUpdates(updater.canCheckForUpdates());

    prepareUpdaterCache("startup");

    updaterConnections_.push_back(updater.didFindValidUpdate.connect(
        [this](const std::optional<UpdateItem>& item) { handleUpdateFound(item); }));
    updaterConnections_.push_back(updater.didNotFindUpdate.connect([this] { handleNoUpdate(); }));
    updaterConnections_.push_back(updater.willRestart.connect([this] { handleNoUpdate(); }));
}

UpdaterController::~UpdaterController() {
    updaterConnections_.clear();
    retryTimer_.reset();
    // The chip's action refers to this controller.
    if (availableUpdate_) deps_.statusChipCenter->dismiss(std::string(kUpdateChipId));
}

void UpdaterController::checkForUpdates() {
    didScheduleRecoveryRetry_ = false;
    prepareUpdaterCache("manual_check");
    deps_.updater->checkForUpdates();
}

bool UpdaterController::prepareUpdaterCache(std::string_view reason) {
    if (!cacheHardener_) {
        PerformanceTelemetry::increment("updater_cache.prepare.skipped", 1, {{"reason", "hardener_unavailable"}});
        return false;
    }
    const AppLogName reasonName = reason.starts_with("recoverable_error_")
                                      ? AppLogName("recoverable_error")
                                      : appLogNameAmong(reason, {"startup", "manual_check"}, "other");
    try {
        const auto result = cacheHardener_->prepare();
        if (result.created.empty() && result.repaired.empty()) {
            PerformanceTelemetry::increment("updater_cache.prepare.ok", 1, {{"reason", reason}});
            return true;
        }
        AppLog::info(AppLog::EventID::updaterControllerUpdaterCachePrepareReasonCreatedRepaired,
                     {AppLog::Field::name(AppLog::FieldKey::reason, reasonName)});
        const std::string created = std::to_string(result.created.size());
        const std::string repaired = std::to_string(result.repaired.size());
        PerformanceTelemetry::increment("updater_cache.prepare.mutated", 1,
                                        {{"reason", reason}, {"created", created}, {"repaired", repaired}});
        return true;
    } catch (const std::exception& error) {
        AppLog::error(AppLog::EventID::updaterControllerUpdaterCachePrepareFailedReason,
                      {AppLog::Field::name(AppLog::FieldKey::reason, reasonName)}, error);
        PerformanceTelemetry::increment("updater_cache.prepare.failed", 1, {{"reason", reason}});
        return false;
    }
}

void UpdaterController::showUpdateWindow() {
    if (presentUpdateWindow_) presentUpdateWindow_();
}

void UpdaterController::handleUpdateFound(const std::optional<UpdateItem>& item) {
    if (!item) return;
    setAvailableUpdate(AvailableUpdate{item->displayVersion, item->version});
    syncUpdateStatusChip();
}

void UpdaterController::handleNoUpdate() {
    setAvailableUpdate(std::nullopt);
    syncUpdateStatusChip();
}

void UpdaterController::handleAbort(const UpdateErrorPtr& error) {
    if (!error || !isUpdaterError(*error)) return;
    const auto category = recoveryCategory(error);
    setLastRecoveryCategory(category);
    const std::string code = std::to_string(error->code);
    PerformanceTelemetry::increment("updater.abort.error", 1,
                                    {{"category", rawText(category)}, {"code", code}, {"domain", error->domain}});
    AppLog::error(AppLog::EventID::updaterControllerUpdaterUpdateAbortCategoryDomainCodeMessage, {},
                  UpdateErrorException(error));
}

void UpdaterController::handleCycleFinished(int check, const UpdateErrorPtr& error) {
    recordCycle(check, error);
    const bool retryPending = retryTimer_ && retryTimer_->isPending();
    if (check == UpdateCheckKind::updates && !retryPending) userCheckFinished.emit(error);
}

void UpdaterController::recordCycle(int check, const UpdateErrorPtr& error) {
    const std::string checkName = updateCheckName(check);
    if (!error) {
        PerformanceTelemetry::increment("updater.cycle.finished", 1, {{"result", "success"}, {"check", checkName}});
        return;
    }
    if (!isUpdaterError(*error)) return;
    const auto category = recoveryCategory(error);
    setLastRecoveryCategory(category);
    const std::string code = std::to_string(error->code);
    PerformanceTelemetry::increment("updater.cycle.finished", 1, {{"result", "error"}, {"check", checkName}});
    PerformanceTelemetry::increment("updater.cycle.error", 1,
                                    {{"category", rawText(category)}, {"code", code}, {"check", checkName}});
    AppLog::error(AppLog::EventID::updaterControllerUpdaterUpdateCycleCheckCategoryDomainCodeMessage, {},
                  UpdateErrorException(error));
    if (check == UpdateCheckKind::updates && category != UpdateRecoveryCategory::none && !didScheduleRecoveryRetry_)
        scheduleRecoveryRetry(category);
}

void UpdaterController::scheduleRecoveryRetry(UpdateRecoveryCategory category) {
    didScheduleRecoveryRetry_ = true;
    const std::string raw(rawText(category));
    if (!prepareUpdaterCache("recoverable_error_" + raw)) {
        PerformanceTelemetry::increment("updater.recovery.retry_skipped", 1,
                                        {{"reason", "cache_prepare_failed"}, {"category", raw}});
        return;
    }
    PerformanceTelemetry::increment("updater.recovery.retry_scheduled", 1, {{"category", raw}});
    AppLog::info(AppLog::EventID::updaterControllerUpdaterUpdateAutoRetryCategory);
    if (!retryTimer_) retryTimer_ = deps_.makeTimer();
    retryTimer_->schedule(kRecoveryRetryDelaySeconds, [this] { retryCheckAfterRecovery(); });
}

void UpdaterController::retryCheckAfterRecovery() { deps_.updater->checkForUpdates(); }

void UpdaterController::syncUpdateStatusChip() {
    StatusChipCenter& chips = *deps_.statusChipCenter;
    if (!availableUpdate_) {
        chips.dismiss(std::string(kUpdateChipId));
        return;
    }
    StatusChip chip;
    chip.id = std::string(kUpdateChipId);
    chip.text = "UPDATE";
    chip.tone = TWStatusTone::info;
    chip.icon = "arrow.down.circle.fill";
    chip.action = StatusChip::Action{std::nullopt, [this] { showUpdateWindow(); }, "Open update window", std::nullopt};
    chip.lane = StatusChip::Lane::independent;
    chip.weight = StatusChip::Weight::action;
    chip.priority = 0;
    chips.post(std::move(chip));
}

void UpdaterController::setCanCheckForUpdates(bool value) {
    if (canCheckForUpdates_ == value) return;
    canCheckForUpdates_ = value;
    canCheckForUpdatesChanged.emit(value);
}

void UpdaterController::setAvailableUpdate(std::optional<AvailableUpdate> value) {
    if (availableUpdate_ == value) return;
    availableUpdate_ = std::move(value);
    availableUpdateChanged.emit(availableUpdate_);
}

void UpdaterController::setLastRecoveryCategory(UpdateRecoveryCategory value) {
    if (lastRecoveryCategory_ == value) return;
    lastRecoveryCategory_ = value;
    lastRecoveryCategoryChanged.emit(value);
}

}  // namespace tarnwick
