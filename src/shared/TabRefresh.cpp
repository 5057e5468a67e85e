#include "shared/TabRefresh.hpp"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "shared/MainThreadExecutor.hpp"

namespace tarnwick {

namespace {

constexpr TabRefreshReason kAllReasons[] = {TabRefreshReason::initial,          TabRefreshReason::foreground,
                                            TabRefreshReason::dbChange,         TabRefreshReason::manual,
                                            TabRefreshReason::masteryRecompute, TabRefreshReason::targetGraduated};

}  // namespace

int refreshRank(TabRefreshReason reason) {
    switch (reason) {
        case TabRefreshReason::initial: return 5;
        case TabRefreshReason::masteryRecompute: return 4;
        case TabRefreshReason::manual:
        case TabRefreshReason::targetGraduated: return 3;
        case TabRefreshReason::foreground: return 2;
        case TabRefreshReason::dbChange: return 1;
    }
    return 0;
}

std::string_view rawValue(TabRefreshReason reason) {
    switch (reason) {
        case TabRefreshReason::initial: return "initial";
        case TabRefreshReason::foreground: return "foreground";
        case TabRefreshReason::dbChange: return "dbChange";
        case TabRefreshReason::manual: return "manual";
        case TabRefreshReason::masteryRecompute: return "masteryRecompute";
        case TabRefreshReason::targetGraduated: return "targetGraduated";
    }
    return "initial";
}

std::optional<TabRefreshReason> parseTabRefreshReason(std::string_view raw) {
    for (const auto reason : kAllReasons) {
        if (rawValue(reason) == raw) return reason;
    }
    return std::nullopt;
}

void postAfterDelay(std::uint64_t ns, std::stop_token stop, std::function<void()> done, MainThreadExecutor& main) {
    std::thread([ns, stop = std::move(stop), done = std::move(done), &main]() mutable {
        std::mutex mutex;
        std::condition_variable_any wake;
        std::unique_lock lock(mutex);
        wake.wait_for(lock, stop, std::chrono::nanoseconds(ns), [] { return false; });
        main.post(std::move(done));
    }).detach();
}

}  // namespace tarnwick
