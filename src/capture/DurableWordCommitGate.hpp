#pragma once

#include <condition_variable>
#include <mutex>
#include <optional>
#include <stop_token>

#include "capture/CaptureWriteQueue.hpp"
#include "vocabulary/WordCommit.hpp"

namespace tarnwick {

// Holds back a word's commit until its write has finished: the commit is
// released only when the write stored the word and reported `healthy`.
// Completes once; later completions do nothing.
class DurableWordCommitGate {
public:
    // Offers the commit of a write attempt; ignored once completed or when empty.
    void setCandidate(std::optional<WordCommit> commit);
    // Completes with the write's final signal and wakes every waiter.
    void complete(CaptureWriteQueue::Signal signal);
    // Blocks until completed, then gives the released commit; gives nothing
    // when `stop` is requested first.
    std::optional<WordCommit> value(std::stop_token stop = {});

private:
    std::mutex mutex_;
    std::condition_variable_any completed_;
    std::optional<WordCommit> candidate_;
    bool isCompleted_ = false;
    std::optional<WordCommit> result_;
};

// The typing domain of one word, computed at most once so that a retried
// write stores the domain of its first try.
class FrozenDomainClassification {
public:
    template <typename F>
    std::string resolve(F&& compute) {
        std::lock_guard lock(mutex_);
        if (!resolvedValue_) resolvedValue_ = compute();
        return *resolvedValue_;
    }

private:
    std::mutex mutex_;
    std::optional<std::string> resolvedValue_;
};

}  // namespace tarnwick
