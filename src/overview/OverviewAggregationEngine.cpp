#include "overview/OverviewAggregationEngine.hpp"

#include <bit>
#include <chrono>
#include <cmath>

#include <nlohmann/json.hpp>

#include "diagnostics/CaughtError.hpp"
#include "diagnostics/PerformanceTelemetry.hpp"
#include "shared/Preferences.hpp"

namespace tarnwick {

OverviewAggregationError OverviewAggregationError::outOfOrder(std::uint64_t expected, std::uint64_t received) {
    OverviewAggregationError error(Kind::outOfOrderEvent, "overview event out of order: expected " +
                                                              std::to_string(expected) + ", received " +
                                                              std::to_string(received));
    error.expected_ = expected;
    error.received_ = received;
    return error;
}

OverviewAggregationError OverviewAggregationError::invariant(std::string reason) {
    OverviewAggregationError error(Kind::invariantFailure, "overview aggregation invariant failed: " + reason);
    error.reason_ = std::move(reason);
    return error;
}

// ---------------------------------------------------------------- checkpoint store

Preferences& OverviewAggregationPreferencesStore::preferences() const {
    return preferences_ ? *preferences_ : Preferences::standard();
}

std::optional<OverviewAggregationPersistedState> OverviewAggregationPreferencesStore::load() {
    const auto value = preferences().object(kKey);
    if (!value || !value->is_object()) return std::nullopt;
    const auto unsignedAt = [&](const char* key) -> std::optional<std::uint64_t> {
        const auto found = value->find(key);
        if (found == value->end() || !found->is_number_unsigned()) return std::nullopt;
        return found->get<std::uint64_t>();
    };
    const auto signedAt = [&](const char* key) -> std::optional<std::int64_t> {
        const auto found = value->find(key);
        if (found == value->end() || !found->is_number_integer()) return std::nullopt;
        if (found->is_number_unsigned() && found->get<std::uint64_t>() > INT64_MAX) return std::nullopt;
        return found->get<std::int64_t>();
    };
    const auto version = signedAt("schemaVersion");
    const auto epoch = unsignedAt("invalidationEpoch");
    const auto sequence = unsignedAt("lastAppliedSequence");
    const auto checksum = unsignedAt("checksum");
    const auto updatedAt = signedAt("updatedAtMs");
    if (!version || !epoch || !sequence || !checksum || !updatedAt) return std::nullopt;
    return OverviewAggregationPersistedState{*version, *epoch, *sequence, *checksum, *updatedAt};
}

void OverviewAggregationPreferencesStore::save(const OverviewAggregationPersistedState& state) {
    preferences().set(kKey, nlohmann::json{{"schemaVersion", state.schemaVersion},
                                           {"invalidationEpoch", state.invalidationEpoch},
                                           {"lastAppliedSequence", state.lastAppliedSequence},
                                           {"checksum", state.checksum},
                                           {"updatedAtMs", state.updatedAtMs}});
}

void OverviewAggregationPreferencesStore::clear() { preferences().remove(kKey); }

// ---------------------------------------------------------------- checksum and checks

namespace {

class Fnv {
public:
    void byte(std::uint8_t b) {
        hash_ ^= b;
        hash_ *= 0x100000001b3ULL;
    }
    void word(std::uint64_t value) {
        for (int i = 0; i < 8; ++i) byte(static_cast<std::uint8_t>(value >> (8 * i)));
    }
    void text(const std::string& value) {
        for (const char c : value) byte(static_cast<std::uint8_t>(c));
    }
    void real(double value) { word(std::bit_cast<std::uint64_t>(value)); }
    void flag(bool value) { word(value ? 1 : 0); }
    void trend(const std::optional<TrendComparison>& trend) {
        flag(trend.has_value());
        if (!trend) return;
        real(trend->delta);
        flag(trend->isPositive);
        text(trend->label);
        text(trend->unit.value_or(""));
    }
    std::uint64_t value() const { return hash_; }

private:
    std::uint64_t hash_ = 0xcbf29ce484222325ULL;
};

}  // namespace

std::uint64_t OverviewAggregationEngine::stateChecksum(const std::map<OverviewTimeRange, OverviewData>& ranges,
                                                       const std::map<std::string, OverviewDayAggregate>& days) {
    Fnv fnv;
    for (const auto range : kAllOverviewTimeRanges) {
        const auto found = ranges.find(range);
        if (found == ranges.end()) continue;
        const auto& d = found->second;
        fnv.text(std::string(rawValue(range)));
        for (const double v : {d.accuracy, d.wordAccuracy, d.wpm, d.flowWpm.value_or(-1.0), d.consistencyScore,
                               d.peakWpm, static_cast<double>(d.burstCount), d.words, d.correctionRate}) {
            fnv.real(v);
        }
        fnv.flag(d.hasWpmData);
        fnv.flag(d.hasConsistencyData);
        fnv.flag(d.hasKeystrokeData);
        for (const auto* t : {&d.accuracyAvg, &d.wordAccuracyAvg, &d.wpmAvg, &d.wpmBest, &d.peakWpmAvg, &d.peakWpmBest,
                              &d.wordsAvg, &d.wordsBest, &d.consistencyLabel}) {
            fnv.text(*t);
        }
        fnv.trend(d.accuracyComparison);
        fnv.trend(d.wpmComparison);
        fnv.trend(d.consistencyComparison);
        fnv.trend(d.peakWpmComparison);
        fnv.flag(d.wordsComparison.has_value());
        if (d.wordsComparison) {
            fnv.word(static_cast<std::uint64_t>(static_cast<std::int64_t>(d.wordsComparison->percent)));
            fnv.text(d.wordsComparison->label);
            fnv.flag(d.wordsComparison->isUp);
        }
        fnv.real(static_cast<double>(d.appsCard.totalAppCount));
        fnv.real(d.appsCard.avgWpm);
        for (const auto& app : d.appsCard.topApps) {
            fnv.text(app.id);
            fnv.text(app.displayName);
            fnv.real(app.wpm);
            fnv.real(app.accuracy);
            fnv.real(static_cast<double>(app.wordCount));
            fnv.real(app.deltaWpm);
        }
        for (const double v : d.correctionSparkData) fnv.real(v);
    }
    for (const auto& [key, day] : days) {
        fnv.text(day.dayKey);
        fnv.word(static_cast<std::uint64_t>(day.words));
        fnv.word(static_cast<std::uint64_t>(day.totalKeystrokes));
        fnv.word(static_cast<std::uint64_t>(day.correctionKeystrokes));
        fnv.word(static_cast<std::uint64_t>(day.burstChars));
        fnv.real(day.weightedWpmNumerator);
    }
    return fnv.value();
}

void OverviewAggregationEngine::validateSnapshot(const OverviewSnapshot& snapshot) {
    for (const auto range : kAllOverviewTimeRanges) {
        const auto found = snapshot.byRange.find(range);
        const std::string raw(rawValue(range));
        if (found == snapshot.byRange.end()) throw OverviewAggregationError::invariant("missing_range:" + raw);
        const auto& d = found->second;
        for (const double v : {d.accuracy, d.wordAccuracy, d.wpm, d.flowWpm.value_or(0.0), d.correctionRate,
                               d.consistencyScore, d.words}) {
            if (!std::isfinite(v)) throw OverviewAggregationError::invariant("non_finite_range:" + raw);
        }
    }
}

OverviewData mergeOverviewData(const OverviewData& base, const OverviewData& update) {
    // A range with nothing typed in it (the statistics were reset, or a new
    // day began) has no figures to keep: the previous ones are of data gone.
    if (update.words <= 0 && !update.hasKeystrokeData && !update.hasWpmData && update.burstCount == 0) return update;
    OverviewData merged = update;
    const auto keep = [](std::string& target, const std::string& previous) {
        if (target == "--") target = previous;
    };
    keep(merged.accuracyAvg, base.accuracyAvg);
    keep(merged.wordAccuracyAvg, base.wordAccuracyAvg);
    keep(merged.wpmAvg, base.wpmAvg);
    keep(merged.wpmBest, base.wpmBest);
    keep(merged.wpmDailyAvg, base.wpmDailyAvg);
    keep(merged.peakWpmAvg, base.peakWpmAvg);
    keep(merged.peakWpmBest, base.peakWpmBest);
    keep(merged.wordsBest, base.wordsBest);
    keep(merged.wordsDailyAvg, base.wordsDailyAvg);
    if (!merged.flowWpm) merged.flowWpm = base.flowWpm;
    return merged;
}

// ---------------------------------------------------------------- the engine

OverviewAggregationEngine::OverviewAggregationEngine(std::shared_ptr<OverviewAggregationStateStore> stateStore,
                                                     CanonicalLoader canonical, PartialLoader partial,
                                                     std::function<std::int64_t()> nowMs)
    : stateStore_(std::move(stateStore)),
      canonicalLoader_(std::move(canonical)),
      partialLoader_(std::move(partial)),
      nowMs_(std::move(nowMs)) {}

std::int64_t OverviewAggregationEngine::now() const {
    if (nowMs_) return nowMs_();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

void OverviewAggregationEngine::hydrateIfNeeded() {
    if (hydrated_) return;
    hydrated_ = true;
    const auto stored = stateStore_->load();
    if (!stored) return;
    if (stored->schemaVersion == schemaVersion) {
        persistedState_ = stored;
        return;
    }
    PerformanceTelemetry::increment("overview_agg.persisted_state_schema_mismatch", 1,
                                    {{"expected", std::to_string(schemaVersion)},
                                     {"received", std::to_string(stored->schemaVersion)}});
    stateStore_->clear();
    persistedState_.reset();
}

std::uint64_t OverviewAggregationEngine::currentEpoch() const {
    if (state_) return state_->metadata.invalidationEpoch;
    return persistedState_ ? persistedState_->invalidationEpoch : 0;
}

std::uint64_t OverviewAggregationEngine::currentSequence() const {
    if (state_) return state_->metadata.lastAppliedSequence;
    return persistedState_ ? persistedState_->lastAppliedSequence : 0;
}

void OverviewAggregationEngine::commit(OverviewSnapshot snapshot, std::map<std::string, OverviewDayAggregate> days,
                                       std::uint64_t epoch, std::uint64_t sequence) {
    OverviewAggregationPersistedState metadata{schemaVersion, epoch, sequence, stateChecksum(snapshot.byRange, days),
                                               now()};
    state_ = State{std::move(snapshot), std::move(days), metadata};
    persistedState_ = metadata;
    stateStore_->save(metadata);
}

OverviewSnapshot OverviewAggregationEngine::apply(const OverviewAggregationEvent& event) {
    std::lock_guard lock(mutex_);
    hydrateIfNeeded();
    if (!state_) {
        const auto noted = persistedState_ ? std::optional(persistedState_->lastAppliedSequence) : std::nullopt;
        const auto started = std::chrono::steady_clock::now();
        auto loaded = canonicalLoader_();
        validateSnapshot(loaded);
        commit(std::move(loaded), {}, currentEpoch(), noted.value_or(currentSequence()));
        PerformanceTelemetry::recordSample(
            "overview_agg.rebuild_ms",
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count(),
            {{"reason", "event_bootstrap"}});
        PerformanceTelemetry::increment("overview_agg.rebuild_count", 1, {{"reason", "event_bootstrap"}});
    }
    if (!state_) throw OverviewAggregationError::invariant("state_missing_after_bootstrap");

    const auto last = state_->metadata.lastAppliedSequence;
    if (event.sequence != last + 1) {  // unsigned: wraps modulo 2^64
        PerformanceTelemetry::increment("overview_agg.invariant.out_of_order", 1,
                                        {{"expected", std::to_string(last + 1)},
                                         {"received", std::to_string(event.sequence)}});
        throw OverviewAggregationError::outOfOrder(last + 1, event.sequence);
    }

    if (event.requiresFullRebuild) {
        PerformanceTelemetry::increment("overview_agg.invalidation.full_rebuild", 1, {{"reason", event.reason}});
        const auto reason = "full_rebuild:" + event.reason;
        const auto started = std::chrono::steady_clock::now();
        auto loaded = canonicalLoader_();
        validateSnapshot(loaded);
        commit(loaded, {}, currentEpoch() + 1, last + 1);
        PerformanceTelemetry::recordSample(
            "overview_agg.rebuild_ms",
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count(),
            {{"reason", reason}});
        PerformanceTelemetry::increment("overview_agg.rebuild_count", 1, {{"reason", reason}});
        return loaded;
    }

    auto ranges = state_->snapshot.byRange;
    auto days = state_->dayAggregates;
    for (const auto& day : event.changedDays) days[day.dayKey] = day;
    for (const auto& [range, data] : event.rangeOverrides) ranges[range] = data;
    std::set<OverviewTimeRange> remaining;
    for (const auto range : event.changedRanges) {
        if (!event.rangeOverrides.count(range)) remaining.insert(range);
    }
    if (!remaining.empty()) {
        PerformanceTelemetry::increment("overview_agg.partial_refresh.count", 1, {{"reason", event.reason}});
        const auto loaded = partialLoader_(remaining);
        for (const auto range : kAllOverviewTimeRanges) {
            if (!remaining.count(range)) continue;
            const auto found = loaded.find(range);
            if (found == loaded.end()) {
                throw OverviewAggregationError::invariant("missing_partial_range:" + std::string(rawValue(range)));
            }
            const auto existing = ranges.find(range);
            if (existing != ranges.end()) existing->second = mergeOverviewData(existing->second, found->second);
            else ranges.emplace(range, found->second);
        }
    }
    OverviewSnapshot snapshot{std::move(ranges), now()};
    validateSnapshot(snapshot);
    commit(snapshot, std::move(days), currentEpoch(), last + 1);
    PerformanceTelemetry::increment("overview_agg.incremental.apply_count", 1, {{"reason", event.reason}});
    return snapshot;
}

OverviewAggregationEngine::StateMetrics OverviewAggregationEngine::hydratedStateMetrics() {
    std::lock_guard lock(mutex_);
    try {
        hydrateIfNeeded();
    } catch (const std::exception& error) {
        logCaughtError("overview_aggregation_engine.metrics_hydration", error);
        PerformanceTelemetry::increment("overview_agg.metrics_hydration_failed");
    }
    if (state_) {
        return {schemaVersion, state_->metadata.invalidationEpoch, state_->metadata.lastAppliedSequence,
                state_->metadata.checksum, true, static_cast<std::int64_t>(state_->dayAggregates.size()),
                static_cast<std::int64_t>(state_->snapshot.byRange.size())};
    }
    const auto p = persistedState_.value_or(OverviewAggregationPersistedState{schemaVersion, 0, 0, 0, 0});
    return {schemaVersion, p.invalidationEpoch, p.lastAppliedSequence, p.checksum, false, 0, 0};
}

OverviewAggregationEngine::StateMetrics OverviewAggregationEngine::seed(const OverviewSnapshot& snapshot,
                                                                        const std::string& reason,
                                                                        std::optional<std::uint64_t> sequence) {
    std::lock_guard lock(mutex_);
    hydrateIfNeeded();
    validateSnapshot(snapshot);
    const auto current = currentSequence();
    const auto next = sequence ? std::max(*sequence, current) : current;
    commit(snapshot, {}, currentEpoch(), next);
    PerformanceTelemetry::increment("overview_agg.seed_snapshot_count", 1, {{"reason", reason}});
    return {schemaVersion, state_->metadata.invalidationEpoch, next, state_->metadata.checksum, true, 0,
            static_cast<std::int64_t>(snapshot.byRange.size())};
}

}  // namespace tarnwick
