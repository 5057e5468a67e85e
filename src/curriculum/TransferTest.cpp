#include "curriculum/TransferTest.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <unordered_map>

#include "diagnosis/PathologyMasteryStore.hpp"
#include "diagnostics/AppLog.hpp"
#include "diagnostics/CaughtError.hpp"
#include "learner/AdaptiveWindowResolver.hpp"
#include "learner/LearnerQueries.hpp"
#include "models/db/Connection.hpp"
#include "models/records/BottleneckFocus.hpp"
#include "models/records/KeyStat.hpp"
#include "models/records/LetterTransition.hpp"
#include "models/records/MasteryTargetNormalization.hpp"
#include "models/records/SettingsRecords.hpp"
#include "models/queries/MasteryQueries.hpp"
#include "models/queries/QueryConventions.hpp"
#include "models/queries/TransferTargetQueries.hpp"
#include "shared/Formatters.hpp"
#include "shared/UnicodeText.hpp"

namespace tarnwick::TransferTest {

namespace {

using Kind = MasteryTarget::EntityType;

std::optional<std::int64_t> parseDecimal(const std::string& text) {
    std::string_view digits = text;
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    std::int64_t value = 0;
    const auto* end = digits.data() + digits.size();
    const auto [at, error] = std::from_chars(digits.data(), end, value);
    if (digits.empty() || error != std::errc() || at != end) return std::nullopt;
    return value;
}

std::optional<double> parsePlainNumber(const std::string& text) {
    double value = 0;
    const auto* end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || at != end) return std::nullopt;
    return value;
}

bool hasEvidence(const transfer_target_queries::TargetObservationStats& stats) {
    return stats.observationCount >= kEvidenceCount && stats.firstTimestampMs && stats.lastTimestampMs &&
           *stats.lastTimestampMs - *stats.firstTimestampMs >= kEvidenceSpanMs;
}

bool failsThreshold(double post, double threshold, const transfer_target_queries::TargetObservationStats& stats) {
    return post < threshold ||
           static_cast<double>(stats.errorCount) / static_cast<double>(stats.observationCount) > 0.05;
}

// Both statements run only while the test is still in `expected` status.
bool statusIs(std::int64_t testId, const char* expected, Connection& db) {
    return db.fetchOne<std::string>("SELECT status FROM transfer_tests WHERE id = ?", testId) == expected;
}

void updateTest(const std::string& status, std::int64_t resolvedAtMs, double postMastery,
                std::int64_t postObservations, std::int64_t testId, Connection& db) {
    db.run("UPDATE transfer_tests SET status = ?, resolved_at_ms = ?, post_mastery = ?, post_observation_count = ? "
           "WHERE id = ?",
           status, resolvedAtMs, postMastery, postObservations, testId);
}

void updateTestKeepingObservations(const std::string& status, std::int64_t resolvedAtMs, double postMastery,
                                   std::optional<std::int64_t> postObservations, std::int64_t testId, Connection& db) {
    db.run("UPDATE transfer_tests SET status = ?, resolved_at_ms = ?, post_mastery = ?, "
           "post_observation_count = COALESCE(?, pre_observation_count) WHERE id = ?",
           status, resolvedAtMs, postMastery, postObservations, testId);
}

void resolveWord(const TestRow& row, std::int64_t due, std::int64_t nowMs, Connection& db) {
    const auto mastery = transfer_target_queries::fetchWordMasteryRow(row.target, db);
    if (!mastery) {
        if (nowMs < due || !statusIs(row.id, "scheduled", db)) return;
        updateTest("expired", nowMs, 0.0, 0, row.id, db);
        return;
    }
    const double recent = mastery->recentMastery.value_or(0.0);
    const std::int64_t passive = mastery->passiveObservationCount;
    const auto stats =
        transfer_target_queries::fetchTargetObservationStats(row.target, row.scheduledAtMs, std::min(due, nowMs), db);
    const bool evidence = hasEvidence(stats);
    if (nowMs < due && !evidence) return;
    const double threshold =
        std::max(row.preMastery ? *row.preMastery + 10.0 : 10.0, row.inDrillMastery.value_or(0.0) - 3.0);
    std::string status = "expired";
    if (evidence) status = failsThreshold(recent, threshold, stats) ? "resolved_fail" : "resolved_pass";
    if (!statusIs(row.id, "scheduled", db)) return;
    updateTest(status, nowMs, recent, passive, row.id, db);

    if (status == "expired") {
        db.run("UPDATE user_word_mastery SET graduated_at_ms = NULL WHERE word = ?", row.target);
        return;
    }
    const std::int64_t oldIndex =
        db.fetchOne<std::optional<std::int64_t>>("SELECT spacing_interval_index FROM user_word_mastery WHERE word = ?",
                                                 row.target)
            .value_or(std::nullopt)
            .value_or(0);
    const bool pass = status == "resolved_pass";
    const std::int64_t index = pass ? std::min<std::int64_t>(std::max<std::int64_t>(oldIndex, 0) + 1, 4) : 0;
    const double d = (row.inDrillMastery.value_or(0.0) - recent) / 100.0;
    const double gap = pass || d < 0 ? 0.0 : 0.4 * d;
    const std::int64_t next = nowMs + spacingIntervalsMs[static_cast<std::size_t>(index)];
    db.run("UPDATE user_word_mastery SET spacing_interval_index = ?, next_spacing_due_ms = ?, transfer_gap_value = ?, "
           "graduated_at_ms = CASE WHEN ? = 'resolved_fail' THEN NULL ELSE graduated_at_ms END, "
           "drill_attempt_count = CASE WHEN ? = 'resolved_fail' THEN drill_attempt_count + 1 "
           "WHEN ? = 'resolved_pass' THEN 0 ELSE drill_attempt_count END WHERE word = ?",
           index, next, gap, status, status, status, row.target);
}

// The active focus a key or bigram test belongs to: the one naming the test,
// else the newest of the same target and type, of whichever input source.
std::optional<BottleneckFocus> focusOfTest(std::int64_t testId, const std::string& normalized, Kind type,
                                           Connection& db) {
    if (auto named = fetchRecord<BottleneckFocus>(
            db, "SELECT * FROM bottleneck_focus WHERE status = 'active' AND transfer_test_id = ? "
                "ORDER BY id DESC LIMIT 1",
            testId)) {
        if (masteryTargetEntityTypeFromRawValue(named->targetType) == type &&
            normalizeMasteryTargetValue(named->target, type) == normalized) {
            return named;
        }
    }
    const auto active = fetchRecords<BottleneckFocus>(
        db, "SELECT * FROM bottleneck_focus WHERE status = 'active' AND target_type = ? ORDER BY id DESC",
        std::string(rawValue(type)));
    for (const auto& focus : active) {
        if (normalizeMasteryTargetValue(focus.target, type) == normalized) return focus;
    }
    return std::nullopt;
}

std::string firstLetter(const std::string& text) {
    const auto characters =
        text::characters(text::lowercased(text::foldDiacritics(text::trimmed(text))));
    return characters.empty() ? std::string() : characters.front();
}

ImpactTier positionTier(std::size_t index, std::size_t count) {
    const double p = static_cast<double>(index) / static_cast<double>(count);
    return p < 0.2 ? ImpactTier::high : p < 0.6 ? ImpactTier::moderate : ImpactTier::low;
}

bool focusBefore(const FocusCandidate& a, const FocusCandidate& b) {
    if (a.impactTier != b.impactTier) return impactOrder(a.impactTier) > impactOrder(b.impactTier);
    if (a.wpmCostMs != b.wpmCostMs) return a.wpmCostMs > b.wpmCostMs;
    if (a.type != b.type) return rawValue(a.type) < rawValue(b.type);
    return a.target < b.target;
}

struct FlightStats {
    double mean = 0;
    double variance = 0;
};

FlightStats flightStats(double sum, double sumSquared, std::int64_t count) {
    const double n = static_cast<double>(count);
    const double mean = sum / n;
    return {mean, std::max(0.0, sumSquared / n - mean * mean)};
}

}  // namespace

// ---------------------------------------------------------------------------
// Lifecycle

void startupTick(std::int64_t nowMs, Connection& db, const std::optional<std::string>& inputSourceId,
                 const void* managerIdentity) {
    if (const auto stored = fetchSettingValue(db, kLastTickKey)) {
        if (const auto last = parseDecimal(*stored)) {
            std::int64_t elapsed = 0;
            if (!__builtin_sub_overflow(nowMs, *last, &elapsed) && elapsed < kTickIntervalMs) return;
        }
    }
    resolveScheduled(nowMs, db, inputSourceId, managerIdentity);
    saveSettingValue(db, kLastTickKey, std::to_string(nowMs));
}

void resolveScheduled(std::int64_t nowMs, Connection& db, const std::optional<std::string>& inputSourceId,
                      const void* managerIdentity) {
    std::vector<TestRow> rows;
    {
        auto statement = db.prepare(
            "SELECT id, target, target_type, scheduled_at_ms, window_ms, drill_session_id, pre_mastery, "
            "in_drill_mastery, pre_observation_count, status FROM transfer_tests WHERE status = 'scheduled'");
        while (statement.step()) {
            TestRow row;
            row.id = statement.column<std::int64_t>(0);
            row.target = statement.column<std::string>(1);
            row.targetType = statement.column<std::string>(2);
            row.scheduledAtMs = statement.column<std::optional<std::int64_t>>(3).value_or(0);
            row.windowMs = statement.column<std::optional<std::int64_t>>(4).value_or(0);
            row.drillSessionId = statement.column<std::optional<std::string>>(5);
            if (!statement.isNull(6)) row.preMastery = query_conventions::lenientDouble(statement, 6);
            if (!statement.isNull(7)) row.inDrillMastery = query_conventions::lenientDouble(statement, 7);
            row.preObservationCount = statement.column<std::optional<std::int64_t>>(8).value_or(0);
            row.status = statement.column<std::string>(9);
            rows.push_back(std::move(row));
        }
    }
    for (const auto& row : rows) {
        // A test is resolved whole or not at all: no focus without its successor.
        db.executeCached("SAVEPOINT transfer_test_resolution");
        try {
            resolveOne(row, nowMs, inputSourceId, managerIdentity, db);
            db.executeCached("RELEASE SAVEPOINT transfer_test_resolution");
        } catch (const std::exception&) {
            if (db.isAutocommit()) throw;  // the enclosing transaction is gone
            db.executeCached("ROLLBACK TO SAVEPOINT transfer_test_resolution");
            db.executeCached("RELEASE SAVEPOINT transfer_test_resolution");
            AppLog::error(AppLog::EventID::transferTestTransfertestResolveoneFailedForId,
                          {AppLog::Field::integer(AppLog::FieldKey::id, row.id)}, std::current_exception());
        }
    }
}

void resolveOne(const TestRow& row, std::int64_t nowMs, const std::optional<std::string>& /*inputSourceId*/,
                const void* managerIdentity, Connection& db) {
    const auto type = masteryTargetEntityTypeFromRawValue(row.targetType);
    if (!type) return;
    const std::int64_t due = row.scheduledAtMs + row.windowMs;
    if (*type != Kind::word) {
        applyResolution(row.id, row.target, *type, nowMs >= due, nowMs, managerIdentity, db);
        return;
    }
    resolveWord(row, due, nowMs, db);
}

void applyResolution(std::int64_t testId, const std::string& target, MasteryTarget::EntityType type,
                     bool windowElapsed, std::int64_t nowMs, const void* managerIdentity, Connection& db) {
    const std::string normalized = normalizeMasteryTargetValue(target, type);
    const auto expireAtDue = [&](double postMastery) {
        if (!windowElapsed || !statusIs(testId, "scheduled", db)) return;
        updateTestKeepingObservations("expired", nowMs, postMastery, std::nullopt, testId, db);
    };
    const auto focus = normalized.empty() ? std::nullopt : focusOfTest(testId, normalized, type, db);
    if (!focus || !focus->id) return expireAtDue(0.0);
    const auto current = transfer_target_queries::fetchTargetFlightStats(normalized, type, focus->inputSourceId, db);
    if (!current) return expireAtDue(0.0);
    const double threshold = 0.9 * focus->baselineEmaFlightMs.value_or(*current);
    const bool passed = *current <= threshold;
    if (!passed && !windowElapsed) return;
    if (statusIs(testId, "scheduled", db)) {
        updateTestKeepingObservations(passed ? "resolved_pass" : "expired", nowMs, *current, std::nullopt, testId,
                                      db);
    }
    if (!passed) return;

    db.run("UPDATE bottleneck_focus SET status = ?, resolved_at_ms = ?, transfer_test_id = ? WHERE id = ?",
           std::string("resolved"), nowMs, testId, *focus->id);
    const auto& store = PathologyMasteryStore::shared();
    if (const auto pathology = store.pathologyClass(focus->target, focus->targetType, focus->inputSourceId, db)) {
        const auto rate = store.currentErrorRate(*pathology, focus->inputSourceId, db);
        db.run("UPDATE pathology_mastery SET graduated_at_ms = COALESCE(graduated_at_ms, ?), "
               "error_rate_at_graduation_ms = COALESCE(error_rate_at_graduation_ms, ?) "
               "WHERE input_source_id = ? AND pathology_class = ? AND severity_flags = 0",
               nowMs, rate, focus->inputSourceId, std::string(rawValue(*pathology)));
    }
    promoteNextFocus(normalized, type, focus->inputSourceId, focus->regime, nowMs, managerIdentity, db);
}

void promoteNextFocus(const std::string& resolvedTarget, MasteryTarget::EntityType type,
                      const std::string& inputSourceId, const std::string& regimeText, std::int64_t nowMs,
                      const void* managerIdentity, Connection& db) {
    const auto candidates = rankFocusCandidates(inputSourceId, regimeText, db);
    const auto next = std::find_if(candidates.begin(), candidates.end(), [&](const FocusCandidate& candidate) {
        return candidate.target != resolvedTarget || candidate.type != type;
    });
    if (next == candidates.end()) return;

    BottleneckFocus focus;
    focus.target = next->target;
    focus.targetType = std::string(rawValue(next->type));
    focus.impactTier = std::string(impactTierText(next->impactTier));
    focus.regime = regimeText;
    focus.flaggedAtMs = nowMs;
    focus.status = "active";
    focus.consecutiveTopRankCount = 1;
    focus.inputSourceId = inputSourceId;
    focus.baselineEmaFlightMs = next->baselineEmaFlightMs;
    insertRecord(db, focus);

    const auto window =
        AdaptiveWindowResolver::resolve(next->target, next->type, inputSourceId, nowMs, db, managerIdentity);
    learner::scheduleTransferTest(db, {next->target, std::string(rawValue(next->type)), nowMs, window.windowMs,
                                     std::nullopt, window.rationale, std::nullopt, 0.0, 0});
}

// ---------------------------------------------------------------------------
// Ranking

std::vector<FocusCandidate> rankFocusCandidates(const std::string& inputSourceId, const std::string& regimeText,
                                                Connection& db) {
    const auto regime = enumFromRawValue<TrainingRegime>(regimeText).value_or(TrainingRegime::motorConsolidation);
    const auto scores = impactScores(inputSourceId, regime, db);
    if (scores.empty()) return fallbackFocusCandidates(inputSourceId, db);
    std::vector<FocusCandidate> ranked;
    for (const auto& [text, score] : scores) {
        const auto length = text::characterCount(text);
        if (length == 0) continue;
        const Kind type = length == 1 ? Kind::key : Kind::bigram;
        const auto target = normalizeMasteryTargetValue(text, type);
        if (target.empty()) continue;
        std::optional<double> baseline;
        try {
            baseline = transfer_target_queries::fetchTargetFlightStats(target, type, inputSourceId, db);
        } catch (const std::exception& error) {
            // A candidate without a baseline can still be ranked.
            logCaughtError("transfer_test.candidate_baseline", error);
        }
        ranked.push_back({target, type, score.tier, score.wpmCostMs, baseline});
    }
    std::sort(ranked.begin(), ranked.end(), focusBefore);
    return ranked;
}

std::map<std::string, ImpactScore> impactScores(const std::string& inputSourceId, TrainingRegime regime,
                                                Connection& db) {
    const double average = userAverageFlightMs(db);
    std::vector<KeyStat> keys;
    std::int64_t totalPresses = 0;
    for (auto& row : fetchRecords<KeyStat>(db, "SELECT * FROM key_stats_v2")) {
        if (row.inputSourceId != inputSourceId) continue;
        totalPresses += std::max<std::int64_t>(0, row.totalPresses);
        keys.push_back(std::move(row));
    }
    std::vector<ImpactCandidate> candidates;
    std::size_t minimum = 15;
    switch (regime) {
        case TrainingRegime::motorConsolidation: candidates = consolidationCandidates(inputSourceId, db); break;
        case TrainingRegime::motorPolish: candidates = polishCandidates(inputSourceId, db); break;
        case TrainingRegime::sportPolish: candidates = bigramExcessCandidates(average, inputSourceId, db); break;
        case TrainingRegime::outerLoopTraining:
            candidates = keyExcessCandidates(average, keys);
            if (candidates.size() >= 5) {
                minimum = 5;
            } else {
                candidates = bigramExcessCandidates(average, inputSourceId, db);
            }
            break;
    }
    if (candidates.size() < minimum) return {};
    return scoreCandidates(std::move(candidates), totalPresses);
}

std::vector<FocusCandidate> fallbackFocusCandidates(const std::string& inputSourceId, Connection& db) {
    struct Entry {
        std::string target;
        Kind type;
        double mean;
    };
    std::vector<Entry> entries;
    const auto collect = [&](const char* sql, Kind type, int textColumns) {
        auto statement = db.prepare(sql);
        statement.bindAll(inputSourceId);
        while (statement.step()) {
            const auto count = statement.column<std::optional<std::int64_t>>(textColumns + 1);
            if (!count || *count < 1) continue;
            std::string text;
            for (int i = 0; i < textColumns; ++i) text += statement.column<std::optional<std::string>>(i).value_or("");
            const double sum =
                statement.isNull(textColumns) ? 0.0 : query_conventions::lenientDouble(statement, textColumns);
            auto target = normalizeMasteryTargetValue(text, type);
            if (target.empty()) continue;
            entries.push_back({std::move(target), type, sum / static_cast<double>(*count)});
        }
    };
    collect("SELECT from_char, to_char, sum_flight_ms, flight_count FROM letter_transitions "
            "WHERE input_source_id = ? AND total_count > 0 AND flight_count > 0",
            Kind::bigram, 2);
    collect("SELECT key_char, sum_flight_ms, flight_count FROM key_stats_v2 "
            "WHERE input_source_id = ? AND total_presses > 0 AND flight_count > 0",
            Kind::key, 1);
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.mean != b.mean) return a.mean > b.mean;
        if (a.type != b.type) return rawValue(a.type) < rawValue(b.type);
        return a.target < b.target;
    });
    std::vector<FocusCandidate> ranked;
    ranked.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto& entry = entries[i];
        ranked.push_back({entry.target, entry.type, positionTier(i, entries.size()), entry.mean, entry.mean});
    }
    return ranked;
}

double userAverageFlightMs(Connection& db) {
    const auto stored = fetchSettingValue(db, "user_avg_flight_ms");
    const auto value = stored ? parsePlainNumber(*stored) : std::nullopt;
    return value.value_or(200.0);
}

std::vector<ImpactCandidate> consolidationCandidates(const std::string& inputSourceId, Connection& db) {
    std::vector<ImpactCandidate> candidates;
    for (const auto& row : mastery_queries::fetchLetterTransitions(inputSourceId, db)) {
        if (row.totalCount < 30 || !row.sumFlightMs || !row.sumSquaredFlightMs || !row.flightCount ||
            *row.flightCount < 1) {
            continue;
        }
        const auto from = firstLetter(row.fromChar), to = firstLetter(row.toChar);
        if (from.empty() || to.empty()) continue;
        const auto stats = flightStats(*row.sumFlightMs, *row.sumSquaredFlightMs, *row.flightCount);
        candidates.push_back({normalizeMasteryTargetValue(from + to, Kind::bigram), stats.variance,
                              std::sqrt(stats.variance), row.totalCount});
    }
    return candidates;
}

std::vector<ImpactCandidate> polishCandidates(const std::string& inputSourceId, Connection& db) {
    struct Aggregate {
        std::int64_t totalCount = 0;
        double sumFlightMs = 0;
        double sumSquaredFlightMs = 0;
        std::int64_t flightCount = 0;
    };
    std::map<std::string, Aggregate> aggregates;
    for (const auto& row : mastery_queries::fetchRecentLetterTransitionDailies(7, inputSourceId, db)) {
        const auto from = firstLetter(row.fromChar), to = firstLetter(row.toChar);
        if (from.empty() || to.empty()) continue;
        auto& aggregate = aggregates[from + to];
        aggregate.totalCount += row.totalCount;
        aggregate.sumFlightMs += row.sumFlightMs.value_or(0.0);
        aggregate.sumSquaredFlightMs += row.sumSquaredFlightMs.value_or(0.0);
        aggregate.flightCount += row.flightCount.value_or(0);
    }
    std::vector<ImpactCandidate> candidates;
    for (const auto& [pair, aggregate] : aggregates) {
        if (aggregate.totalCount < 30 || aggregate.flightCount <= 0) continue;
        const auto stats = flightStats(aggregate.sumFlightMs, aggregate.sumSquaredFlightMs, aggregate.flightCount);
        candidates.push_back({normalizeMasteryTargetValue(pair, Kind::bigram), stats.variance,
                              std::sqrt(stats.variance), aggregate.totalCount});
    }
    return candidates;
}

std::vector<ImpactCandidate> bigramExcessCandidates(double averageFlightMs, const std::string& inputSourceId,
                                                    Connection& db) {
    std::vector<ImpactCandidate> candidates;
    for (const auto& row : mastery_queries::fetchLetterTransitions(inputSourceId, db)) {
        if (row.totalCount < 30) continue;
        const auto from = firstLetter(row.fromChar), to = firstLetter(row.toChar);
        if (from.empty() || to.empty()) continue;
        const double excess = row.emaFlightMs.value_or(0.0) - averageFlightMs;
        candidates.push_back({normalizeMasteryTargetValue(from + to, Kind::bigram), excess, excess, row.totalCount});
    }
    return candidates;
}

std::vector<ImpactCandidate> keyExcessCandidates(double averageFlightMs, const std::vector<KeyStat>& keyRows) {
    std::vector<ImpactCandidate> candidates;
    for (const auto& row : keyRows) {
        const auto key = firstLetter(row.keyChar);
        if (key.empty() || !row.flightCount || *row.flightCount < 30 || !row.sumFlightMs || *row.sumFlightMs <= 0 ||
            row.totalPresses < 1) {
            continue;
        }
        const double mean = *row.sumFlightMs / static_cast<double>(*row.flightCount);
        candidates.push_back({normalizeMasteryTargetValue(key, Kind::key), mean, mean - averageFlightMs,
                              row.totalPresses});
    }
    return candidates;
}

std::map<std::string, ImpactScore> scoreCandidates(std::vector<ImpactCandidate> candidates,
                                                   std::int64_t totalPresses) {
    std::erase_if(candidates, [](const ImpactCandidate& candidate) { return candidate.target.empty(); });
    std::map<std::string, ImpactScore> scores;
    // The shared ranking keeps one candidate per target, tiers by position and excess, and costs by share.
    const auto ranked =
        BottleneckEngine::impactResults(std::move(candidates), TrainingRegime::motorConsolidation, totalPresses);
    for (const auto& [target, result] : ranked) scores[target] = {result.impactTier, result.wpmCostMs};
    return scores;
}

// ---------------------------------------------------------------------------
// Backfill

double masteryFromDailyRows(const std::vector<DailyMasteryRow>& rows) {
    double duration = 0;
    double characters = 0;
    for (const auto& row : rows) {
        duration += row.sumDurationMs.value_or(0.0);
        characters += static_cast<double>(row.sumCharCount.value_or(0));
    }
    double base = 200.0;
    if (characters > 0 && duration > 0) {
        const double v = duration / characters;
        if (std::isfinite(v)) base = v < 10.0 ? 10.0 : std::min(v, 2000.0);
    }
    double weighted = 0;
    double weight = 0;
    for (const auto& row : rows) {
        const std::int64_t total = row.totalCount.value_or(0);
        if (total < 1) continue;
        const double n = static_cast<double>(total);
        const double rowDuration = row.sumDurationMs.value_or(0.0);
        const std::int64_t rowCharacters = row.sumCharCount.value_or(0);
        double speed = 0.285;
        if (rowCharacters >= 1 && rowDuration > 0) {
            const double x = rowDuration / static_cast<double>(rowCharacters) - base;
            speed = 0.57 * 2 / (1 + std::exp(2 * x / base));
        }
        const double confidence = 1 / (1 + std::exp(-0.2 * (n - 15)));
        const double score = std::clamp(
            100 * confidence * (speed + 0.43 * static_cast<double>(row.correctCount.value_or(0)) / n), 0.0, 100.0);
        weighted += score * n;
        weight += n;
    }
    if (weight > 0 && weighted / weight >= 0) return std::min(weighted / weight, 100.0);
    return 0.0;
}

void runBackfillIfNeeded(std::int64_t nowMs, Connection& db) {
    if (fetchSettingValue(db, kBackfillCompleteKey) == "1") return;
    struct Expired {
        std::int64_t id;
        std::string target;
        std::string targetType;
        std::optional<std::int64_t> scheduledAtMs;
        std::optional<std::int64_t> windowMs;
        std::optional<double> preMastery;
        std::optional<double> inDrillMastery;
        std::optional<std::int64_t> preObservationCount;
    };
    std::vector<Expired> tests;
    {
        auto statement = db.prepare(
            "SELECT id, target, target_type, scheduled_at_ms, window_ms, pre_mastery, in_drill_mastery, "
            "pre_observation_count, status FROM transfer_tests WHERE status = 'expired' AND post_mastery IS NULL");
        while (statement.step()) {
            Expired test{statement.column<std::int64_t>(0), statement.column<std::string>(1),
                         statement.column<std::string>(2), statement.column<std::optional<std::int64_t>>(3),
                         statement.column<std::optional<std::int64_t>>(4), std::nullopt, std::nullopt,
                         statement.column<std::optional<std::int64_t>>(7)};
            if (!statement.isNull(5)) test.preMastery = query_conventions::lenientDouble(statement, 5);
            if (!statement.isNull(6)) test.inDrillMastery = query_conventions::lenientDouble(statement, 6);
            tests.push_back(std::move(test));
        }
    }
    for (const auto& test : tests) {
        if (test.targetType != "word") continue;
        const std::int64_t scheduled = test.scheduledAtMs.value_or(0);
        const std::int64_t due = scheduled + test.windowMs.value_or(kBackfillDefaultWindowMs);
        const std::int64_t preObservations = test.preObservationCount.value_or(0);
        const auto stats = transfer_target_queries::fetchTargetObservationStats(test.target, scheduled, due, db);
        const auto dayOf = [](std::int64_t ms) {
            return formatDayKey(std::chrono::system_clock::time_point(std::chrono::milliseconds(ms)));
        };
        std::vector<DailyMasteryRow> daily;
        {
            auto statement = db.prepare(
                "SELECT date, word, sum_duration_ms, sum_char_count, correct_count, total_count "
                "FROM user_word_mastery_daily WHERE word = ? AND date >= ? AND date <= ? ORDER BY date ASC");
            statement.bindAll(test.target, dayOf(scheduled), dayOf(due));
            while (statement.step()) {
                DailyMasteryRow row;
                row.date = statement.column<std::string>(0);
                row.word = statement.column<std::string>(1);
                if (!statement.isNull(2)) row.sumDurationMs = query_conventions::lenientDouble(statement, 2);
                row.sumCharCount = statement.column<std::optional<std::int64_t>>(3);
                row.correctCount = statement.column<std::optional<std::int64_t>>(4);
                row.totalCount = statement.column<std::optional<std::int64_t>>(5);
                daily.push_back(std::move(row));
            }
        }
        const double post = masteryFromDailyRows(daily);
        std::string verdict = "expired";
        if (hasEvidence(stats)) {
            const double threshold = std::max(test.preMastery ? *test.preMastery + 10.0 : 10.0,
                                              test.inDrillMastery ? *test.inDrillMastery - 3.0 : -3.0);
            verdict = failsThreshold(post, threshold, stats) ? "resolved_fail" : "resolved_pass";
        }
        if (!statusIs(test.id, "expired", db)) continue;
        updateTestKeepingObservations(verdict, std::min(due, nowMs), post, preObservations + stats.observationCount, test.id,
                                      db);
    }
    saveSettingValue(db, kBackfillCompleteKey, "1");
}

// ---------------------------------------------------------------------------
// Start-up

void runStartupJob(DatabaseManager& database, const std::optional<std::string>& inputSourceId, std::int64_t nowMs) {
    database.withCountedPool([&](DatabasePool& pool) {
        pool.write([&](Connection& db) {
            runBackfillIfNeeded(nowMs, db);
            startupTick(nowMs, db, inputSourceId, &database);
        });
    });
}

}  // namespace tarnwick::TransferTest
