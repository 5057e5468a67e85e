#include "insight_cards/InsightUnlockEngine.hpp"

#include <algorithm>
#include <map>
#include <set>

#include "diagnostics/PerformanceTelemetry.hpp"
#include "models/DatabaseManager.hpp"
#include "models/queries/InsightAggregateQueries.hpp"
#include "models/queries/InsightStateQueries.hpp"
#include "shared/MonotonicClock.hpp"

namespace tarnwick {
namespace {

constexpr double kRecencyWindowMs = 172800000.0;  // 48 h
constexpr double kNoveltyFloor = 0.35;
constexpr double kNoveltyDecayPerShowing = 0.06;

std::string unlockKeyOf(const std::string& insightId, const std::string& targetKey) {
    return insightId + "::" + targetKey;
}

}  // namespace

InsightUnlockEngine::InsightUnlockEngine(std::shared_ptr<DatabaseManager> db, SnapshotBuilder buildSnapshot,
                                         InsightDefinitionProvider definitionProvider)
    : db_(std::move(db)), buildSnapshot_(std::move(buildSnapshot)), definitionProvider_(std::move(definitionProvider)) {}

InsightFeatureSnapshot InsightUnlockEngine::snapshot(const std::string& inputSourceId, Clock::time_point now,
                                                     std::optional<InsightRowCounts> rowCounts) {
    const auto counts =
        rowCounts
            ? *rowCounts
            : db_->scheduledRead(
                  "insight_unlock_engine.snapshot",
                  [&](Connection& c) { return insight_aggregate_queries::fetchInsightRowCounts(c, inputSourceId); },
                  DatabaseQueryIntent::background);
    SnapshotCacheKey key{inputSourceId, InsightFeatureSnapshot::makeDaySeed(now), counts.wordEvents,
                         counts.typingBursts, counts.dailyStats};
    {
        std::lock_guard lock(cacheMutex_);
        if (snapshotCache_ && snapshotCache_->key == key) return snapshotCache_->snapshot.restamped(now);
    }
    auto built = buildSnapshot_(inputSourceId, now);
    std::lock_guard lock(cacheMutex_);
    snapshotCache_ = SnapshotCache{std::move(key), built};
    return built;
}

double InsightUnlockEngine::recencyOf(const std::optional<InsightUnlock>& existing, std::int64_t nowMs) {
    if (!existing || !existing->lastShownAtMs) return 1.0;
    const double since = static_cast<double>(std::max<std::int64_t>(0, nowMs - *existing->lastShownAtMs));
    return std::min(1.0, since / kRecencyWindowMs);
}

InsightUnlock InsightUnlockEngine::makeInsightUnlock(const std::optional<InsightUnlock>& existing,
                                                     const std::optional<InsightUnlockCandidate>& candidate,
                                                     const InsightDefinition& definition, std::int64_t nowMs,
                                                     const std::string& inputSourceId) {
    InsightUnlock row;
    row.insightId = definition.id;
    row.definitionVersion = definition.version;
    row.inputSourceId = inputSourceId;
    row.lastEvaluatedMs = nowMs;
    const std::int64_t shown = existing ? existing->timesShown : 0;
    row.timesShown = shown;
    const double baseNovelty = candidate ? candidate->novelty : existing ? existing->novelty : 1.0;
    row.novelty = std::max(kNoveltyFloor, (1 - kNoveltyDecayPerShowing * static_cast<double>(shown)) * baseNovelty);

    if (candidate) {
        row.score = candidate->score;
        row.confidence = candidate->confidence;
        row.evidenceJSON = encodeEvidenceJSON(candidate->evidence);
        if (existing) {
            row.lastShownAtMs = existing->lastShownAtMs;
            row.copyVariantSeed = existing->copyVariantSeed;
        }
        const bool coolingDown = existing && existing->state == InsightUnlockState::cooldown &&
                                 existing->cooldownUntilMs && nowMs < *existing->cooldownUntilMs;
        if (coolingDown) {
            row.state = InsightUnlockState::cooldown;
            row.id = existing->id;
            row.targetKey = existing->targetKey;
            row.unlockedAtMs = existing->unlockedAtMs;
            row.cooldownUntilMs = existing->cooldownUntilMs;
            return row;
        }
        row.state = InsightUnlockState::unlocked;
        row.id = existing ? existing->id : std::nullopt;
        row.targetKey = candidate->targetKey;
        const bool continues = existing && existing->unlockedAtMs &&
                               (existing->state == InsightUnlockState::unlocked ||
                                existing->state == InsightUnlockState::cooldown);
        row.unlockedAtMs = continues ? existing->unlockedAtMs : candidate->unlockedAtMs.value_or(nowMs);
        return row;
    }
    row.state = InsightUnlockState::locked;
    if (existing) {
        row.id = existing->id;
        row.targetKey = existing->targetKey;
        row.unlockedAtMs = existing->unlockedAtMs;
        row.lastShownAtMs = existing->lastShownAtMs;
        row.copyVariantSeed = existing->copyVariantSeed;
        row.evidenceJSON = existing->evidenceJSON;
    } else {
        row.evidenceJSON = "{}";
    }
    return row;
}

InsightUnlockEngineResult InsightUnlockEngine::evaluate(const std::string& inputSourceId, Clock::time_point now,
                                                        int topN, bool dryRun, std::optional<InsightRowCounts> rowCounts) {
    const double start = MonotonicClock::nowSeconds();
    InsightUnlockEngineResult result{snapshot(inputSourceId, now, rowCounts), {}, {}};
    const std::int64_t nowMs = result.snapshot.nowMs;
    const auto definitions = definitionProvider_();
    std::set<std::string> catalogueIds;
    for (const auto& d : definitions) catalogueIds.insert(d.id);

    const auto stored = db_->scheduledRead(
        "insight_unlock_engine.evaluate",
        [&](Connection& c) {
            return insight_state_queries::fetchInsightUnlocks(c, inputSourceId, std::nullopt, std::nullopt);
        },
        DatabaseQueryIntent::background);
    std::map<std::string, const InsightUnlock*> storedByKey;
    for (const auto& row : stored) storedByKey[unlockKeyOf(row.insightId, row.targetKey)] = &row;

    std::vector<InsightUnlockCandidate> rankingList;
    for (const auto& definition : definitions) {
        const auto candidate = definition.evaluate ? definition.evaluate(result.snapshot) : std::nullopt;
        const auto found = storedByKey.find(unlockKeyOf(definition.id, candidate ? candidate->targetKey : ""));
        const std::optional<InsightUnlock> existing =
            found == storedByKey.end() ? std::nullopt : std::optional<InsightUnlock>(*found->second);
        auto row = makeInsightUnlock(existing, candidate, definition, nowMs, inputSourceId);
        if (row.state == InsightUnlockState::unlocked) {
            auto ranked = *candidate;
            ranked.novelty = row.novelty;
            ranked.recency = recencyOf(existing, nowMs);
            ranked.score = row.score;
            ranked.unlockedAtMs = row.unlockedAtMs;
            rankingList.push_back(std::move(ranked));
        }
        result.unlocks.push_back(std::move(row));
    }
    for (const auto& row : stored) {
        if (catalogueIds.contains(row.insightId)) continue;
        auto retired = row;
        retired.state = InsightUnlockState::retired;
        retired.lastEvaluatedMs = nowMs;
        result.unlocks.push_back(std::move(retired));
    }

    const int everyCandidate = static_cast<int>(rankingList.size());
    auto ranked = rankInsightUnlockCandidates(std::move(rankingList), everyCandidate);
    std::map<std::string, double> finalScores;
    for (const auto& entry : ranked) finalScores[entry.candidate.unlockKey()] = entry.finalScore;
    for (auto& row : result.unlocks) {
        if (row.state != InsightUnlockState::unlocked) continue;
        const auto it = finalScores.find(unlockKeyOf(row.insightId, row.targetKey));
        if (it != finalScores.end()) row.score = it->second;
    }

    if (!dryRun) insight_state_queries::saveInsightUnlocks(*db_, result.unlocks);
    PerformanceTelemetry::recordSample("insight_unlock_eval.total_ms", (MonotonicClock::nowSeconds() - start) * 1000);
    ranked.resize(std::min<std::size_t>(ranked.size(), static_cast<std::size_t>(std::max(0, topN))));
    result.ranked = std::move(ranked);
    return result;
}

}  // namespace tarnwick
