#include "composition/ReScoreSlot.hpp"

#include <cassert>

#include "rescoring/ReScoreEngine.hpp"

namespace tarnwick {

ReScoreSlot::ReScoreSlot() = default;
ReScoreSlot::~ReScoreSlot() = default;

ReScoreEngine& ReScoreSlot::fill(std::unique_ptr<ReScoreEngine> engine) {
    assert(!engine_ && engine);
    engine_ = std::move(engine);
    ReScoreEngine::installShared(engine_.get());
    return *engine_;
}

void ReScoreSlot::release() {
    ReScoreEngine::installShared(nullptr);
    engine_.reset();
}

TaskHandle<void> ReScoreSlot::reScore(std::vector<LanguageCode> languages, std::int64_t version) const {
    if (!engine_) return TaskHandle<void>();
    return engine_->reScore(std::move(languages), version);
}

}  // namespace tarnwick
