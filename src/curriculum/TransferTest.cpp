#include "curriculum/TransferTest.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <unordered_map>

#include "diagnosis/PathologyMasteryStore.hpp"
#include "diagnostics/AppLog.hpp"
#include "diagnostics/CaughtError.hpp"
#include "learner/AdaptiveWindowResolver.hpp"
#include "models/DatabaseManager.hpp"
#include "models/db/Connection.hpp"
#include "models/queries/LearnerQueries.hpp"
#include "models/queries/MasteryQueries.hpp"
#include "models/queries/QueryConventions.hpp"
#include "models/queries/TransferTargetQueries.hpp"
#include "models/queries/TransferTestQueries.hpp"
#include "models/records/BottleneckFocus.hpp"
#include "models/records/KeyStat.hpp"
#include "models/records/LetterTransition.hpp"
#include "models/records/MasteryTargetNormalization.hpp"
#include "models/records/SettingsRecords.hpp"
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

// A verdict is stored only while the test is still in `expected` status.
bool statusIs(std::int64_t testId, const char* expected, Connection& db) {
    return transfer_test_queries::testStatus(db, testId) == expected;
}

void resolveWord(const TestRow& row, std::int64_t due, std::int64_t nowMs, Connection& db) {
    const auto mastery = transfer_target_queries::fetchWordMasteryRow(row.target, db);
    if (!mastery) {
        if (nowMs < due || !statusIs(row.id, "scheduled", db)) return;
        transfer_test_queries::setResolution(db, row.id, "expired", nowMs, 0.0, 0);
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
    transfer_test_queries::setResolution(db, row.id, status, nowMs, recent, passive);

    if (status == "expired") {
        transfer_test_queries::clearWordGraduation(db, row.target);
        return;
    }
    const std::int64_t oldIndex = transfer_test_queries::wordSpacingIntervalIndex(db, row.target).value_or(0);
    const bool pass = status == "resolved_pass";
    const std::int64_t index = pass ? std::min<std::int64_t>(std::max<std::int64_t>(oldIndex, 0) + 1, 4) : 0;
    const double d = (row.inDrillMastery.value_or(0.0) - recent) / 100.0;
    const double gap = pass || d < 0 ? 0.0 : 0.4 * d;
    const std::int64_t next = nowMs + spacingIntervalsMs[static_cast<std::size_t>(index)];
    transfer_test_queries::updateWordSpacing(db, row.target, index, next, gap, status);
}

// The active focus a key or bigram test belongs to: the one naming the test,
// else the newest of the same target and type, of whichever input source.
std::optional<BottleneckFocus> focusOfTest(std::int64_t testId, const std::string& normalized, Kind type,
                                           Connection& db) {
    if (auto named = transfer_test_queries::activeFocusNamingTest(db, testId)) {
        if (masteryTargetEntityTypeFromRawValue(named->targetType) == type &&
            normalizeMasteryTargetValue(named->target, type) == normalized) {
            return named;
        }
    }
    for (const auto& focus : transfer_test_queries::activeFociOfType(db, rawValue(type))) {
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
    const auto rows = transfer_test_queries::scheduledTests(db);
    for (const auto& row : rows) {
        // A test is resolved whole or not at all: no focus without its successor.
        db.savepoint("transfer_test_resolution");
        try {
            resolveOne(row, nowMs, inputSourceId, managerIdentity, db);
            db.releaseSavepoint("transfer_test_resolution");
        } catch (const std::exception&) {
            if (db.isAutocommit()) throw;  // the enclosing transaction is gone
            db.rollBackToSavepoint("transfer_test_resolution");
            db.releaseSavepoint("transfer_test_resolution");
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
        transfer_test_queries::setResolutionKeepingObservations(db, testId, "expired", nowMs, postMastery,
                                                                std::nullopt);
    };
    const auto focus = normalized.empty() ? std::nullopt : focusOfTest(testId, normalized, type, db);
    if (!focus || !focus->id) return expireAtDue(0.0);
    const auto current = transfer_target_queries::fetchTargetFlightStats(normalized, type, focus->inputSourceId, db);
    if (!current) return expireAtDue(0.0);
    const double threshold = 0.9 * focus->baselineEmaFlightMs.value_or(*current);
    const bool passed = *current <= threshold;
    if (!passed && !windowElapsed) return;
    if (statusIs(testId, "scheduled", db)) {
        transfer_test_queries::setResolutionKeepingObservations(db, testId, passed ? "resolved_pass" : "expired", nowMs,
                                                                *current, std::nullopt);
    }
    if (!passed) return;

    transfer_test_queries::resolveFocus(db, *focus->id, testId, nowMs);
    const auto& store = PathologyMasteryStore::shared();
    if (const auto pathology = store.pathologyClass(focus->target, focus->targetType, focus->inputSourceId, db)) {
        const auto rate = store.currentErrorRate(*pathology, focus->inputSourceId, db);
        transfer_test_queries::graduatePathology(db, focus->inputSourceId, rawValue(*pathology), nowMs, rate);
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
    learner_queries::scheduleTransferTest(db, {next->target, std::string(rawValue(next->type)), nowMs, window.windowMs,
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
    for (auto& row : transfer_test_queries::allKeyStats(db)) {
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
    const auto add = [&](std::string_view text, Kind type, double sum, std::optional<std::int64_t> count) {
        if (!count || *count < 1) return;
        auto target = normalizeMasteryTargetValue(text, type);
        if (target.empty()) return;
        entries.push_back({std::move(target), type, sum / static_cast<double>(*count)});
    };
    transfer_test_queries::visitTransitionFlightSums(db, inputSourceId, [&](const auto& row) {
        std::string pair(row.fromChar);
        pair += row.toChar;
        add(pair, Kind::bigram, row.sumFlightMs, row.flightCount);
    });
    transfer_test_queries::visitKeyFlightSums(
        db, inputSourceId, [&](const auto& row) { add(row.keyChar, Kind::key, row.sumFlightMs, row.flightCount); });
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
    const auto tests = transfer_test_queries::expiredTestsWithoutPostMastery(db);
    for (const auto& test : tests) {
        if (test.targetType != "word") continue;
        const std::int64_t scheduled = test.scheduledAtMs.value_or(0);
        const std::int64_t due = scheduled + test.windowMs.value_or(kBackfillDefaultWindowMs);
        const std::int64_t preObservations = test.preObservationCount.value_or(0);
        const auto stats = transfer_target_queries::fetchTargetObservationStats(test.target, scheduled, due, db);
        const auto dayOf = [](std::int64_t ms) {
            return formatDayKey(std::chrono::system_clock::time_point(std::chrono::milliseconds(ms)));
        };
        const auto daily = transfer_test_queries::wordMasteryDays(db, test.target, dayOf(scheduled), dayOf(due));
        const double post = masteryFromDailyRows(daily);
        std::string verdict = "expired";
        if (hasEvidence(stats)) {
            const double threshold = std::max(test.preMastery ? *test.preMastery + 10.0 : 10.0,
                                              test.inDrillMastery ? *test.inDrillMastery - 3.0 : -3.0);
            verdict = failsThreshold(post, threshold, stats) ? "resolved_fail" : "resolved_pass";
        }
        if (!statusIs(test.id, "expired", db)) continue;
        transfer_test_queries::setResolutionKeepingObservations(db, test.id, verdict, std::min(due, nowMs), post,
                                                                preObservations + stats.observationCount);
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
