#include "composition/CaptureBuilder.hpp"

#include "app/InsightCardServices.hpp"
#include "composition/CaptureSlot.hpp"
#include "platform/linux/WaylandSession.hpp"
#include "settings/SettingsStore.hpp"
#include "ui/app/DesktopCaptureServices.hpp"
#include "ui/app/SystemLinks.hpp"

namespace tarnwick {

DesktopCaptureServices& buildCapture(CaptureSlot& slot, std::shared_ptr<DatabaseManager> database,
                                     Preferences& preferences, InsightCardServices& insightCards,
                                     SettingsStore& settings) {
    auto& capture = slot.fill(std::make_unique<DesktopCaptureServices>(
        std::move(database), preferences, [&insightCards] { insightCards.insightDeltaThresholdReached(); },
        [&settings](std::vector<LanguageCode> languages) { settings.setTypingLanguages(std::move(languages)); }));
    setCapturePermissionHelp({[&capture] { return capture.capturePermissionProblem(); },
                              [&capture] { capture.requestCapturePermission(); },
                              [] { return restartAfterGrantNote(); }});
    return capture;
}

void releaseCapturePermissionHelp() { setCapturePermissionHelp({}); }

}  // namespace tarnwick
