#pragma once

#include <memory>

namespace tarnwick {

class CaptureSlot;
class DatabaseManager;
class DesktopCaptureServices;
class InsightCardServices;
class Preferences;
class SettingsStore;

// Capture on this desktop, put in `slot` and returned for the parts made
// after it: built on the main thread once the database's opening has started
// on the start-up chain's thread, so the two go side by side. Every 250 stored
// words it asks the insight cards for an evaluation, and an accepted
// typing-language suggestion goes to the settings store. From then on the
// help on capture's permission (the system links) asks it why capture cannot
// run and for the permission. Every part outlives capture.
DesktopCaptureServices& buildCapture(CaptureSlot& slot, std::shared_ptr<DatabaseManager> database,
                                     Preferences& preferences, InsightCardServices& insightCards,
                                     SettingsStore& settings);
// At quit, once the window's controller and the overview store went: the
// permission help no longer asks capture.
void releaseCapturePermissionHelp();

}  // namespace tarnwick
