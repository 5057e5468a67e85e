#include "insight_cards/InsightsSnapshot.hpp"

#include <algorithm>
#include <set>

#include "diagnostics/AppLog.hpp"
#include "diagnostics/PerformanceFeatureFlagsSnapshot.hpp"
#include "diagnostics/PerformanceTelemetry.hpp"
#include "insight_cards/LegacyInsightCards.hpp"
#include "models/DatabaseManager.hpp"
#include "models/queries/InsightStateQueries.hpp"
#include "models/queries/PeakWpmQueries.hpp"
#include "models/queries/RadarQueries.hpp"
#include "shared/Preferences.hpp"
#include "shared/UnicodeText.hpp"

namespace tarnwick {

namespace {

constexpr std::int64_t kMaterializedFreshnessMs = 21'600'000;  // six hours
constexpr std::int64_t kTopRowSlots = 3;
constexpr std::int64_t kHourlyWindowDays = 30;
constexpr std::int64_t kHourlyMinBursts = 5;
constexpr std::int64_t kPeakCandidateMinWords = 20;

using Clock = std::chrono::steady_clock;

std::int64_t elapsedMs(Clock::time_point since) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count();
}

std::int64_t epochMs(std::chrono::system_clock::time_point time) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
}

void countFallback(const char* reason, bool recordEvent) {
    PerformanceTelemetry::increment("insight_toprow.fallback", 1, {{"reason", reason}});
    if (recordEvent) PerformanceTelemetry::recordEvent("insight_toprow_fallback", {{"reason", reason}});
}

void countSource(const char* source) {
    PerformanceTelemetry::increment("insight_toprow.source", 1, {{"source", source}});
}

std::vector<LegacyInsightCard> mapRows(const std::vector<InsightCardMaterialized>& rows) {
    std::vector<LegacyInsightCard> cards;
    cards.reserve(rows.size());
    for (const auto& row : rows) cards.push_back(legacyInsightCard(row));
    return cards;
}

bool contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

std::string trimmedLower(const std::string& value) {
    return text::lowercased(text::trimmed(value));
}

}  // namespace

LegacyInsightCard legacyInsightCard(const InsightCardMaterialized& row) {
    return {row.cardId, row.title, row.icon, row.headline, row.subline, row.message, row.cardId, row.evidenceJSON};
}

std::string topRowDedupeKey(const LegacyInsightCard& card) {
    const std::string id = trimmedLower(card.id);
    const std::string title = trimmedLower(card.title);
    if (contains(id, "personal_best") || contains(id, "personal-best") || contains(title, "personal best")) {
        return "personal_best";
    }
    if (contains(id, "momentum") || contains(title, "momentum")) return "momentum";
    if (contains(id, "consistency") || contains(id, "quality") || contains(title, "consistency") ||
        contains(title, "quality")) {
        return "consistency";
    }
    return title + "|" + id;
}

std::vector<LegacyInsightCard> supplementTopRowCards(std::vector<LegacyInsightCard> cards, DatabaseManager& db,
                                                     std::chrono::system_clock::time_point now,
                                                     const std::string& layoutID) {
    if (cards.size() >= kTopRowSlots) {
        cards.resize(kTopRowSlots);
        return cards;
    }
    const std::size_t given = cards.size();
    std::set<std::string> keys;
    for (const auto& card : cards) keys.insert(topRowDedupeKey(card));
    for (auto& legacy : loadLegacyInsightCards(db, now, layoutID)) {
        if (cards.size() >= kTopRowSlots) break;
        if (!keys.insert(topRowDedupeKey(legacy)).second) continue;
        cards.push_back(std::move(legacy));
    }
    const std::size_t added = cards.size() - given;
    if (added >= 1) {
        PerformanceTelemetry::increment("insight_toprow.supplemented");
        PerformanceTelemetry::setGauge("insight_toprow.supplemented_slots", double(added));
    }
    return cards;
}

std::vector<LegacyInsightCard> loadTopRowCards(DatabaseManager& db, std::chrono::system_clock::time_point now,
                                               const std::string& layoutID,
                                               std::optional<bool> materializedReadEnabled) {
    const bool enabled = materializedReadEnabled.value_or(
        PerformanceFeatureFlagsSnapshot::load(Preferences::standard()).insightsUnlockMaterializedReadEnabled);
    if (!enabled) {
        countFallback("materialized_read_disabled", true);
        return loadLegacyInsightCards(db, now, layoutID);
    }
    const std::int64_t floor = epochMs(now) - kMaterializedFreshnessMs;
    std::vector<InsightCardMaterialized> rows;
    try {
        // The read gives the fresh cards, or the newest stale ones when none is fresh.
        rows = insight_state_queries::fetchMaterializedInsightCards(db, layoutID, kTopRowSlots, floor);
    } catch (const std::exception& error) {
        AppLog::error(AppLog::EventID::insightsTabFailedLoadingMaterializedTopCards, {}, error);
        countFallback("materialized_fetch_error", true);
        return loadLegacyInsightCards(db, now, layoutID);
    }
    if (rows.empty()) {
        countFallback("no_materialized_rows", true);
        return loadLegacyInsightCards(db, now, layoutID);
    }
    const bool fresh = std::any_of(rows.begin(), rows.end(), [floor](const auto& row) {
        return row.generatedAtMs >= floor;
    });
    if (fresh) {
        countSource("materialized");
    } else {
        countSource("stale_materialized");
        countFallback("stale_materialized", false);
    }
    return supplementTopRowCards(mapRows(rows), db, now, layoutID);
}

std::vector<HourlyEnergyRow> joinHourlyEnergyRows(const std::vector<radar_queries::HourlyEnergyRow>& words,
                                                  const std::map<int, double>& burstP90) {
    std::vector<HourlyEnergyRow> rows;
    for (const auto& word : words) {
        const auto p90 = burstP90.find(word.hour);
        if (p90 == burstP90.end()) continue;
        rows.push_back({word.hour, word.accuracy, word.sampleCount, p90->second, word.wordCount, word.rhythmCV});
    }
    return rows;
}

PendingHourlyEnergyRows startHourlyEnergyRows(DatabaseManager& db, const std::string& layoutID,
                                              std::chrono::system_clock::time_point now) {
    PendingHourlyEnergyRows pending;
    pending.startedAt = Clock::now();
    const std::int64_t nowMs = epochMs(now);
    const std::int64_t offset = peak_wpm_queries::currentUtcOffsetSeconds(nowMs);
    // Both hourly reads in one snapshot of the database.
    pending.rows = db.startScheduledRead(
        "insights_snapshot.start_hourly_energy_rows",
        [layoutID, nowMs, offset](Connection& reader) {
            const auto words = radar_queries::fetchHourlyEnergyMap(reader, kHourlyWindowDays, layoutID, nowMs, offset);
            const auto bursts = peak_wpm_queries::fetchHourlyPeakWPM(reader, layoutID, kHourlyWindowDays,
                                                                     kHourlyMinBursts, nowMs, offset);
            return joinHourlyEnergyRows(words, bursts);
        },
        std::stop_token{});
    return pending;
}

std::vector<HourlyEnergyRow> finishHourlyEnergyRows(PendingHourlyEnergyRows pending) {
    std::vector<HourlyEnergyRow> rows;
    try {
        rows = pending.rows.get();
    } catch (const std::exception& error) {
        AppLog::error(AppLog::EventID::insightsTabFailedLoadingHourlyEnergyMap, {}, error);
        rows.clear();
    }
    AppLog::info(AppLog::EventID::insightsTabInsightsHourlyRowsLoadTotalMs,
                 {AppLog::Field::integer(AppLog::FieldKey::totalMilliseconds, elapsedMs(pending.startedAt))});
    return rows;
}

std::vector<HourlyEnergyRow> loadHourlyEnergyRows(DatabaseManager& db, const std::string& layoutID,
                                                  std::chrono::system_clock::time_point now) {
    return finishHourlyEnergyRows(startHourlyEnergyRows(db, layoutID, now));
}

namespace {

EnergyZone zoneFor(double wpm, double average) {
    if (average <= 0) return EnergyZone::normal;
    const double ratio = wpm / average;
    if (ratio < 0.75) return EnergyZone::fatigue;
    if (ratio < 0.9) return EnergyZone::moderate;
    if (ratio > 1.1) return EnergyZone::peak;
    return EnergyZone::normal;
}

}  // namespace

std::optional<EnergyMapData> makeEnergyMapData(const std::vector<HourlyEnergyRow>& rows) {
    if (rows.size() < 3) return std::nullopt;
    std::int64_t words = 0;
    double weighted = 0;
    for (const auto& row : rows) {
        words += row.wordCount;
        weighted += row.wpm * double(row.wordCount);
    }
    if (words < 1) return std::nullopt;
    const double average = weighted / double(words);

    EnergyMapData map;
    for (const auto& row : rows) {
        map.hourlyBuckets.push_back({row.hour, row.accuracy, row.sampleCount, zoneFor(row.wpm, average), row.wpm,
                                     row.wordCount, row.rhythmCV});
    }
    std::vector<const EnergyMapData::HourBucket*> candidates;
    for (const auto& bucket : map.hourlyBuckets) {
        if (bucket.wordCount >= kPeakCandidateMinWords) candidates.push_back(&bucket);
    }
    if (candidates.size() < 2) {
        candidates.clear();
        for (const auto& bucket : map.hourlyBuckets) candidates.push_back(&bucket);
    }
    const auto* peak = candidates.front();
    const auto* low = candidates.front();
    for (const auto* bucket : candidates) {
        if (bucket->wpm > peak->wpm) peak = bucket;  // ties keep the earlier hour
        if (bucket->wpm < low->wpm) low = bucket;
    }
    map.peakHour = peak->hour;
    map.peakWpm = peak->wpm;
    map.lowHour = low->hour;
    map.lowWpm = low->wpm;
    map.overallAverage = average;
    map.activeHourCount = static_cast<int>(map.hourlyBuckets.size());
    return map;
}

InsightsSnapshot loadInsightsSnapshot(DatabaseManager& db, const std::string& layoutID,
                                      std::chrono::system_clock::time_point now) {
    const auto t0 = Clock::now();
    // The hourly reads run on the manager's read lane while the cards load.
    auto hourly = startHourlyEnergyRows(db, layoutID, now);
    auto cards = loadTopRowCards(db, now, layoutID);
    auto rows = finishHourlyEnergyRows(std::move(hourly));
    InsightsSnapshot snapshot{std::move(cards), makeEnergyMapData(rows), layoutID, now};
    AppLog::info(AppLog::EventID::insightsTabInsightsSnapshotLoadTotalMsCardsHourlyRows,
                 {AppLog::Field::integer(AppLog::FieldKey::totalMilliseconds, elapsedMs(t0)),
                  AppLog::Field::integer(AppLog::FieldKey::cards, std::int64_t(snapshot.insightCards.size()))});
    return snapshot;
}

}  // namespace tarnwick
