#include "insights/AdaptiveWindowResolver.hpp"

#include <cmath>
#include <map>
#include <mutex>
#include <tuple>

#include "models/DatabaseManager.hpp"

namespace tarnwick {

namespace {

using CacheKey = std::tuple<std::string, int, std::string, const void*, std::string, std::int64_t>;

std::mutex& cacheMutex() {
    static std::mutex mutex;
    return mutex;
}

std::map<CacheKey, AdaptiveWindowResolver::Result>& cache() {
    static std::map<CacheKey, AdaptiveWindowResolver::Result> entries;
    return entries;
}

std::string durationText(std::int64_t windowMs) {
    if (windowMs >= 86'400'000) {
        const auto days = std::llround(static_cast<double>(windowMs) / 86'400'000.0);
        return days < 2 ? "1 day" : std::to_string(days) + " days";
    }
    const auto hours = std::llround(static_cast<double>(windowMs) / 3'600'000.0);
    return hours < 2 ? "1 hour" : std::to_string(hours) + " hours";
}

}  // namespace

std::string adaptiveWindowRationale(std::int64_t windowMs, double ratePerMs) {
    const double perHour = ratePerMs * 3'600'000.0;
    const long long n = std::max(1LL, static_cast<long long>(std::llround(perHour)));
    const std::string after = durationText(windowMs);
    if (perHour >= 60) return "appears about " + std::to_string(n) + " times an hour for you \u2014 we'll check after " + after;
    if (perHour >= 1) return "appears " + std::to_string(n) + " times an hour for you \u2014 we'll check after " + after;
    return "this is a rare combination for you \u2014 we'll wait " + after + " before checking";
}

AdaptiveWindowResolver::Result AdaptiveWindowResolver::resolve(const std::string& target,
                                                               MasteryTarget::EntityType type,
                                                               const std::string& inputSourceId,
                                                               const void* managerIdentity,
                                                               const std::string& databaseIdentity,
                                                               std::int64_t hourBucket, std::int64_t nowMs,
                                                               Connection& db) {
    const CacheKey key{target, static_cast<int>(type), inputSourceId, managerIdentity, databaseIdentity, hourBucket};
    {
        std::lock_guard lock(cacheMutex());
        if (auto hit = cache().find(key); hit != cache().end()) return hit->second;
    }
    const auto window =
        DatabaseManager::fetchTargetObservationWindow(target, type, inputSourceId, nowMs, kLookbackMs, db);
    const double rate = window.observedRatePerMs;
    if (window.observedCount < 5) return {kDefaultWindowMs, kNewCombinationRationale};
    Result result{kDefaultWindowMs, kNewCombinationRationale};
    if (std::isfinite(rate) && rate > 0) {
        const double raw = std::ceil(50.0 / rate);
        const auto windowMs = static_cast<std::int64_t>(std::clamp(raw, 7'200'000.0, 1'209'600'000.0));
        result = {windowMs, adaptiveWindowRationale(windowMs, rate)};
    }
    std::lock_guard lock(cacheMutex());
    cache()[key] = result;
    return result;
}

void AdaptiveWindowResolver::clearCache() {
    std::lock_guard lock(cacheMutex());
    cache().clear();
}

}  // namespace tarnwick
