#include "learner/AdaptiveWindowResolver.hpp"

#include <cmath>
#include <map>
#include <mutex>
#include <tuple>

#include "models/queries/LearnerQueries.hpp"
#include "models/queries/TransferTargetQueries.hpp"
#include "models/records/MasteryTargetNormalization.hpp"

namespace tarnwick {

namespace {

// Hour bucket first, so the older hours are one range at the front.
using CacheKey = std::tuple<std::int64_t, std::string, int, std::string, const void*, std::string>;

std::mutex& cacheMutex() {
    static std::mutex mutex;
    return mutex;
}

std::map<CacheKey, AdaptiveWindowResolver::Result>& cache() {
    static std::map<CacheKey, AdaptiveWindowResolver::Result> entries;
    return entries;
}

}  // namespace

std::string formatWindowDuration(std::int64_t windowMs) {
    if (windowMs >= 86'400'000) {
        const auto days = std::llround(static_cast<double>(windowMs) / 86'400'000.0);
        return days < 2 ? "1 day" : std::to_string(days) + " days";
    }
    const auto hours = std::llround(static_cast<double>(windowMs) / 3'600'000.0);
    return hours < 2 ? "1 hour" : std::to_string(hours) + " hours";
}

std::string adaptiveWindowRationale(std::int64_t windowMs, double ratePerMs) {
    const double perHour = ratePerMs * 3'600'000.0;
    const std::string after = formatWindowDuration(windowMs);
    if (!(perHour >= 1)) return "this is a rare combination for you \u2014 we'll wait " + after + " before checking";
    const std::string n = std::to_string(std::max(1LL, static_cast<long long>(std::llround(perHour))));
    if (perHour >= 60) return "appears about " + n + " times an hour for you \u2014 we'll check after " + after;
    return "appears " + n + " times an hour for you \u2014 we'll check after " + after;
}

AdaptiveWindowResolver::Result AdaptiveWindowResolver::resolve(const std::string& target,
                                                               MasteryTarget::EntityType type,
                                                               const std::string& inputSourceId, std::int64_t nowMs,
                                                               Connection& db, const void* managerIdentity) {
    const std::int64_t hourBucket = nowMs / kHourMs;
    const CacheKey key{hourBucket,    normalizeMasteryTargetValue(target, type), static_cast<int>(type),
                       inputSourceId, managerIdentity,                           learner_queries::databaseIdentity(db)};
    {
        std::lock_guard lock(cacheMutex());
        if (auto hit = cache().find(key); hit != cache().end()) return hit->second;
    }
    const auto window =
        transfer_target_queries::fetchTargetObservationWindow(target, type, inputSourceId, nowMs, kLookbackMs, db);
    const double rate = window.observedRatePerMs;
    Result result{kDefaultWindowMs, kNewCombinationRationale, 0.0, window.observedCount};
    if (window.observedCount < 5) return result;  // counted again at the next scheduling
    if (std::isfinite(rate) && rate > 0) {
        const double raw = std::ceil(50.0 / rate);
        const auto windowMs = static_cast<std::int64_t>(
            std::clamp(raw, static_cast<double>(kMinimumWindowMs), static_cast<double>(kLookbackMs)));
        result = {windowMs, adaptiveWindowRationale(windowMs, rate), rate, window.observedCount};
    }
    std::lock_guard lock(cacheMutex());
    auto& entries = cache();
    // Only the current hour can still be hit.
    entries.erase(entries.begin(), entries.lower_bound(CacheKey{hourBucket, {}, 0, {}, nullptr, {}}));
    entries.insert_or_assign(key, result);
    return result;
}

void AdaptiveWindowResolver::clearCache() {
    std::lock_guard lock(cacheMutex());
    cache().clear();
}

std::size_t AdaptiveWindowResolver::cacheSize() {
    std::lock_guard lock(cacheMutex());
    return cache().size();
}

}  // namespace tarnwick
