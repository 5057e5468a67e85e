#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <utility>

namespace tarnwick {

// A sequence of the elements of `Base` with at most one element let through
// per interval. `Base::next()` waits for the next element and returns none
// once the sequence ended (it may throw; errors pass through). An element that
// arrives within the interval after the last delivered one is dropped, never
// delivered later, so nothing is ever delayed. Time is the steady clock, so
// a wall clock set back cannot silence the sequence.
template <typename Base>
class ThrottledAsyncSequence {
public:
    using Element = typename decltype(std::declval<Base&>().next())::value_type;
    using Clock = std::chrono::steady_clock;

    ThrottledAsyncSequence(Base base, double intervalSeconds, std::function<Clock::time_point()> now = Clock::now)
        : base_(std::move(base)),
          interval_(std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(intervalSeconds))),
          now_(std::move(now)) {}

    // The next element let through, or none when the base has ended.
    std::optional<Element> next() {
        for (;;) {
            std::optional<Element> element = base_.next();
            if (!element) return std::nullopt;
            const auto now = now_();
            if (!lastEmit_ || now - *lastEmit_ >= interval_) {
                lastEmit_ = now;
                return element;
            }
        }
    }

    Base& base() { return base_; }

private:
    Base base_;
    Clock::duration interval_;
    std::function<Clock::time_point()> now_;
    std::optional<Clock::time_point> lastEmit_;  // none: nothing delivered yet
};

}  // namespace tarnwick
