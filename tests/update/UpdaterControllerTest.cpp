#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/TempHome.hpp"
#include "tests/update/UpdateTestSupport.hpp"
#include "update/UpdaterController.hpp"
#include "view_components/StatusChipCenter.hpp"

using namespace tarnwick;
using test::counterValue;

namespace {

class FakeUpdater final : public Updater {
public:
    bool canCheck = true;
    int checks = 0;
    bool canCheckForUpdates() const override { return canCheck; }
    void checkForUpdates() override { ++checks; }
    void setCanCheck(bool value) {
        canCheck = value;
        canCheckForUpdatesChanged.emit(value);
    }
    void fail(int kind, UpdateErrorPtr error) { didFinishUpdateCycle.emit(kind, std::move(error)); }
};

UpdateErrorPtr cacheFailure() {
    return makeUpdaterError(UpdaterErrorCode::cacheNotWritable, "Tarnwick Updater cache path is not writable");
}

struct ControllerFixture {
    test::TempDir caches;
    FakeUpdater updater;
    StatusChipCenter chips;
    test::ManualUpdateTimers timers;
    std::unique_ptr<UpdaterController> controller;

    explicit ControllerFixture(std::optional<std::string> bundle = "tarnwick") {
        controller = std::make_unique<UpdaterController>(UpdaterController::Dependencies{
            .updater = &updater,
            .bundleIdentifier = std::move(bundle),
            .cachesDirectory = caches.path(),
            .statusChipCenter = &chips,
            .makeTimer = timers.factory()});
    }
    test::ManualUpdateTimer* retryTimer() const { return timers.made.empty() ? nullptr : timers.made.back(); }
};

}  // namespace

TEST(UpdaterController, StartsPreparedAndFollowsTheUpdatersFlag) {
    const auto before = counterValue("updater_cache.prepare.mutated",
                                     {{"created", "4"}, {"reason", "startup"}, {"repaired", "0"}});
    ControllerFixture fixture;
    EXPECT_EQ(counterValue("updater_cache.prepare.mutated", {{"created", "4"}, {"reason", "startup"}, {"repaired", "0"}}),
              before + 1);
    EXPECT_TRUE(fixture.controller->canCheckForUpdates());
    std::vector<bool> seen;
    auto watch = fixture.controller->canCheckForUpdatesChanged.connect([&](const bool& v) { seen.push_back(v); });
    fixture.updater.setCanCheck(false);
    fixture.updater.setCanCheck(false);
    EXPECT_FALSE(fixture.controller->canCheckForUpdates());
    EXPECT_EQ(seen, std::vector<bool>{false});
}

TEST(UpdaterController, KeepsTheUpdateChipWhileAnUpdateIsKnown) {
    ControllerFixture fixture;
    int changes = 0;
    auto watch = fixture.controller->availableUpdateChanged.connect(
        [&](const std::optional<UpdaterController::AvailableUpdate>&) { ++changes; });
    int windowsOpened = 0;
    fixture.controller->setUpdateWindowPresenter([&] { ++windowsOpened; });

    fixture.updater.didFindValidUpdate.emit(std::nullopt);  // a report without its item
    EXPECT_FALSE(fixture.controller->availableUpdate());
    EXPECT_TRUE(fixture.chips.chips().empty());

    fixture.updater.didFindValidUpdate.emit(UpdateItem{"1.2", "1.2.0"});
    fixture.updater.didFindValidUpdate.emit(UpdateItem{"1.2", "1.2.0"});
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(fixture.controller->availableUpdate(), (UpdaterController::AvailableUpdate{"1.2", "1.2.0"}));
    ASSERT_EQ(fixture.chips.chips().size(), 1u);
    const StatusChip& chip = fixture.chips.chips().front();
    EXPECT_EQ(chip.id, "update");
    EXPECT_EQ(chip.text, "UPDATE");
    EXPECT_EQ(chip.tone, TWStatusTone::info);
    EXPECT_EQ(chip.icon, "arrow.down.circle.fill");
    EXPECT_EQ(chip.lane, StatusChip::Lane::independent);
    EXPECT_EQ(chip.weight, StatusChip::Weight::action);
    ASSERT_TRUE(chip.action);
    EXPECT_FALSE(chip.action->label);
    EXPECT_EQ(chip.action->help, "Open update window");
    EXPECT_FALSE(chip.onDismiss);
    const int checksBefore = fixture.updater.checks;
    chip.action->handler();
    EXPECT_EQ(windowsOpened, 1);
    EXPECT_EQ(fixture.updater.checks, checksBefore);

    fixture.updater.didNotFindUpdate.emit();
    EXPECT_FALSE(fixture.controller->availableUpdate());
    EXPECT_TRUE(fixture.chips.chips().empty());
    EXPECT_EQ(changes, 2);

    fixture.updater.didFindValidUpdate.emit(UpdateItem{"1.3", "1.3.0"});
    fixture.updater.willRestart.emit();
    EXPECT_TRUE(fixture.chips.chips().empty());
}

TEST(UpdaterController, RetriesAFailedUserCheckOnceAfterRepairingTheCache) {
    ControllerFixture fixture;
    const auto prepared = [] {
        return counterValue("updater_cache.prepare.ok", {{"reason", "recoverable_error_installationCachePermissions"}});
    };
    const auto scheduled = [] {
        return counterValue("updater.recovery.retry_scheduled", {{"category", "installationCachePermissions"}});
    };
    const auto preparedBefore = prepared();
    const auto scheduledBefore = scheduled();
    std::vector<UpdateErrorPtr> finished;  // what the user is told, once per manual check
    auto watch = fixture.controller->userCheckFinished.connect([&](const UpdateErrorPtr& e) { finished.push_back(e); });

    fixture.controller->checkForUpdates();
    EXPECT_EQ(fixture.updater.checks, 1);
    fixture.updater.fail(UpdateCheckKind::updates, cacheFailure());
    EXPECT_EQ(fixture.controller->lastRecoveryCategory(), UpdateRecoveryCategory::installationCachePermissions);
    EXPECT_TRUE(fixture.controller->didScheduleRecoveryRetryForCurrentManualCheck());
    EXPECT_EQ(prepared(), preparedBefore + 1);
    EXPECT_EQ(scheduled(), scheduledBefore + 1);
    ASSERT_NE(fixture.retryTimer(), nullptr);
    EXPECT_EQ(fixture.retryTimer()->delays, std::vector<double>{0.75});
    EXPECT_EQ(fixture.updater.checks, 1);  // not before the delay
    EXPECT_TRUE(finished.empty());
    fixture.retryTimer()->fire();
    EXPECT_EQ(fixture.updater.checks, 2);

    // The retried check fails too: recorded, no second retry.
    fixture.updater.fail(UpdateCheckKind::updates, cacheFailure());
    EXPECT_EQ(fixture.retryTimer()->delays.size(), 1u);
    EXPECT_FALSE(fixture.retryTimer()->isPending());
    EXPECT_EQ(prepared(), preparedBefore + 1);
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_EQ(finished[0]->code, static_cast<std::int64_t>(UpdaterErrorCode::cacheNotWritable));
    fixture.updater.fail(UpdateCheckKind::background, cacheFailure());
    EXPECT_EQ(finished.size(), 1u);

    // The next manual check re-arms the single retry.
    fixture.controller->checkForUpdates();
    EXPECT_FALSE(fixture.controller->didScheduleRecoveryRetryForCurrentManualCheck());
    fixture.updater.fail(UpdateCheckKind::updates, cacheFailure());
    EXPECT_EQ(fixture.retryTimer()->delays.size(), 2u);
}

TEST(UpdaterController, RecordsFailuresThatDoNotRetry) {
    struct Row {
        const char* name;
        int kind;
        UpdateErrorPtr error;
        UpdateRecoveryCategory recorded;
        bool counted;
    };
    auto foreign = std::make_shared<UpdateError>();
    foreign->domain = "posix";
    foreign->localizedDescription = "disk full";
    const std::vector<Row> rows = {
        {"background check", UpdateCheckKind::background, cacheFailure(),
         UpdateRecoveryCategory::installationCachePermissions, true},
        {"category none", UpdateCheckKind::updates,
         makeUpdaterError(UpdaterErrorCode::signatureInvalid, "bad signature"), UpdateRecoveryCategory::none, true},
        {"not the updater's", UpdateCheckKind::updates, foreign, UpdateRecoveryCategory::none, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ControllerFixture fixture;
        const std::string check = UpdaterController::updateCheckName(row.kind);
        const auto errorsBefore = counterValue("updater.cycle.finished", {{"check", check}, {"result", "error"}});
        fixture.controller->checkForUpdates();
        fixture.updater.fail(row.kind, row.error);
        EXPECT_EQ(fixture.controller->lastRecoveryCategory(), row.recorded);
        EXPECT_EQ(counterValue("updater.cycle.finished", {{"check", check}, {"result", "error"}}),
                  errorsBefore + (row.counted ? 1 : 0));
        EXPECT_EQ(fixture.retryTimer(), nullptr);
        EXPECT_EQ(fixture.updater.checks, 1);
    }

    // An abort is recorded and counted, never retried.
    ControllerFixture fixture;
    const auto abortsBefore =
        counterValue("updater.abort.error", {{"category", "installationCachePermissions"}, {"code", "21"}, {"domain", "updater"}});
    fixture.updater.didAbort.emit(cacheFailure());
    EXPECT_EQ(fixture.controller->lastRecoveryCategory(), UpdateRecoveryCategory::installationCachePermissions);
    EXPECT_EQ(counterValue("updater.abort.error",
                           {{"category", "installationCachePermissions"}, {"code", "21"}, {"domain", "updater"}}),
              abortsBefore + 1);
    EXPECT_EQ(fixture.retryTimer(), nullptr);
}

TEST(UpdaterController, WithoutAUsableCacheNoRetryIsScheduled) {
    // No bundle identifier: no hardener, every preparation is skipped.
    ControllerFixture unnamed(std::nullopt);
    EXPECT_EQ(unnamed.controller->cacheHardener(), nullptr);
    const auto skippedBefore = counterValue("updater_cache.prepare.skipped", {{"reason", "hardener_unavailable"}});
    const auto retrySkippedBefore = counterValue(
        "updater.recovery.retry_skipped", {{"category", "installationCachePermissions"}, {"reason", "cache_prepare_failed"}});
    unnamed.controller->checkForUpdates();
    unnamed.updater.fail(UpdateCheckKind::updates, cacheFailure());
    EXPECT_EQ(counterValue("updater_cache.prepare.skipped", {{"reason", "hardener_unavailable"}}), skippedBefore + 2);
    EXPECT_EQ(counterValue("updater.recovery.retry_skipped",
                           {{"category", "installationCachePermissions"}, {"reason", "cache_prepare_failed"}}),
              retrySkippedBefore + 1);
    EXPECT_EQ(unnamed.retryTimer(), nullptr);
    EXPECT_EQ(unnamed.updater.checks, 1);

    // A cache folder that preparation cannot make: the retry is skipped too.
    ControllerFixture blocked;
    std::filesystem::remove_all(blocked.caches / "tarnwick");
    std::ofstream(blocked.caches / "tarnwick") << "not a folder";
    const auto failedBefore = counterValue("updater_cache.prepare.failed", {{"reason", "manual_check"}});
    blocked.controller->checkForUpdates();
    EXPECT_EQ(counterValue("updater_cache.prepare.failed", {{"reason", "manual_check"}}), failedBefore + 1);
    blocked.updater.fail(UpdateCheckKind::updates, cacheFailure());
    EXPECT_EQ(blocked.retryTimer(), nullptr);
    EXPECT_TRUE(blocked.controller->didScheduleRecoveryRetryForCurrentManualCheck());
}
