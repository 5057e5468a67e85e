#include <gtest/gtest.h>

#include "menu_bar/MenuBarAppearanceMode.hpp"
#include "menu_bar/MenuBarStatus.hpp"

namespace tarnwick {
namespace {

using MenuBarStatus::BadgeColor;
using MenuBarStatus::CaptureActionKind;
using S = CaptureStatus;

TEST(MenuBarStatus, BadgeTextAndColourFromPresentedAndLiveStatus) {
    struct Case {
        S presented;
        S live;
        std::optional<std::string> indicator;
        const char* text;
        BadgeColor color;
    };
    const std::vector<Case> cases = {
        {S::active, S::active, std::nullopt, "ACTIVE", BadgeColor::active},
        {S::paused, S::paused, std::nullopt, "PAUSED", BadgeColor::amber},
        {S::active, S::paused, std::nullopt, "PAUSED", BadgeColor::active},  // the chip lags behind
        {S::permissionMissing, S::permissionMissing, std::nullopt,
         "CAPTURE UNAVAILABLE: ACCESSIBILITY PERMISSION REQUIRED", BadgeColor::orange},
        {S::persistenceOverloaded, S::persistenceOverloaded, std::nullopt, "PAUSED: SAVING TYPING DATA",
         BadgeColor::orange},
        {S::privateDetectionUncertain, S::active, std::nullopt, "ACTIVE", BadgeColor::amber},
        {S::privateDetectionUncertain, S::paused, std::nullopt, "PAUSED", BadgeColor::amber},
        {S::active, S::active, "Checking privacy…", "CHECKING PRIVACY…", BadgeColor::amber},
        {S::tapUnavailable, S::tapUnavailable, "Verifying", "VERIFYING", BadgeColor::amber},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(caseName(c.presented)) + "/" + std::string(caseName(c.live)));
        EXPECT_EQ(MenuBarStatus::badgeText(c.presented, c.live, c.indicator), c.text);
        EXPECT_EQ(MenuBarStatus::badgeColor(c.presented, c.indicator), c.color);
    }
}

TEST(MenuBarStatus, CaptureRowOfTheLiveStatus) {
    struct Case {
        S live;
        const char* title;
        const char* symbol;
        CaptureActionKind kind;
    };
    const std::vector<Case> cases = {
        {S::permissionMissing, "Grant Accessibility Access", "lock.open", CaptureActionKind::grantAccess},
        {S::tapUnavailable, "Retry Event Tap", "arrow.clockwise", CaptureActionKind::retryCapture},
        {S::persistenceOverloaded, "Waiting for storage", "externaldrive.badge.exclamationmark",
         CaptureActionKind::none},
        {S::paused, "Resume Monitoring", "play", CaptureActionKind::resume},
        {S::active, "Pause Monitoring", "pause", CaptureActionKind::pause},
        {S::secureField, "Pause Monitoring", "pause", CaptureActionKind::pause},
    };
    for (const auto& c : cases) {
        const auto action = MenuBarStatus::captureAction(c.live);
        EXPECT_EQ(action.title, c.title);
        EXPECT_EQ(action.symbol, c.symbol);
        EXPECT_EQ(action.kind, c.kind);
    }
}

TEST(MenuBarAppearanceMode, StoredTextsAndTheSchemeTheyGive) {
    using M = MenuBarAppearanceMode;
    const std::vector<std::pair<const char*, M>> parsed = {
        {"auto", M::automatic}, {"dark", M::dark}, {"light", M::light},
        {"Dark", M::automatic}, {"", M::automatic}, {"dark ", M::automatic}};
    for (const auto& [text, mode] : parsed) EXPECT_EQ(parseMenuBarAppearanceMode(text), mode) << text;
    for (const auto mode : kMenuBarAppearanceModes) EXPECT_EQ(parseMenuBarAppearanceMode(rawValue(mode)), mode);

    EXPECT_TRUE(menuBarIsDark(M::automatic, true));
    EXPECT_FALSE(menuBarIsDark(M::automatic, false));
    EXPECT_TRUE(menuBarIsDark(M::dark, false));
    EXPECT_FALSE(menuBarIsDark(M::light, true));
}

}  // namespace
}  // namespace tarnwick
