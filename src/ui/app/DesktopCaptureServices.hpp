#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "vocabulary/LanguageCode.hpp"

namespace tarnwick {

class CaptureCoordinator;
class CaptureServices;
class TypingLanguageSource;
class DatabaseManager;
class SpellCheckEngine;
class Preferences;

// The capture road on this desktop: the X11 and accessibility sources, the
// spell checker and the word persistence behind the capture services. Built
// on the main thread; `available()` is false when this session offers no key
// capture (no X display), and everything else then does nothing.
class DesktopCaptureServices {
public:
    // `onInsightDeltaThreshold` runs, on the queue's thread, after every 250
    // stored words. `assignTypingLanguages` is where an accepted language
    // suggestion goes (the settings store); main thread.
    DesktopCaptureServices(std::shared_ptr<DatabaseManager> database, Preferences& preferences,
                           std::function<void()> onInsightDeltaThreshold = {},
                           std::function<void(std::vector<LanguageCode>)> assignTypingLanguages = {});
    ~DesktopCaptureServices();
    DesktopCaptureServices(const DesktopCaptureServices&) = delete;
    DesktopCaptureServices& operator=(const DesktopCaptureServices&) = delete;

    bool available() const;
    // Loads the stored learned words, then starts capture from the stored
    // settings (the database is open). Returns at once; `started` runs on the
    // main thread once capture is in the state the settings ask for (also
    // when it cannot run here).
    void start(std::function<void()> started = {});
    // The spelling backfills that run once per database, in order.
    void runSpellBackfills();
    // Whether capture may run here, without asking.
    bool isCaptureTrusted();
    // Builds the language detection's candidates in the background and shows
    // the language chip of the current state. Main thread.
    void seedLanguageCandidates();
    // The one request for capture's permission (the desktop's accessibility
    // switch), for the Grant buttons: only a user's click calls it. Capture
    // itself only reads the state and, while it is off, reports it missing.
    void requestCapturePermission();
    // Why capture cannot run here, for the user; empty when it can.
    std::string capturePermissionProblem() const;
    // Why no permission request can help on this desktop; empty when one can.
    std::string capturePermissionBlocker() const;
    // The tray's "Grant Accessibility Access": asks for the permission (the
    // click is the consent) and, while capture is still not trusted, opens
    // the help on it.
    void grantCapturePermission();
    // The tray's "Retry Event Tap": restarts listening while capture is
    // enabled, pauses it otherwise, then presents the resulting state.
    void retryCapture();
    // The settings' "Exclude Private Browsing": secure fields stay excluded,
    // the running capture takes the value and re-checks the front window.
    void setExcludePrivateBrowsing(bool exclude);
    // The coordinator of capture's state; null when capture is unavailable.
    CaptureCoordinator* coordinator() const;
    // The spelling decisions of capture; null when capture is unavailable.
    SpellCheckEngine* spellCheckEngine() const;
    // The user's typing languages; null when capture is unavailable.
    const TypingLanguageSource* typingLanguages() const;
    // The drill switch: on closes the open burst and suppresses passive
    // capture; off lifts it. Main thread; nothing when capture is unavailable.
    void setTrainingSuppression(bool on);
    // Whether a drill or its results are on screen (the language chip hides).
    void setTrainingActive(bool active);
    // The current keyboard layout's input source id; empty without capture.
    std::string currentInputSourceId() const;
    // Stops capture and drains what it holds; blocks until done (never on the
    // main thread, which must stay free to finish the drain).
    void shutdownAndWait();
    // The diagnostic report with this session's capture permission, layout
    // and capture status; `onReport` runs on the main thread. Main thread.
    void generateDiagnosticReport(std::function<void(std::string)> onReport);

private:
    void observeChanges();

    struct Parts;
    std::unique_ptr<Parts> parts_;
};

}  // namespace tarnwick
