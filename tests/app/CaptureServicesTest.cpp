#include <gtest/gtest.h>

#include "app/CaptureServices.hpp"
#include "tests/support/CaptureFixture.hpp"
#include "models/migrations/AppMigrations.hpp"
#include "models/records/WordEvent.hpp"
#include "tests/support/RecordingPipeline.hpp"
#include "tests/support/ManagerTestSupport.hpp"
#include "tests/support/MigrationTestSupport.hpp"

namespace tarnwick::test {
namespace {

// The fixture's own capture stays stopped; the services build theirs from the same fakes.
class CaptureServicesTest : public CaptureFixture {
protected:
    void configureDependencies(KeystrokeCaptureDependencies& deps) override { captureDependencies = deps; }

    void SetUp() override {
        CaptureFixture::SetUp();
        auto deps = database.dependencies();
        AppMigrations::install(deps, smallWordSet());
        manager = DatabaseManager::create(deps);
        manager->openDatabase(true);

        CaptureServices::Dependencies services;
        services.capture = captureDependencies;
        services.db = manager;
        services.makePipeline = [this](CaptureServices::PipelineHooks h) {
            hooks = std::move(h);
            return pipeline;
        };
        services.excludedAppsLoader = [] { return std::set<std::string>{}; };
        services.excludedDomainsLoader = [] { return std::set<std::string>{}; };
        services.mainThread = &main;
        serviceObject = std::make_unique<CaptureServices>(std::move(services));
    }
    void TearDown() override {
        serviceObject.reset();
        CaptureFixture::TearDown();
    }

    std::vector<FocusSession> sessions() {
        return manager->requireReader()->read(
            [](Connection& db) { return fetchRecords<FocusSession>(db, "SELECT * FROM focus_sessions"); });
    }

    TempHome home;
    ManagerFixture database;
    std::shared_ptr<DatabaseManager> manager;
    KeystrokeCaptureDependencies captureDependencies;
    std::shared_ptr<RecordingPipeline> pipeline = std::make_shared<RecordingPipeline>();
    CaptureServices::PipelineHooks hooks;
    std::unique_ptr<CaptureServices> serviceObject;
};

TEST_F(CaptureServicesTest, TypingOpensAFocusSessionThatShutdownCompletesAfterTheDrain) {
    // The coordinator reads the standard preferences: capture is on unless they say otherwise.
    CaptureServices& services = *serviceObject;
    services.start();
    ASSERT_TRUE(main.drainUntil([&] {
        services.capture().drainValidationQueue();
        return services.capture().isCapturing() && services.capture().captureStatus() == CaptureStatus::active &&
               !services.capture().isPrivacyRefreshPending();
    }, std::chrono::seconds(20)));

    EXPECT_EQ(hooks.typingDomain(std::string("com.apple.Terminal"), "ls"), "terminal");
    hooks.onOverloadChanged(true, 0);
    ASSERT_TRUE(main.drainUntil([&] {
        return services.coordinator().captureStatus() == CaptureStatus::persistenceOverloaded;
    }));
    hooks.onOverloadChanged(false, 0);
    ASSERT_TRUE(main.drainUntil([&] { return services.coordinator().captureStatus() == CaptureStatus::active; }));

    ASSERT_TRUE(main.drainUntil([&] {
        tap(VirtualKeyCode::a, "a");
        services.capture().drainValidationQueue();
        return services.focusSessionWriter().activeSessionId().has_value();
    }, std::chrono::seconds(20)));
    ASSERT_EQ(sessions().size(), 1u);

    bool sessionOpenDuringDrain = false;
    pipeline->onDrain = [&] { sessionOpenDuringDrain = !sessions().at(0).endTime.has_value(); };
    bool done = false;
    services.shutdown([&] { done = true; });
    ASSERT_TRUE(main.drainUntil([&] { return done; }));
    EXPECT_TRUE(sessionOpenDuringDrain);
    EXPECT_TRUE(sessions().at(0).endTime.has_value()) << "completed before the database may close";
    EXPECT_FALSE(services.capture().isCapturing());
}

TEST_F(CaptureServicesTest, TheDrillSwitchFlushesTheBurstAndHoldsTheDrillStatusUntilLifted) {
    CaptureServices& services = *serviceObject;
    services.start();
    ASSERT_TRUE(main.drainUntil([&] {
        services.capture().drainValidationQueue();
        return services.capture().isCapturing() && services.coordinator().captureStatus() == CaptureStatus::active &&
               !services.capture().isPrivacyRefreshPending();
    }, std::chrono::seconds(20)));

    // The drill is typed in this program's own window.
    windows.activate(window("com.tarnwick.app", 4242, "Tarnwick"));
    main.drainUntil([&] { return services.capture().frontAppBundleId() == std::optional<std::string>("com.tarnwick.app"); });
    services.setTrainingSuppression(true);
    EXPECT_EQ(pipeline->burstFlushes.load(), 1);
    EXPECT_EQ(services.coordinator().captureStatus(), CaptureStatus::trainingDrill);
    services.setTrainingSuppression(true);  // a retry or next drill switches it on again
    EXPECT_EQ(services.coordinator().captureStatus(), CaptureStatus::trainingDrill);
    services.setTrainingSuppression(false);
    EXPECT_EQ(pipeline->burstFlushes.load(), 2) << "lifting flushes nothing";
    EXPECT_NE(services.coordinator().captureStatus(), CaptureStatus::trainingDrill);
    EXPECT_EQ(services.coordinator().captureStatus(), services.capture().captureStatus());

    bool done = false;
    services.shutdown([&] { done = true; });
    ASSERT_TRUE(main.drainUntil([&] { return done; }));
}

}  // namespace
}  // namespace tarnwick::test
