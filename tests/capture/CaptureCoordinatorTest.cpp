#include <gtest/gtest.h>

#include <condition_variable>
#include <optional>
#include <utility>
#include <vector>

#include "capture/CaptureCoordinator.hpp"
#include "diagnostics/AppLog.hpp"
#include "models/migrations/AppMigrations.hpp"
#include "models/queries/WordEventInsertQueries.hpp"
#include "models/records/KeystrokeReplay.hpp"
#include "models/records/WordEvent.hpp"
#include "shared/TaskPool.hpp"
#include "tests/capture/ManualBoundaryClock.hpp"
#include "tests/support/CaptureFixture.hpp"
#include "tests/support/LogRingMark.hpp"
#include "tests/support/ManagerTestSupport.hpp"
#include "tests/support/MigrationTestSupport.hpp"
#include "tests/support/RecordingPipeline.hpp"
#include "view_components/StatusChipCenter.hpp"

namespace tarnwick::test {
namespace {

// An exclusion list the test fills, fails or holds back.
class TestListLoader {
public:
    std::set<std::string> load() {
        std::unique_lock lock(mutex_);
        const int call = ++calls_;
        released_.wait(lock, [&] { return !holdCalls_.contains(call); });
        if (fail_) throw std::runtime_error("list unavailable");
        return results_.contains(call) ? results_[call] : values_;
    }
    void set(std::set<std::string> values) {
        std::lock_guard lock(mutex_);
        values_ = std::move(values);
    }
    void fail(bool fail) {
        std::lock_guard lock(mutex_);
        fail_ = fail;
    }
    // Call `call` (counted from 1) waits until released and then answers `values`.
    void hold(int call, std::set<std::string> values) {
        std::lock_guard lock(mutex_);
        holdCalls_.insert(call);
        results_[call] = std::move(values);
    }
    void release(int call) {
        std::lock_guard lock(mutex_);
        holdCalls_.erase(call);
        released_.notify_all();
    }
    int calls() {
        std::lock_guard lock(mutex_);
        return calls_;
    }

private:
    std::mutex mutex_;
    std::condition_variable released_;
    int calls_ = 0;
    bool fail_ = false;
    std::set<std::string> values_;
    std::set<int> holdCalls_;
    std::map<int, std::set<std::string>> results_;
};

// The log ring as the running test found it (earlier tests may have filled it).
std::optional<test::LogRingMark> coordinatorLogMark;

int countLogLines(std::string_view event) {
    int count = 0;
    for (const auto& line : coordinatorLogMark->linesSince())
        if (line.find(event) != std::string::npos) ++count;
    return count;
}

class CaptureCoordinatorTest : public CaptureFixture {
protected:
    // One stored word with its keystroke replay.
    void storeOneReplay() {
        manager->requireWriter()->write([](Connection& db) {
            WordEvent event;
            event.timestamp = 1000;
            event.appBundleId = "org.example.editor";
            event.firstAttempt = event.finalWord = "hello";
            const auto stored = word_event_insert_queries::insertWordEvent(event, db);
            KeystrokeReplay replay;
            replay.wordEventId = *stored.id;
            replay.keystrokeSequence = "[]";
            insertRecord(db, replay);
        });
    }

    void configureDependencies(KeystrokeCaptureDependencies& deps) override {
        deps.secureFieldCheckOverride = [this] { return secureField.load(); };
    }

    void SetUp() override {
        CaptureFixture::SetUp();
        coordinatorLogMark.emplace();
        auto deps = database.dependencies();
        AppMigrations::install(deps, smallWordSet());
        manager = DatabaseManager::create(deps);
        manager->openDatabase(true);
    }
    void TearDown() override {
        if (coordinator) coordinator->onKeystroke = nullptr;
        CaptureFixture::TearDown();
        pool.reset();  // runs what is queued while the coordinator can still be found
        coordinator.reset();
        main.drain();
    }

    std::shared_ptr<CaptureCoordinator> makeCoordinator() {
        CaptureCoordinator::Dependencies deps;
        deps.capture = capture;
        deps.processor = pipeline;
        deps.db = manager;
        deps.excludedAppsLoader = [this] { return apps.load(); };
        deps.excludedDomainsLoader = [this] { return domains.load(); };
        deps.timers = &timers;
        deps.statusChipCenter = &chips;
        deps.preferences = &database.preferences;
        deps.notifications = &notifications;
        deps.mainThread = &main;
        deps.taskPool = pool.get();
        coordinator = CaptureCoordinator::create(std::move(deps));
        return coordinator;
    }

    // Runs the main thread until the coordinator's start has finished and the capture settled.
    void startAndSettle() {
        bool started = false;
        coordinator->startFromSettings([&] { started = true; });
        ASSERT_TRUE(main.drainUntil([&] { return started; }, std::chrono::seconds(20)));
        settleAll();
    }
    void settleAll() {
        for (int round = 0; round < 4; ++round) {
            main.drainUntil([] { return false; }, std::chrono::milliseconds(50));
            settle();
        }
    }
    const StatusChip* chip(const std::string& id) {
        for (const auto& c : chips.chips())
            if (c.id == id) return &c;
        return nullptr;
    }
    Preferences& prefs() { return database.preferences; }

    TempHome home;
    ManagerFixture database;
    std::shared_ptr<DatabaseManager> manager;
    std::unique_ptr<TaskPool> pool = std::make_unique<TaskPool>(2);
    std::shared_ptr<RecordingPipeline> pipeline = std::make_shared<RecordingPipeline>();
    TestListLoader apps;
    TestListLoader domains;
    ManualBoundaryClock timers;
    StatusChipCenter chips;
    std::atomic<SecureFieldState> secureField{SecureFieldState::nonSecure};
    std::shared_ptr<CaptureCoordinator> coordinator;
};

TEST_F(CaptureCoordinatorTest, StartsFromTheSettingsAsTheyRead) {
    struct Case {
        std::optional<nlohmann::json> captureEnabled;
        std::optional<nlohmann::json> captureIsPaused;
        bool starts;
    };
    const std::vector<Case> cases{
        {std::nullopt, std::nullopt, true},
        {true, false, true},
        {false, std::nullopt, false},
        {true, true, false},
        // Not a Bool: the side that records nothing.
        {"yes", std::nullopt, false},
        {0, std::nullopt, false},
        {"off", std::nullopt, false},
        {"false", false, false},
        {nullptr, std::nullopt, false},
        {true, "on", false},
        {true, nlohmann::json::array({1}), false},
        {std::nullopt, nlohmann::json::object(), false},
        {true, nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.captureEnabled ? c.captureEnabled->dump() : "none") + " " +
                     (c.captureIsPaused ? c.captureIsPaused->dump() : "none"));
        capture->stop();
        capture->resume();
        prefs().remove("captureEnabled");
        prefs().remove("captureIsPaused");
        prefs().remove("excludeSecureFields");
        if (c.captureEnabled) prefs().set("captureEnabled", *c.captureEnabled);
        if (c.captureIsPaused) prefs().set("captureIsPaused", *c.captureIsPaused);
        const int loadsBefore = apps.calls();
        makeCoordinator();
        startAndSettle();
        EXPECT_EQ(capture->isCapturing(), c.starts);
        EXPECT_EQ(coordinator->captureStatus(), c.starts ? CaptureStatus::active : CaptureStatus::paused);
        EXPECT_EQ(apps.calls(), loadsBefore + 1) << "the lists load either way";
        EXPECT_TRUE(prefs().boolean("excludeSecureFields"));
        coordinator->shutdown();
        settleAll();
    }
}

TEST_F(CaptureCoordinatorTest, APauseWhileTheListsLoadWinsOverTheStart) {
    makeCoordinator();
    apps.hold(1, {});
    bool started = false;
    coordinator->startFromSettings([&] { started = true; });
    coordinator->pauseCapture();
    EXPECT_EQ(pipeline->burstFlushes.load(), 1) << "the open burst closes before the pause";
    apps.release(1);
    ASSERT_TRUE(main.drainUntil([&] { return started; }, std::chrono::seconds(20)));
    settleAll();
    EXPECT_FALSE(capture->isCapturing());
    EXPECT_EQ(coordinator->captureStatus(), CaptureStatus::paused);

    coordinator->resumeCapture();  // capture is enabled: a stopped capture starts again
    settleAll();
    EXPECT_TRUE(capture->isCapturing());
    EXPECT_EQ(coordinator->captureStatus(), CaptureStatus::active);

    coordinator->setCaptureEnabled(false);
    EXPECT_FALSE(prefs().boolean("captureEnabled"));
    EXPECT_TRUE(prefs().boolean("captureIsPaused"));
    coordinator->resumeCapture();  // disabled: stays paused
    settleAll();
    EXPECT_EQ(coordinator->captureStatus(), CaptureStatus::paused);

    coordinator->setCaptureEnabled(true);
    settleAll();
    EXPECT_EQ(coordinator->captureStatus(), CaptureStatus::active);
}

TEST_F(CaptureCoordinatorTest, OnlyTheLatestReloadOfAListDecides) {
    makeCoordinator();
    startAndSettle();
    ASSERT_EQ(coordinator->captureStatus(), CaptureStatus::active);

    apps.hold(2, {"org.example.editor"});  // the outdated answer would exclude the front application
    notifications.post(Notifications::excludedAppsDidChange);
    main.drainUntil([&] { return apps.calls() == 2; });
    notifications.post(Notifications::excludedAppsDidChange);
    ASSERT_TRUE(main.drainUntil([&] { return apps.calls() == 3; }));
    settleAll();
    EXPECT_EQ(coordinator->captureStatus(), CaptureStatus::active);
    apps.release(2);
    settleAll();
    EXPECT_EQ(coordinator->captureStatus(), CaptureStatus::active);

    apps.set({"org.example.editor"});
    notifications.post(Notifications::excludedAppsDidChange);
    ASSERT_TRUE(main.drainUntil([&] { return apps.calls() == 4; }));
    settleAll();
    EXPECT_EQ(coordinator->captureStatus(), CaptureStatus::excludedApp);
    ASSERT_NE(chip("capture"), nullptr);
    EXPECT_EQ(chip("capture")->tone, TWStatusTone::warning);
    EXPECT_EQ(chip("capture")->icon, "hand.raised.fill");
    EXPECT_EQ(chip("capture")->priority, 100);
    EXPECT_EQ(chip("capture")->lane, StatusChip::Lane::exclusive);
    EXPECT_EQ(chip("capture")->weight, StatusChip::Weight::normal);
    EXPECT_FALSE(chip("capture")->action);
    EXPECT_FALSE(chip("capture")->onDismiss);
}

TEST_F(CaptureCoordinatorTest, AFailingListKeepsCaptureClosedAndIsLoggedOnce) {
    makeCoordinator();
    domains.fail(true);
    startAndSettle();
    EXPECT_EQ(coordinator->captureStatus(), CaptureStatus::privacyConfigurationUnavailable);
    EXPECT_EQ(countLogLines("capture.capture_coordinator.failed_to_reload_excluded_domains"), 1);
    ASSERT_NE(chip("capture"), nullptr);
    EXPECT_EQ(chip("capture")->tone, TWStatusTone::critical);
    EXPECT_EQ(chip("capture")->icon, "exclamationmark.triangle.fill");
    tap(VirtualKeyCode::a, "a");
    EXPECT_EQ(countEvents(takePublished()), 0);

    domains.fail(false);
    notifications.post(Notifications::excludedDomainsDidChange);
    ASSERT_TRUE(main.drainUntil([&] { return domains.calls() == 2; }));
    settleAll();
    EXPECT_EQ(coordinator->captureStatus(), CaptureStatus::active);
    EXPECT_EQ(chip("capture"), nullptr);
}

TEST_F(CaptureCoordinatorTest, PersistenceOverloadPausesWithAChipAndRecovers) {
    makeCoordinator();
    startAndSettle();
    coordinator->persistenceOverloadChanged(true, 0);
    settleAll();
    EXPECT_EQ(coordinator->presentedCaptureStatus(), CaptureStatus::persistenceOverloaded);
    ASSERT_NE(chip("capture"), nullptr);
    EXPECT_EQ(chip("capture")->text, "Paused: saving typing data");
    EXPECT_EQ(chip("capture")->tone, TWStatusTone::critical);
    tap(VirtualKeyCode::a, "a");
    EXPECT_EQ(countEvents(takePublished()), 0);
    EXPECT_EQ(countLogLines("capacity_exhausted_rejected_critical_writes"), 0);

    coordinator->persistenceOverloadChanged(true, 3);
    settleAll();
    EXPECT_EQ(countLogLines("capacity_exhausted_rejected_critical_writes"), 1);

    coordinator->persistenceOverloadChanged(false, 0);
    settleAll();
    EXPECT_EQ(coordinator->presentedCaptureStatus(), CaptureStatus::active);
    EXPECT_EQ(chip("capture"), nullptr);
    tap(VirtualKeyCode::a, "a");
    settleAll();
    EXPECT_EQ(countEvents(takePublished()), 2);
}

TEST_F(CaptureCoordinatorTest, AnUncertainSecureFieldShowsOnlyWhenItLasts) {
    makeCoordinator();
    startAndSettle();
    const auto focusChangeTo = [&](SecureFieldState state) {
        secureField = state;
        capture->requestPrivacyRefresh(true, PrivacyRefreshReason::manual);
        settleAll();
    };
    focusChangeTo(SecureFieldState::unknown);
    ASSERT_EQ(coordinator->captureStatus(), CaptureStatus::secureFieldDetectionUncertain);
    EXPECT_EQ(coordinator->presentedCaptureStatus(), CaptureStatus::active);
    timers.advanceBy(300);
    focusChangeTo(SecureFieldState::nonSecure);
    timers.advanceBy(500);
    EXPECT_EQ(coordinator->presentedCaptureStatus(), CaptureStatus::active);
    EXPECT_TRUE(chips.chips().empty());

    focusChangeTo(SecureFieldState::unknown);
    timers.advanceBy(400);
    EXPECT_EQ(coordinator->presentedCaptureStatus(), CaptureStatus::secureFieldDetectionUncertain);
    ASSERT_NE(chip("capture"), nullptr);
    EXPECT_EQ(chip("capture")->text, *displayText(CaptureStatus::secureFieldDetectionUncertain));
}

TEST_F(CaptureCoordinatorTest, KeyEventsReachThePipelineAndTheKeystrokeHook) {
    makeCoordinator();
    std::vector<KeystrokeEvent> hooked;
    coordinator->onKeystroke = [&](const KeystrokeEvent& e) { hooked.push_back(e); };
    startAndSettle();
    tap(VirtualKeyCode::a, "a");
    ASSERT_EQ(countEvents(takePublished()), 2);
    click();
    settleAll();
    ASSERT_TRUE(main.drainUntil([&] { return hooked.size() == 2; }));
    EXPECT_TRUE(hooked[0].isKeyDown);
    EXPECT_FALSE(hooked[1].isKeyDown);
    std::lock_guard lock(pipeline->mutex);
    EXPECT_EQ(pipeline->events, hooked);
    EXPECT_FALSE(pipeline->discontinuities.empty());
}

TEST_F(CaptureCoordinatorTest, SwitchingReplayOffPurgesStoredReplaysAndLogsOnlyWhenThereWereAny) {
    pool = std::make_unique<TaskPool>(1);  // in order: a later task runs after the purge
    makeCoordinator();
    const std::string purged = "privacy_replay_persistence_disabled_purged_replay_rows";
    coordinator->setReplayPersistenceEnabled(false);
    pool->submit(TaskPriority::utility, [] {}).wait();
    main.drain();
    EXPECT_EQ(countLogLines(purged), 0);

    storeOneReplay();
    coordinator->setReplayPersistenceEnabled(false);
    ASSERT_TRUE(main.drainUntil([&] { return countLogLines(purged) == 1; }));
    EXPECT_FALSE(prefs().boolean("replayPersistenceEnabled"));
    EXPECT_EQ(manager->requireReader()->read(
                  [](Connection& db) { return *db.fetchOne<std::int64_t>("SELECT COUNT(*) FROM keystroke_replay"); }),
              0);
}

// A replay switch of another type stores no replays, but asks for no
// deletion either: the stored ones and the stored value stay.
TEST_F(CaptureCoordinatorTest, AReplaySwitchOfAnotherTypeDeletesNothing) {
    storeOneReplay();
    prefs().set("replayPersistenceEnabled", "off");
    makeCoordinator();
    startAndSettle();
    pool->submit(TaskPriority::utility, [] {}).wait();
    main.drain();
    EXPECT_EQ(prefs().object("replayPersistenceEnabled"), nlohmann::json("off"));
    EXPECT_EQ(countLogLines("privacy_replay_persistence_disabled_purged_replay_rows"), 0);
    EXPECT_EQ(manager->requireReader()->read(
                  [](Connection& db) { return *db.fetchOne<std::int64_t>("SELECT COUNT(*) FROM keystroke_replay"); }),
              1);
}

// The switch as a hand-edited settings file may hold it: only a stored false,
// the switch turned off, deletes the stored replays at the start.
TEST_F(CaptureCoordinatorTest, OnlyAStoredFalseReplaySwitchDeletesTheReplays) {
    const std::vector<std::pair<std::optional<nlohmann::json>, bool>> cases{
        {nlohmann::json(1), false},       {nlohmann::json("yes"), false}, {nlohmann::json("true"), false},
        {nlohmann::json(0), false},       {nlohmann::json(nullptr), false}, {nlohmann::json::array(), false},
        {nlohmann::json::object(), false}, {nlohmann::json("off"), false}, {nlohmann::json(true), false},
        {std::nullopt, false},            {nlohmann::json(false), true},
    };
    const auto replays = [this] {
        return manager->requireReader()->read(
            [](Connection& db) { return *db.fetchOne<std::int64_t>("SELECT COUNT(*) FROM keystroke_replay"); });
    };
    for (const auto& [value, deletes] : cases) {
        SCOPED_TRACE(value ? value->dump() : "missing");
        manager->requireWriter()->write([](Connection& db) { db.execute("DELETE FROM keystroke_replay"); });
        storeOneReplay();
        if (value) prefs().set("replayPersistenceEnabled", *value);
        else prefs().remove("replayPersistenceEnabled");
        makeCoordinator();
        startAndSettle();
        pool->submit(TaskPriority::utility, [] {}).wait();
        main.drain();
        if (value && !value->is_boolean()) {
            EXPECT_EQ(prefs().object("replayPersistenceEnabled"), *value);
        }
        EXPECT_EQ(replays(), deletes ? 0 : 1);
        coordinator->shutdown();
        main.drain();
    }
}

TEST_F(CaptureCoordinatorTest, ShutdownStopsCaptureAndLogsTheDrain) {
    makeCoordinator();
    startAndSettle();
    std::optional<CapturePipelineDrainReport> report;
    coordinator->shutdown([&](const CapturePipelineDrainReport& r) { report = r; });
    EXPECT_FALSE(capture->isCapturing());
    ASSERT_TRUE(main.drainUntil([&] { return report.has_value(); }));
    EXPECT_EQ(pipeline->drainTimeout, std::chrono::milliseconds(3000));
    EXPECT_EQ(countLogLines("capture_shutdown_context_drained_pending_before_pending_after_dropped_elapsed"), 1);

    // Notices after the shutdown reach nothing.
    const int loads = apps.calls();
    notifications.post(Notifications::excludedAppsDidChange);
    main.drain();
    EXPECT_EQ(apps.calls(), loads);
}

}  // namespace
}  // namespace tarnwick::test
