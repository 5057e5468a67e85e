#include "composition/CaptureSlot.hpp"

#include <cassert>

#include "ui/app/DesktopCaptureServices.hpp"

namespace tarnwick {

CaptureSlot::CaptureSlot() = default;
CaptureSlot::~CaptureSlot() = default;

DesktopCaptureServices& CaptureSlot::fill(std::unique_ptr<DesktopCaptureServices> capture) {
    assert(!capture_ && capture);
    capture_ = std::move(capture);
    published_.store(capture_.get(), std::memory_order_release);
    return *capture_;
}

DesktopCaptureServices& CaptureSlot::built() const {
    assert(current());
    return *current();
}

SpellCheckEngine* CaptureSlot::spellCheckEngine() const {
    auto* capture = current();
    return capture ? capture->spellCheckEngine() : nullptr;
}

CaptureCoordinator* CaptureSlot::coordinator() const {
    auto* capture = current();
    return capture ? capture->coordinator() : nullptr;
}

std::string CaptureSlot::currentInputSourceId() const {
    auto* capture = current();
    return capture ? capture->currentInputSourceId() : std::string();
}

std::string CaptureSlot::capturePermissionBlocker() const {
    auto* capture = current();
    return capture ? capture->capturePermissionBlocker() : std::string();
}

bool CaptureSlot::isCaptureTrusted() {
    auto* capture = current();
    return capture && capture->isCaptureTrusted();
}

void CaptureSlot::requestCapturePermission() {
    auto* capture = current();
    if (capture) capture->requestCapturePermission();
}

void CaptureSlot::seedLanguageCandidates() {
    auto* capture = current();
    if (capture) capture->seedLanguageCandidates();
}

void CaptureSlot::setTrainingSuppression(bool on) {
    auto* capture = current();
    if (capture) capture->setTrainingSuppression(on);
}

void CaptureSlot::setTrainingActive(bool active) {
    auto* capture = current();
    if (capture) capture->setTrainingActive(active);
}

void CaptureSlot::setExcludePrivateBrowsing(bool exclude) {
    auto* capture = current();
    if (capture) capture->setExcludePrivateBrowsing(exclude);
}

void CaptureSlot::generateDiagnosticReport(std::function<void(std::string)> onReport) {
    auto* capture = current();
    if (capture) capture->generateDiagnosticReport(std::move(onReport));
}

void CaptureSlot::shutdownAndWait() {
    auto* capture = current();
    if (capture) capture->shutdownAndWait();
}

}  // namespace tarnwick
