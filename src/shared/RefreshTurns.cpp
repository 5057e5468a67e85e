#include "shared/RefreshTurns.hpp"

#include <atomic>
#include <memory>
#include <utility>

#include "shared/MonotonicClock.hpp"

namespace tarnwick {

struct RefreshTurns::Hold {
    Hold(RefreshTurns& turns, std::uint64_t id) : turns(turns), id(id) {}
    ~Hold() { give(); }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
    void give() {
        if (!given.exchange(true)) turns.release(id);
    }
    RefreshTurns& turns;
    const std::uint64_t id;
    std::atomic<bool> given{false};
};

RefreshTurns::RefreshTurns(std::function<double()> now)
    : now_(now ? std::move(now) : [] { return MonotonicClock::nowSeconds(); }) {}

RefreshTurns& RefreshTurns::shared() {
    static RefreshTurns turns;
    return turns;
}

void RefreshTurns::take(std::function<void(Release)> start) {
    {
        std::lock_guard lock(mutex_);
        waiting_.push_back(std::move(start));
    }
    pump();
}

void RefreshTurns::poke() { pump(); }

RefreshTurns::Release RefreshTurns::grantLocked() {
    const auto id = ++nextId_;
    held_ = Turn{id, now_()};
    return [hold = std::make_shared<Hold>(*this, id)] { hold->give(); };
}

void RefreshTurns::release(std::uint64_t id) {
    {
        std::lock_guard lock(mutex_);
        if (held_ && held_->id == id) held_.reset();  // else it was passed as overdue
    }
    pump();
}

// Grants the turn, when free (or held too long), to the first waiter; its
// start runs outside the lock.
void RefreshTurns::pump() {
    std::function<void(Release)> start;
    Release release;
    {
        std::lock_guard lock(mutex_);
        dropOverdueLocked();
        if (held_ || waiting_.empty()) return;
        start = std::move(waiting_.front());
        waiting_.pop_front();
        release = grantLocked();
    }
    start(std::move(release));
}

void RefreshTurns::dropOverdueLocked() {
    if (held_ && now_() - held_->since > kLongestTurnSeconds) held_.reset();
}

int RefreshTurns::held() const {
    std::lock_guard lock(mutex_);
    return held_ ? 1 : 0;
}

std::size_t RefreshTurns::waiting() const {
    std::lock_guard lock(mutex_);
    return waiting_.size();
}

}  // namespace tarnwick
