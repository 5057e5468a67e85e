#pragma once

#include <functional>
#include <map>
#include <utility>

#include "shared/BootClock.hpp"

namespace tarnwick::test {

// A boot clock that moves only when told; deadlines fall due inside `advance`,
// in deadline order.
class FakeBootClock final : public BootClock {
public:
    Duration now() const override { return now_; }

    Token scheduleAt(Duration deadline, std::function<void()> onDue) override {
        const Token token = nextToken_++;
        pending_.emplace(deadline, std::make_pair(token, std::move(onDue)));
        return token;
    }

    void cancel(Token token) override {
        std::erase_if(pending_, [token](const auto& entry) { return entry.second.first == token; });
    }

    void advance(Duration by) {
        now_ += by;
        while (!pending_.empty() && pending_.begin()->first <= now_) {
            auto work = std::move(pending_.begin()->second.second);
            pending_.erase(pending_.begin());
            work();
        }
    }

    std::size_t pendingCount() const { return pending_.size(); }

private:
    Duration now_{std::chrono::hours(1)};
    std::multimap<Duration, std::pair<Token, std::function<void()>>> pending_;
    Token nextToken_ = 1;
};

}  // namespace tarnwick::test
