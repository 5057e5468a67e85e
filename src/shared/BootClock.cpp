#include "shared/BootClock.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace tarnwick {

namespace {

BootClock::Duration bootTimeNow() {
    timespec ts{};
    clock_gettime(CLOCK_BOOTTIME, &ts);
    return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}

// One thread that sleeps on a CLOCK_BOOTTIME timer descriptor armed for the
// earliest deadline; an event descriptor wakes it when that changes.
class SystemBootClock final : public BootClock {
public:
    ~SystemBootClock() override {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
            pending_.clear();
        }
        wake();
        if (thread_.joinable()) thread_.join();
        if (timerFd_ >= 0) ::close(timerFd_);
        if (wakeFd_ >= 0) ::close(wakeFd_);
    }

    Duration now() const override { return bootTimeNow(); }

    Token scheduleAt(Duration deadline, std::function<void()> onDue) override {
        Token token;
        {
            std::lock_guard lock(mutex_);
            startIfNeeded();
            token = nextToken_++;
            pending_.emplace(deadline, std::make_pair(token, std::move(onDue)));
        }
        wake();
        return token;
    }

    void cancel(Token token) override {
        std::lock_guard lock(mutex_);
        for (auto it = pending_.begin(); it != pending_.end(); ++it) {
            if (it->second.first == token) {
                pending_.erase(it);
                return;
            }
        }
    }

private:
    void startIfNeeded() {
        if (thread_.joinable() || stopping_) return;
        timerFd_ = ::timerfd_create(CLOCK_BOOTTIME, TFD_CLOEXEC | TFD_NONBLOCK);
        wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        thread_ = std::thread([this] { run(); });
    }

    void wake() {
        if (wakeFd_ < 0) return;
        const std::uint64_t one = 1;
        [[maybe_unused]] ssize_t ignored = ::write(wakeFd_, &one, sizeof one);
    }

    void run() {
        pthread_setname_np(pthread_self(), "Tarnwick.BootCl");
        for (;;) {
            std::vector<std::function<void()>> due;
            {
                std::lock_guard lock(mutex_);
                if (stopping_) return;
                const Duration current = bootTimeNow();
                while (!pending_.empty() && pending_.begin()->first <= current) {
                    due.push_back(std::move(pending_.begin()->second.second));
                    pending_.erase(pending_.begin());
                }
                arm(pending_.empty() ? Duration::zero() : pending_.begin()->first);
            }
            for (auto& work : due) work();
            if (!due.empty()) continue;
            pollfd fds[2] = {{timerFd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) continue;
            std::uint64_t count;
            for (const pollfd& fd : fds) {
                if (fd.revents & POLLIN) {
                    [[maybe_unused]] ssize_t ignored = ::read(fd.fd, &count, sizeof count);
                }
            }
        }
    }

    // Arms the descriptor for a deadline on the boot clock; zero disarms it.
    // Armed with the time left rather than the deadline itself: a tool that
    // moves the wall clock (faketime) shifts absolute timer deadlines by its
    // offset even where it leaves the boot clock alone.
    void arm(Duration deadline) {
        itimerspec spec{};
        if (deadline > Duration::zero()) {
            const Duration left = std::max(deadline - bootTimeNow(), Duration(1));
            const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
            spec.it_value.tv_sec = static_cast<time_t>(seconds.count());
            spec.it_value.tv_nsec = static_cast<long>((left - seconds).count());
        }
        ::timerfd_settime(timerFd_, 0, &spec, nullptr);
    }

    std::mutex mutex_;
    std::multimap<Duration, std::pair<Token, std::function<void()>>> pending_;
    Token nextToken_ = 1;
    bool stopping_ = false;
    int timerFd_ = -1;
    int wakeFd_ = -1;
    std::thread thread_;
};

}  // namespace

BootClock& BootClock::system() {
    static SystemBootClock clock;
    return clock;
}

}  // namespace tarnwick
