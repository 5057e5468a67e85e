#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>

namespace tarnwick {

class CaptureCoordinator;
class DesktopCaptureServices;
class SpellCheckEngine;

// Capture on this desktop, for the parts made before it: the database's
// re-score, the start-up chain's steps and the window's drills, onboarding
// and Settings tab hold the slot, and the capture builder puts capture in
// once the database's opening has started. Until then every question gets the
// answer of a desktop without capture (empty, null, false) and every request
// does nothing; from then on each goes to capture, which stays until main
// ends. Each is called where capture's own says (the re-score asks
// `spellCheckEngine` on its queue).
class CaptureSlot {
public:
    CaptureSlot();
    ~CaptureSlot();
    CaptureSlot(const CaptureSlot&) = delete;
    CaptureSlot& operator=(const CaptureSlot&) = delete;

    // Once, by the capture builder; the parts made after capture take it from here.
    DesktopCaptureServices& fill(std::unique_ptr<DesktopCaptureServices> capture);
    // Capture itself, for the start-up chain's steps that only run once it is built.
    DesktopCaptureServices& built() const;

    SpellCheckEngine* spellCheckEngine() const;
    CaptureCoordinator* coordinator() const;
    std::string currentInputSourceId() const;
    std::string capturePermissionBlocker() const;
    bool isCaptureTrusted();
    void requestCapturePermission();
    void seedLanguageCandidates();
    void setTrainingSuppression(bool on);
    void setTrainingActive(bool active);
    void setExcludePrivateBrowsing(bool exclude);
    // `onReport` never runs before capture is built.
    void generateDiagnosticReport(std::function<void(std::string)> onReport);
    void shutdownAndWait();

private:
    // What the questions read: null until `fill`, then capture, published
    // after it is whole, since the re-score's queue may ask while the main
    // thread fills the slot.
    DesktopCaptureServices* current() const { return published_.load(std::memory_order_acquire); }

    std::unique_ptr<DesktopCaptureServices> capture_;  // owned from `fill` on; main thread only
    std::atomic<DesktopCaptureServices*> published_{nullptr};
};

}  // namespace tarnwick
