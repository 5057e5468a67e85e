#include "app/DrillTextsAfterSummaries.hpp"

namespace tarnwick {

void DrillTextsAfterSummaries::attach(std::shared_ptr<DrillTextSource> texts) {
    texts_ = std::move(texts);
    runPending();
}

void DrillTextsAfterSummaries::summariesFilled() {
    filled_ = true;
    runPending();
}

void DrillTextsAfterSummaries::runPending() {
    if (!filled_ || !texts_ || !pending_) return;
    const Warmup warmup = std::move(*pending_);
    pending_.reset();
    texts_->prewarm(warmup.diagnoses, warmup.inputSourceId);
}

std::string DrillTextsAfterSummaries::launchText(const DrillDiagnosis& diagnosis, const std::string& inputSourceId) {
    if (!texts_) return InstantDrillTextSource().launchText(diagnosis, inputSourceId);
    return texts_->launchText(diagnosis, inputSourceId);
}

std::optional<std::string> DrillTextsAfterSummaries::cachedText(const DrillDiagnosis& diagnosis,
                                                                const std::string& inputSourceId) {
    return texts_ ? texts_->cachedText(diagnosis, inputSourceId) : std::nullopt;
}

void DrillTextsAfterSummaries::invalidateText(const DrillDiagnosis& diagnosis, const std::string& inputSourceId) {
    if (texts_) texts_->invalidateText(diagnosis, inputSourceId);
}

void DrillTextsAfterSummaries::prewarm(const std::vector<DrillDiagnosis>& diagnoses,
                                       const std::string& inputSourceId) {
    pending_ = Warmup{diagnoses, inputSourceId};
    runPending();
}

void DrillTextsAfterSummaries::cancelPrewarm() {
    pending_.reset();
    if (texts_) texts_->cancelPrewarm();
}

}  // namespace tarnwick
