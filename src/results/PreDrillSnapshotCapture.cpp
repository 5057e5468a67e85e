#include "results/PreDrillSnapshotCapture.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "diagnostics/CaughtError.hpp"
#include "models/DatabaseManager.hpp"
#include "models/queries/ColdStartQueries.hpp"
#include "models/queries/PeakWpmQueries.hpp"
#include "shared/UnicodeText.hpp"

namespace tarnwick {

namespace {

// The value of `read`, or `fallback` when it is missing or throws.
template <typename T, typename F>
T readOr(T fallback, F&& read) {
    try {
        return read();
    } catch (const std::exception& error) {
        logCaughtError("pre_drill_snapshot_capture.read", error);
        return fallback;
    }
}

std::string removingArrows(std::string text) {
    static const std::string arrow = "→";
    for (auto at = text.find(arrow); at != std::string::npos; at = text.find(arrow, at)) text.erase(at, arrow.size());
    return text;
}

std::chrono::system_clock::time_point timePointOfMs(std::int64_t ms) {
    return std::chrono::system_clock::time_point(std::chrono::milliseconds(ms));
}

}  // namespace

std::pair<MasteryTarget::EntityType, std::string> PreDrillSnapshotCapture::lookupOf(
    const DrillTargetMetadata& metadata) {
    using Type = MasteryTarget::EntityType;
    switch (metadata.kind) {
        case DrillTargetKind::key:
        case DrillTargetKind::keySet:
            return {Type::key, text::lowercased(metadata.primary)};
        case DrillTargetKind::bigram:
        case DrillTargetKind::bigramSet:
            return {Type::bigram, text::lowercased(removingArrows(metadata.primary))};
        case DrillTargetKind::trigram:
            return {Type::trigram, text::lowercased(metadata.primary)};
        case DrillTargetKind::word:
        case DrillTargetKind::wordSet:
        case DrillTargetKind::mode:
        case DrillTargetKind::raw:
            break;
    }
    return {Type::word, text::lowercased(metadata.primary)};
}

UserTypingModel::DrillTarget PreDrillSnapshotCapture::drillTargetOf(const DrillTargetMetadata& metadata) {
    return {metadata.kind, metadata.primary, metadata.components};
}

CampaignState PreDrillSnapshotCapture::campaignStateOf(const MasteryScore& score, std::int64_t priorSessionCount,
                                                       std::optional<std::int64_t> firstSessionMs,
                                                       std::optional<std::int64_t> masteryDelta, bool stuck,
                                                       std::int64_t nowMs) {
    const int sessionNumber = static_cast<int>(std::clamp<std::int64_t>(priorSessionCount, 0, INT32_MAX - 1) + 1);
    std::optional<int> delta;
    if (masteryDelta) delta = static_cast<int>(std::clamp<std::int64_t>(*masteryDelta, INT32_MIN, INT32_MAX));
    return CampaignState::derive(score, sessionNumber, firstSessionMs, delta, stuck, nowMs);
}

PreDrillSnapshot PreDrillSnapshotCapture::capture(const DrillDiagnosis& diagnosis, const Reads& reads,
                                                  std::int64_t nowMs) {
    const auto metadata = readOr(DrillTargetMetadata{DrillTargetKind::raw, diagnosis.target, {diagnosis.target}},
                                 [&] { return diagnosis.targetMetadata(); });
    const MasteryScore score = readOr(MasteryScore(0, true, false), [&] { return reads.masteryScore(metadata); });
    const auto [type, lookup] = lookupOf(metadata);
    const auto entity = readOr<std::optional<MasteryEntity>>(std::nullopt, [&] { return reads.entity(type, lookup, nowMs); });
    const std::int64_t occurrences = entity ? entity->occurrences14d : 0;
    const auto speed =
        readOr<std::optional<double>>(std::nullopt, [&] { return reads.realLifeWPM(nowMs - kRealLifeWindowMs, nowMs); });
    // A stored session keeps the diagnosis' target text, which is not the
    // metadata's primary for a pair ("th" against "t→h") or a set.
    const std::int64_t prior =
        readOr<std::int64_t>(0, [&] { return reads.priorSessionCount(metadata.kind, diagnosis.target); });
    const auto firstMs = readOr<std::optional<std::int64_t>>(
        std::nullopt, [&] { return reads.firstSessionMs(metadata.kind, diagnosis.target); });
    const auto delta = readOr<std::optional<std::int64_t>>(std::nullopt, [&] { return reads.masteryDelta(metadata); });
    const bool stuck = readOr(false, [&] { return reads.isStuck(metadata, kStuckSessions); });

    PreDrillSnapshot snapshot;
    snapshot.masteryScore = {score.value, score.isSparse, score.graduated};
    snapshot.campaignState = campaignStateOf(score, prior, firstMs, delta, stuck, nowMs);
    snapshot.targetOccurrences14d = static_cast<int>(std::clamp<std::int64_t>(occurrences, 0, INT32_MAX));
    if (occurrences > 0 && std::isfinite(entity->errorRate14d)) {
        snapshot.everydayAccuracy14d = std::clamp((1 - entity->errorRate14d) * 100.0, 0.0, 100.0);
    }
    snapshot.currentOverallRealLifeWPM = speed;
    snapshot.priorSessionCount = static_cast<int>(std::clamp<std::int64_t>(prior, 0, INT32_MAX));
    return snapshot;
}

PreDrillSnapshotCapture::Reads PreDrillSnapshotCapture::databaseReads(DatabaseManager* database,
                                                                      std::optional<std::string> inputSourceId) {
    Reads reads;
    reads.masteryScore = [database](const DrillTargetMetadata& metadata) {
        return UserTypingModel::preDrillMasteryScore(drillTargetOf(metadata), database);
    };
    reads.entity = [database, inputSourceId](MasteryTarget::EntityType type, const std::string& lookup,
                                             std::int64_t nowMs) -> std::optional<MasteryEntity> {
        const auto& model = UserTypingModel::shared();
        const std::string source = inputSourceId.value_or(UserTypingModel::currentLayoutID());
        switch (type) {
            case MasteryTarget::EntityType::key:
                return model.keyEntity(lookup, source, nowMs, database);
            case MasteryTarget::EntityType::bigram:
                return model.bigramEntity(lookup, source, nowMs, database);
            case MasteryTarget::EntityType::trigram:
                return model.trigramEntity(lookup, source, nowMs, database);
            case MasteryTarget::EntityType::word:
                break;
        }
        return model.wordEntity(lookup, source, nowMs, database);
    };
    reads.realLifeWPM = [database](std::int64_t fromMs, std::int64_t toMs) {
        if (!database) return std::optional<double>();
        return peak_wpm_queries::fetchPeakWPM(*database, std::nullopt, timePointOfMs(fromMs), timePointOfMs(toMs));
    };
    reads.priorSessionCount = [database](DrillTargetKind kind, const std::string& targets) -> std::int64_t {
        if (!database) return 0;
        return database->scheduledRead("pre_drill_snapshot_capture.database_reads", [&](Connection& db) {
            return cold_start_queries::countDrillSessions(kind, targets, db);
        });
    };
    reads.firstSessionMs = [database](DrillTargetKind kind,
                                      const std::string& targets) -> std::optional<std::int64_t> {
        if (!database) return std::nullopt;
        return database->scheduledRead("pre_drill_snapshot_capture.database_reads_2", [&](Connection& db) {
            return cold_start_queries::fetchFirstDrillSessionTimestamp(kind, targets, db);
        });
    };
    reads.masteryDelta = [database](const DrillTargetMetadata& metadata) {
        return UserTypingModel::recentMasteryDelta(drillTargetOf(metadata), database);
    };
    reads.isStuck = [database](const DrillTargetMetadata& metadata, int sessions) {
        return UserTypingModel::isPlateaued(drillTargetOf(metadata), sessions, database);
    };
    return reads;
}

}  // namespace tarnwick
