#include "composition/OnboardingBuilder.hpp"

#include "app/TarnwickApp.hpp"
#include "composition/CaptureSlot.hpp"
#include "platform/linux/WaylandSession.hpp"
#include "shared/MonotonicClock.hpp"
#include "shared/Preferences.hpp"
#include "sounds/KeypressSoundEngine.hpp"
#include "ui/app/SystemLinks.hpp"

namespace tarnwick {

namespace {

// When the user pressed Grant on the onboarding's permission screen (seconds since 1970).
constexpr const char* kAccessibilityConsentKey = "accessibilityConsentGrantedAt";

}  // namespace

AppController::Onboarding buildOnboarding(CaptureSlot& capture, Preferences& preferences, TarnwickApp& app) {
    AppController::Onboarding onboarding;
    onboarding.services.playKeyDown = [](const std::string& key) {
        if (KeypressSoundEngine::hasShared()) KeypressSoundEngine::shared().playKeyDown(key);
    };
    auto& permission = onboarding.services.permission;
    permission.isTrusted = [&capture] { return capture.isCaptureTrusted(); };
    permission.requestAccess = [&capture, &preferences] {
        preferences.set(kAccessibilityConsentKey, currentTimeMs() / 1000.0);
        capture.requestCapturePermission();
    };
    permission.blockedReason = [&capture] { return capture.capturePermissionBlocker(); };
    permission.openAccessibilitySettings = [] { openAccessibilitySettings(); };
    permission.restartNote = [] { return restartAfterGrantNote(); };
    permission.unrecordedNote = [] { return unrecordedProgramsNote(); };
    onboarding.complete = [&preferences] { preferences.set(TarnwickApp::kHasCompletedOnboardingKey, true); };
    onboarding.permissionGranted = [&app] { app.handleOnboardingPermissionGranted(); };
    return onboarding;
}

}  // namespace tarnwick
