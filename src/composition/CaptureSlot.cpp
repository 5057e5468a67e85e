#include "composition/CaptureSlot.hpp"

#include <cassert>

#include "ui/app/DesktopCaptureServices.hpp"

namespace tarnwick {

CaptureSlot::CaptureSlot() = default;
CaptureSlot::~CaptureSlot() = default;

DesktopCaptureServices& CaptureSlot::fill(std::unique_ptr<DesktopCaptureServices> capture) {
    assert(!capture_ && capture);
    capture_ = std::move(capture);
    return *capture_;
}

DesktopCaptureServices& CaptureSlot::built() const {
    assert(capture_);
    return *capture_;
}

SpellCheckEngine* CaptureSlot::spellCheckEngine() const { return capture_ ? capture_->spellCheckEngine() : nullptr; }

CaptureCoordinator* CaptureSlot::coordinator() const { return capture_ ? capture_->coordinator() : nullptr; }

std::string CaptureSlot::currentInputSourceId() const {
    return capture_ ? capture_->currentInputSourceId() : std::string();
}

std::string CaptureSlot::capturePermissionBlocker() const {
    return capture_ ? capture_->capturePermissionBlocker() : std::string();
}

bool CaptureSlot::isCaptureTrusted() { return capture_ && capture_->isCaptureTrusted(); }

void CaptureSlot::requestCapturePermission() {
    if (capture_) capture_->requestCapturePermission();
}

void CaptureSlot::seedLanguageCandidates() {
    if (capture_) capture_->seedLanguageCandidates();
}

void CaptureSlot::setTrainingSuppression(bool on) {
    if (capture_) capture_->setTrainingSuppression(on);
}

void CaptureSlot::setTrainingActive(bool active) {
    if (capture_) capture_->setTrainingActive(active);
}

void CaptureSlot::setExcludePrivateBrowsing(bool exclude) {
    if (capture_) capture_->setExcludePrivateBrowsing(exclude);
}

void CaptureSlot::generateDiagnosticReport(std::function<void(std::string)> onReport) {
    if (capture_) capture_->generateDiagnosticReport(std::move(onReport));
}

void CaptureSlot::shutdownAndWait() {
    if (capture_) capture_->shutdownAndWait();
}

}  // namespace tarnwick
