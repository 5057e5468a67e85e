#pragma once

#include <algorithm>
#include <functional>
#include <map>
#include <memory>

#include "capture/SessionBoundaryTimeSource.hpp"

namespace tarnwick::test {

// A wall clock and one-shot timers that the test moves by hand; a timer runs
// inside `advanceTo` on the calling (main) thread.
class ManualBoundaryClock final : public SessionBoundaryTimeSource {
public:
    std::int64_t nowEpochMs() override { return now; }
    std::unique_ptr<SessionBoundaryTimerToken> schedule(double seconds, std::function<void()> callback) override {
        const int id = nextId++;
        timers[id] = {now + static_cast<std::int64_t>(std::max(seconds, 0.0) * 1000), std::move(callback)};
        struct Token final : SessionBoundaryTimerToken {
            ManualBoundaryClock* clock;
            int id;
            void cancel() override { clock->timers.erase(id); }
        };
        auto token = std::make_unique<Token>();
        token->clock = this;
        token->id = id;
        return token;
    }
    void advanceTo(std::int64_t ms) {
        for (;;) {
            auto due = std::min_element(timers.begin(), timers.end(),
                                        [](const auto& a, const auto& b) { return a.second.first < b.second.first; });
            if (due == timers.end() || due->second.first > ms) break;
            now = due->second.first;
            auto callback = std::move(due->second.second);
            timers.erase(due);
            callback();
        }
        now = ms;
    }
    void advanceBy(std::int64_t ms) { advanceTo(now + ms); }

    std::int64_t now = 1'700'000'000'000;
    int nextId = 1;
    std::map<int, std::pair<std::int64_t, std::function<void()>>> timers;
};

}  // namespace tarnwick::test
