#include "shared/RefreshTurns.hpp"

#include <algorithm>
#include <atomic>
#include <memory>
#include <utility>
#include <vector>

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

RefreshTurns::RefreshTurns(int width, std::function<double()> now)
    : width_(std::max(width, 1)), now_(now ? std::move(now) : [] { return MonotonicClock::nowSeconds(); }) {}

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
    held_.push_back({id, now_()});
    return [hold = std::make_shared<Hold>(*this, id)] { hold->give(); };
}

void RefreshTurns::release(std::uint64_t id) {
    {
        std::lock_guard lock(mutex_);
        const auto it = std::find_if(held_.begin(), held_.end(), [id](const Turn& t) { return t.id == id; });
        if (it != held_.end()) held_.erase(it);
    }
    pump();
}

// Grants the turns free (or freed by overdue holders) to the first waiters;
// their starts run outside the lock.
void RefreshTurns::pump() {
    std::vector<std::pair<std::function<void(Release)>, Release>> granted;
    {
        std::lock_guard lock(mutex_);
        dropOverdueLocked();
        while (!waiting_.empty() && static_cast<int>(held_.size()) < width_) {
            granted.emplace_back(std::move(waiting_.front()), grantLocked());
            waiting_.pop_front();
        }
    }
    for (auto& [start, release] : granted) start(std::move(release));
}

void RefreshTurns::dropOverdueLocked() {
    const double now = now_();
    while (!held_.empty() && now - held_.front().since > kLongestTurnSeconds) held_.pop_front();
}

int RefreshTurns::held() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(held_.size());
}

std::size_t RefreshTurns::waiting() const {
    std::lock_guard lock(mutex_);
    return waiting_.size();
}

}  // namespace tarnwick
