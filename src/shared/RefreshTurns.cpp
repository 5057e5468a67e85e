#include "shared/RefreshTurns.hpp"

#include <atomic>
#include <memory>
#include <utility>

namespace tarnwick {

RefreshTurns& RefreshTurns::shared() {
    static RefreshTurns turns;
    return turns;
}

void RefreshTurns::take(std::function<void(Release)> start) {
    {
        std::lock_guard lock(mutex_);
        if (held_ >= width_) {
            waiting_.push_back(std::move(start));
            return;
        }
        ++held_;
    }
    start(makeRelease());
}

struct RefreshTurns::Hold {
    explicit Hold(RefreshTurns& turns) : turns(turns) {}
    ~Hold() { give(); }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
    void give() {
        if (!given.exchange(true)) turns.release();
    }
    RefreshTurns& turns;
    std::atomic<bool> given{false};
};

RefreshTurns::Release RefreshTurns::makeRelease() {
    return [hold = std::make_shared<Hold>(*this)] { hold->give(); };
}

void RefreshTurns::release() {
    std::function<void(Release)> next;
    {
        std::lock_guard lock(mutex_);
        if (waiting_.empty()) {
            --held_;
            return;
        }
        next = std::move(waiting_.front());  // the turn passes on: held stays
        waiting_.pop_front();
    }
    next(makeRelease());
}

int RefreshTurns::held() const {
    std::lock_guard lock(mutex_);
    return held_;
}

std::size_t RefreshTurns::waiting() const {
    std::lock_guard lock(mutex_);
    return waiting_.size();
}

}  // namespace tarnwick
