#include "tests/support/CaptureFixture.hpp"
#include "capture/CaptureSettingsSource.hpp"

namespace tarnwick::test {
namespace {

class CaptureExclusionSyncTest : public CaptureFixture {};

TEST_F(CaptureExclusionSyncTest, StoredListsReachTheCaptureAndFollowTheirChangeNotice) {
    auto source = std::make_shared<InMemoryCaptureSettingsSource>();
    capture->start();
    CaptureExclusionSync sync(capture, source, main, notifications);
    sync.reload();
    ASSERT_TRUE(main.drainUntil([&] { return capture->captureStatus() == CaptureStatus::active; }));

    source->setExcludedAppIds({"org.example.editor"});
    notifications.post(Notifications::excludedAppsDidChange);
    EXPECT_TRUE(main.drainUntil([&] { return capture->captureStatus() == CaptureStatus::excludedApp; }));
}

TEST_F(CaptureExclusionSyncTest, UnreadableListsKeepCapturePaused) {
    auto source = std::make_shared<InMemoryCaptureSettingsSource>();
    source->failReads(true);
    capture->start();
    CaptureExclusionSync sync(capture, source, main, notifications);
    sync.reload();
    settle();
    EXPECT_EQ(capture->captureStatus(), CaptureStatus::privacyConfigurationUnavailable);
    tap(VirtualKeyCode::a, "a");
    EXPECT_EQ(countEvents(takePublished()), 0);
}

}  // namespace
}  // namespace tarnwick::test
