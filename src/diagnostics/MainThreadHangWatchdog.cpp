#include "diagnostics/MainThreadHangWatchdog.hpp"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>

#include "diagnostics/AppLog.hpp"
#include "shared/MainThreadExecutor.hpp"
#include "shared/MonotonicClock.hpp"
#include "shared/SerialQueue.hpp"

namespace tarnwick {

using SteadyClock = std::chrono::steady_clock;

// Shared with the probes on the main thread, which hold it weakly.
class MainThreadHangWatchdog::Core : public std::enable_shared_from_this<Core> {
public:
    explicit Core(MainThreadExecutor* executor) : executor_(executor), timerThread_([this] { runTimer(); }) {}

    ~Core() {
        {
            std::lock_guard lock(timerMutex_);
            timerStopping_ = true;
        }
        timerWake_.notify_all();
        timerThread_.join();
        // `queue_`, the last member, goes first: it runs what is queued while
        // the rest of the state still exists.
    }

    void start() {
        queue_.async([this] {
            if (isRunning_) return;
            isRunning_ = true;
            pendingProbeStart_.reset();
            hangReportedForProbe_ = false;
            armTimer(++timerGeneration_);
        });
    }

    void stop() {
        queue_.async([this] {
            disarmTimer();
            isRunning_ = false;
            pendingProbeStart_.reset();
            hangReportedForProbe_ = false;
        });
    }

private:
    // On the queue.

    void tick(std::uint64_t generation) {
        if (!isRunning_ || generation != timerGeneration_) return;  // fired before a stop
        if (pendingProbeStart_) {
            const double elapsedMs = machElapsedMilliseconds(*pendingProbeStart_, MonotonicClock::nowTicks());
            if (elapsedMs >= kHangThresholdMs && !hangReportedForProbe_) {
                hangReportedForProbe_ = true;
                AppLog::error(AppLog::EventID::mainThreadHangWatchdogHangwatchdogMainThreadUnresponsiveForMs,
                              {durationField(elapsedMs)});
            }
            return;  // one probe at a time
        }
        sendProbe();
    }

    void sendProbe() {
        pendingProbeStart_ = MonotonicClock::nowTicks();
        const std::uint64_t probe = ++probeSequence_;
        MainThreadExecutor& executor = executor_ ? *executor_ : MainThreadExecutor::current();
        executor.post([weak = weak_from_this(), probe] {
            if (auto core = weak.lock()) {
                core->queue_.async([raw = core.get(), probe] { raw->acknowledge(probe); });
            }
        });
    }

    void acknowledge(std::uint64_t probe) {
        // An answer after a stop, or to a probe of an earlier start, finds no
        // outstanding probe of its own.
        if (!pendingProbeStart_ || probe != probeSequence_) return;
        const double elapsedMs = machElapsedMilliseconds(*pendingProbeStart_, MonotonicClock::nowTicks());
        const bool wasReported = hangReportedForProbe_;
        pendingProbeStart_.reset();
        hangReportedForProbe_ = false;
        if (wasReported) {
            AppLog::info(AppLog::EventID::mainThreadHangWatchdogHangwatchdogMainThreadRecoveredAfterMs,
                         {durationField(elapsedMs)});
        }
    }

    static AppLog::Field durationField(double elapsedMs) {
        return AppLog::Field::integer(AppLog::FieldKey::durationMilliseconds, static_cast<std::int64_t>(elapsedMs));
    }

    // The repeating timer: a thread of its own that queues ticks.

    void armTimer(std::uint64_t generation) {
        {
            std::lock_guard lock(timerMutex_);
            armedGeneration_ = generation;
            nextFire_ = SteadyClock::now() + std::chrono::milliseconds(kProbeIntervalMs);
        }
        timerWake_.notify_all();
    }

    void disarmTimer() {
        {
            std::lock_guard lock(timerMutex_);
            armedGeneration_.reset();
        }
        timerWake_.notify_all();
    }

    void runTimer() {
        setCurrentThreadName("Tarnwick.HangTimer");
        std::unique_lock lock(timerMutex_);
        while (!timerStopping_) {
            if (!armedGeneration_) {
                timerWake_.wait(lock);
                continue;
            }
            const std::uint64_t generation = *armedGeneration_;
            const auto deadline = nextFire_;
            const bool changed = timerWake_.wait_until(lock, deadline, [&] {
                return timerStopping_ || armedGeneration_ != generation || nextFire_ != deadline;
            });
            if (changed) continue;
            // Missed periods are skipped, not made up.
            const auto now = SteadyClock::now();
            while (nextFire_ <= now) nextFire_ += std::chrono::milliseconds(kProbeIntervalMs);
            lock.unlock();
            queue_.async([this, generation] { tick(generation); });
            lock.lock();
        }
    }

    MainThreadExecutor* const executor_;  // none: the installed executor

    // Touched only on the queue.
    bool isRunning_ = false;
    std::optional<std::uint64_t> pendingProbeStart_;  // monotonic ticks of the outstanding probe
    bool hangReportedForProbe_ = false;
    std::uint64_t probeSequence_ = 0;
    std::uint64_t timerGeneration_ = 0;  // ticks of an earlier start are ignored

    std::mutex timerMutex_;
    std::condition_variable timerWake_;
    bool timerStopping_ = false;
    std::optional<std::uint64_t> armedGeneration_;  // none: disarmed
    SteadyClock::time_point nextFire_;
    std::thread timerThread_;

    SerialQueue queue_{"com.tarnwick.app.hang-watchdog"};
};

MainThreadHangWatchdog& MainThreadHangWatchdog::shared() {
    static auto* const instance = new MainThreadHangWatchdog();
    return *instance;
}

MainThreadHangWatchdog::MainThreadHangWatchdog(MainThreadExecutor* executor)
    : core_(std::make_shared<Core>(executor)) {}

MainThreadHangWatchdog::~MainThreadHangWatchdog() { stop(); }

void MainThreadHangWatchdog::start() { core_->start(); }

void MainThreadHangWatchdog::stop() { core_->stop(); }

}  // namespace tarnwick
