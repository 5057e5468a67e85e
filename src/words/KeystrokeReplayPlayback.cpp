#include "words/KeystrokeReplayPlayback.hpp"

#include <algorithm>

namespace tarnwick {

std::shared_ptr<KeystrokeReplayPlayback> KeystrokeReplayPlayback::create(std::vector<KeystrokeReplayStep> steps,
                                                                         Schedule schedule) {
    return std::shared_ptr<KeystrokeReplayPlayback>(new KeystrokeReplayPlayback(std::move(steps), std::move(schedule)));
}

KeystrokeReplayPlayback::KeystrokeReplayPlayback(std::vector<KeystrokeReplayStep> steps, Schedule schedule)
    : steps_(std::move(steps)), schedule_(std::move(schedule)) {}

void KeystrokeReplayPlayback::startReplay() {
    ++replayGeneration_;  // wraps
    if (animationTask_) animationTask_->cancelled = true;
    displayedChars_.clear();
    isPlaying_ = true;
    auto playback = std::make_shared<Playback>();
    playback->generation = replayGeneration_;
    playback->steps = steps_;
    animationTask_ = playback;
    changed.emit();
    play(playback, 0, false);
}

void KeystrokeReplayPlayback::stopReplay() {
    ++replayGeneration_;
    if (animationTask_) animationTask_->cancelled = true;
    animationTask_.reset();
}

void KeystrokeReplayPlayback::after(std::uint64_t ms, const std::shared_ptr<Playback>& playback,
                                    std::function<void(KeystrokeReplayPlayback&)> then) {
    schedule_(ms, [weak = weak_from_this(), playback, then = std::move(then)] {
        auto self = weak.lock();
        if (!self || !self->isCurrent(*playback)) return;
        then(*self);
    });
}

void KeystrokeReplayPlayback::play(const std::shared_ptr<Playback>& playback, std::size_t index, bool paused) {
    const auto& steps = playback->steps;
    if (steps.empty()) {
        if (playback->generation == replayGeneration_) {
            isPlaying_ = false;
            changed.emit();
        }
        return;
    }
    for (; index < steps.size(); ++index, paused = false) {
        if (!isCurrent(*playback)) return;
        const auto& step = steps[index];
        if (!paused && index > 0 && step.tsMs > steps[index - 1].tsMs) {
            const auto pause = std::min(step.tsMs - steps[index - 1].tsMs, kMaxPauseMs);
            after(pause, playback, [playback, index](KeystrokeReplayPlayback& self) { self.play(playback, index, true); });
            return;
        }
        if (step.isBackspace) {
            if (displayedChars_.empty()) continue;
            displayedChars_.back().role = CharRole::erasing;
            changed.emit();
            after(kEraseMs, playback, [playback, index](KeystrokeReplayPlayback& self) { self.erase(playback, index); });
            return;
        }
        displayedChars_.push_back(
            {step.key, step.isHighlighted ? CharRole::highlighted : CharRole::typed, step.isHighlighted});
        changed.emit();
    }
    if (!isCurrent(*playback)) return;
    after(kSettleMs, playback, [playback](KeystrokeReplayPlayback& self) { self.finish(playback); });
}

void KeystrokeReplayPlayback::erase(const std::shared_ptr<Playback>& playback, std::size_t index) {
    if (!displayedChars_.empty()) {
        displayedChars_.pop_back();
        changed.emit();
    }
    play(playback, index + 1, false);
}

void KeystrokeReplayPlayback::finish(const std::shared_ptr<Playback>&) {
    for (auto& shown : displayedChars_) shown.role = shown.highlighted ? CharRole::highlighted : CharRole::settled;
    isPlaying_ = false;
    changed.emit();
}

}  // namespace tarnwick
