#include "capture/DurableWordCommitGate.hpp"

namespace tarnwick {

void DurableWordCommitGate::setCandidate(std::optional<WordCommit> commit) {
    std::lock_guard lock(mutex_);
    if (isCompleted_ || !commit) return;
    candidate_ = std::move(commit);
}

void DurableWordCommitGate::complete(CaptureWriteQueue::Signal signal) {
    {
        std::lock_guard lock(mutex_);
        if (isCompleted_) return;
        isCompleted_ = true;
        if (signal == CaptureWriteQueue::Signal::healthy) result_ = std::move(candidate_);
        candidate_.reset();
    }
    completed_.notify_all();
}

std::optional<WordCommit> DurableWordCommitGate::value(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    if (!completed_.wait(lock, stop, [this] { return isCompleted_; })) return std::nullopt;
    return result_;
}

}  // namespace tarnwick
