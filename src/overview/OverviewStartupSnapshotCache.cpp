#include "overview/OverviewStartupSnapshotCache.hpp"

#include <stdexcept>

#include <nlohmann/json.hpp>

#include "diagnostics/AppLog.hpp"
#include "diagnostics/CaughtError.hpp"
#include "diagnostics/PerformanceTelemetry.hpp"
#include "overview/OverviewSnapshotCodec.hpp"
#include "overview/OverviewStore.hpp"

namespace tarnwick {

std::string encodeStartupSnapshotRecord(const OverviewSnapshot& snapshot, const std::string& inputSourceId,
                                        std::int64_t cachedAtMs) {
    auto [json, checksum] = OverviewSnapshotCodec::encode(snapshot);
    nlohmann::json record{{"inputSourceId", inputSourceId},
                          {"snapshotJSON", std::move(json)},
                          {"checksum", std::move(checksum)},
                          {"snapshotVersion", OverviewStore::kStartupCacheSnapshotVersion},
                          {"cachedAtMs", cachedAtMs}};
    return record.dump();
}

std::optional<OverviewSnapshot> loadStartupSnapshotCache(
    const std::function<std::optional<std::string>(const std::string& key)>& readSetting,
    const std::function<void(const std::string& key)>& removeSetting, const std::string& inputSourceId) {
    const auto key = OverviewStore::startupCacheKey(inputSourceId);
    std::optional<std::string> text;
    try {
        text = readSetting(key);
    } catch (const std::exception& error) {
        logCaughtError("overview_startup_snapshot_cache.read", error);
        return std::nullopt;  // a database that cannot answer yet is a miss
    }
    if (!text) return std::nullopt;
    const auto remove = [&] {
        try {
            removeSetting(key);
        } catch (const std::exception& error) {
            // The next start meets the record again and tries once more.
            logCaughtError("overview_startup_snapshot_cache.remove", error);
        }
    };
    try {
        const auto record = nlohmann::json::parse(*text);
        const auto id = record.at("inputSourceId").get<std::string>();
        const auto json = record.at("snapshotJSON").get<std::string>();
        const auto checksum = record.at("checksum").get<std::string>();
        const auto version = record.at("snapshotVersion").get<std::int64_t>();
        (void)record.at("cachedAtMs").get<std::int64_t>();
        if (id != inputSourceId) {
            remove();
            return std::nullopt;
        }
        if (version != OverviewStore::kStartupCacheSnapshotVersion) {
            throw std::runtime_error("Unsupported overview startup snapshot version " + std::to_string(version) + ".");
        }
        return OverviewSnapshotCodec::decode(json, OverviewStore::kStartupCacheSnapshotVersion, checksum);
    } catch (const std::exception&) {
        remove();
        PerformanceTelemetry::increment("overview_projection.hydration.warm_cache_corrupt");
        AppLog::error(AppLog::EventID::overviewStoreOverviewStartupCacheDecodeFailed, {}, std::current_exception());
        return std::nullopt;
    }
}

}  // namespace tarnwick
