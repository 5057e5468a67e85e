#include "diagnosis/BottleneckEngine.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <unordered_map>

#include "diagnostics/CaughtError.hpp"
#include "models/DatabaseManager.hpp"
#include "models/queries/DiagnosisHistoryQueries.hpp"
#include "models/queries/MasteryQueries.hpp"
#include "models/queries/QueryConventions.hpp"
#include "models/records/LetterTransition.hpp"
#include "models/records/SettingsRecords.hpp"
#include "shared/UnicodeText.hpp"

namespace tarnwick::BottleneckEngine {
namespace {

constexpr double kDefaultAverageFlightMs = 200.0;
constexpr std::int64_t kFrequentTransitionCount = 20;
constexpr std::int64_t kCandidateMinimumCount = 30;
constexpr std::size_t kMinimumCandidates = 15;
constexpr std::size_t kMinimumKeyCandidates = 5;

std::string pairTarget(const std::string& from, const std::string& to) {
    const auto a = normalizedKey(from);
    const auto b = normalizedKey(to);
    if (a.empty() || b.empty()) return {};
    return a + b;
}

double variance(double sum, double sumSquared, std::int64_t count) {
    const double n = static_cast<double>(count);
    const double mean = sum / n;
    return std::max(0.0, sumSquared / n - mean * mean);
}

template <typename F>
auto readOrEmpty(DatabaseManager& database, F&& operation) -> std::invoke_result_t<F&, Connection&> {
    try {
        return database.scheduledRead("bottleneck_engine.read_or_empty", operation);
    } catch (const std::exception& error) {
        logCaughtError("bottleneck_engine.read", error);
        return {};
    }
}

bool candidateBefore(const Candidate& a, const Candidate& b) {
    if (a.rankMetric != b.rankMetric) return a.rankMetric > b.rankMetric;
    if (a.excessMs != b.excessMs) return a.excessMs > b.excessMs;
    if (a.totalCount != b.totalCount) return a.totalCount > b.totalCount;
    return a.target < b.target;
}

double confidenceOf(std::int64_t n) {
    const double x = static_cast<double>(n);
    if (n < 200) return 0.6 * (x - 50.0) / 150.0;
    if (n < 500) return 0.6 + 0.25 * (x - 200.0) / 300.0;
    if (n < 1000) return 0.85 + 0.1 * (x - 500.0) / 500.0;
    return 0.95;
}

}  // namespace

std::string normalizedKey(const std::string& text) {
    const auto folded = text::lowercased(text::foldDiacritics(text::trimmed(text)));
    return text::prefixCharacters(folded, 1);
}

double userAverageFlightMs(DatabaseManager& database) {
    std::optional<std::string> value;
    try {
        value = database.scheduledRead("bottleneck_engine.user_average_flight_ms",
                                       [](Connection& db) { return fetchSettingValue(db, "user_avg_flight_ms"); });
    } catch (const std::exception& error) {
        logCaughtError("bottleneck_engine.user_average_flight_ms", error);
        return kDefaultAverageFlightMs;
    }
    if (!value || value->empty()) return kDefaultAverageFlightMs;
    double parsed = 0;
    const char* end = value->data() + value->size();
    const auto result = std::from_chars(value->data(), end, parsed);
    if (result.ec != std::errc() || result.ptr != end) return kDefaultAverageFlightMs;
    return parsed;
}

std::vector<Candidate> consistencyCandidates(const std::string& inputSourceId, DatabaseManager& database) {
    const auto rows = readOrEmpty(database, [&](Connection& db) {
        return bottleneck_engine_queries::frequentTransitions(db, inputSourceId, kFrequentTransitionCount);
    });
    std::vector<Candidate> candidates;
    for (const auto& row : rows) {
        if (row.totalCount < kCandidateMinimumCount || !row.flightCount || *row.flightCount < 1 || !row.sumFlightMs ||
            !row.sumSquaredFlightMs) {
            continue;
        }
        const auto target = pairTarget(row.fromChar, row.toChar);
        if (target.empty()) continue;
        const double v = variance(*row.sumFlightMs, *row.sumSquaredFlightMs, *row.flightCount);
        candidates.push_back({target, v, std::sqrt(v), row.totalCount});
    }
    return candidates;
}

std::vector<Candidate> weeklyConsistencyCandidates(const std::string& inputSourceId, DatabaseManager& database) {
    const auto rows = readOrEmpty(database, [&](Connection& db) {
        return mastery_queries::fetchRecentLetterTransitionDailies(7, inputSourceId, db);
    });
    struct Aggregate {
        std::int64_t totalCount = 0;
        double sumFlightMs = 0;
        double sumSquaredFlightMs = 0;
        std::int64_t flightCount = 0;
    };
    std::vector<std::string> order;
    std::unordered_map<std::string, Aggregate> aggregates;
    for (const auto& row : rows) {
        const auto target = pairTarget(row.fromChar, row.toChar);
        if (target.empty()) continue;
        const auto [entry, inserted] = aggregates.try_emplace(target);
        if (inserted) order.push_back(target);
        Aggregate& a = entry->second;
        a.totalCount += row.totalCount;
        a.sumFlightMs += row.sumFlightMs.value_or(0);
        a.sumSquaredFlightMs += row.sumSquaredFlightMs.value_or(0);
        a.flightCount += row.flightCount.value_or(0);
    }
    std::vector<Candidate> candidates;
    for (const auto& target : order) {
        const Aggregate& a = aggregates.at(target);
        if (a.totalCount < kCandidateMinimumCount || a.flightCount < 1) continue;
        const double v = variance(a.sumFlightMs, a.sumSquaredFlightMs, a.flightCount);
        candidates.push_back({target, v, std::sqrt(v), a.totalCount});
    }
    return candidates;
}

std::vector<Candidate> slowKeyCandidates(const std::vector<KeyStat>& keyStats, double averageFlightMs) {
    std::vector<Candidate> candidates;
    for (const auto& row : keyStats) {
        if (!row.flightCount || *row.flightCount < kCandidateMinimumCount || !row.sumFlightMs ||
            !(*row.sumFlightMs > 0) || row.totalPresses <= 0) {
            continue;
        }
        const auto key = normalizedKey(row.keyChar);
        if (key.empty()) continue;
        const double mean = *row.sumFlightMs / static_cast<double>(*row.flightCount);
        candidates.push_back({key, mean, mean - averageFlightMs, row.totalPresses});
    }
    return candidates;
}

std::vector<Candidate> slowTransitionCandidates(const std::string& inputSourceId, DatabaseManager& database,
                                                double averageFlightMs) {
    const auto rows = readOrEmpty(database, [&](Connection& db) {
        return bottleneck_engine_queries::frequentTransitions(db, inputSourceId, kFrequentTransitionCount);
    });
    std::vector<Candidate> candidates;
    for (const auto& row : rows) {
        if (row.totalCount < kCandidateMinimumCount) continue;
        const auto target = pairTarget(row.fromChar, row.toChar);
        if (target.empty()) continue;
        const double excess = row.emaFlightMs.value_or(0) - averageFlightMs;
        candidates.push_back({target, excess, excess, row.totalCount});
    }
    return candidates;
}

const std::string& impactReason(TrainingRegime regime, ImpactTier tier) {
    static const std::string lines[4][3] = {
        {"Your shakiest transition right now, stabilizing it smooths everything else.",
         "This transition still wobbles, a focused pass will tighten control.",
         "A smaller rhythm leak, worth a quick touch-up."},
        {"Largest weekly rhythm drag, fixing it raises your session floor.",
         "Noticeable weekly inconsistency, a few reps should settle it.",
         "Minor weekly wobble, optional polish when you have time."},
        {"Your slowest key in this phase, time loss compounds across words.",
         "This key is still slower than peers, practice here buys real speed.",
         "Small hesitation point, low urgency but worth smoothing."},
        {"Biggest drag on top-end speed, this is the first place to push.",
         "Slower than your baseline, worthwhile if you are chasing peak pace.",
         "Marginal slowdown, a nice-to-have cleanup target."},
    };
    return lines[static_cast<int>(regime)][static_cast<int>(tier)];
}

std::map<std::string, ImpactResult> impactResults(std::vector<Candidate> candidates, TrainingRegime regime,
                                                  std::int64_t totalKeystrokes) {
    std::map<std::string, ImpactResult> results;
    if (candidates.empty()) return results;
    // One candidate per target: the greatest by metric, excess, then count.
    std::unordered_map<std::string, Candidate> best;
    for (auto& candidate : candidates) {
        auto [entry, inserted] = best.try_emplace(candidate.target, candidate);
        if (inserted) continue;
        const Candidate& kept = entry->second;
        const bool greater =
            std::tie(candidate.rankMetric, candidate.excessMs, candidate.totalCount) >
            std::tie(kept.rankMetric, kept.excessMs, kept.totalCount);
        if (greater) entry->second = candidate;
    }
    std::vector<Candidate> ordered;
    ordered.reserve(best.size());
    for (auto& [target, candidate] : best) ordered.push_back(candidate);
    std::sort(ordered.begin(), ordered.end(), candidateBefore);
    const double n = static_cast<double>(ordered.size());
    for (std::size_t i = 0; i < ordered.size(); ++i) {
        const Candidate& c = ordered[i];
        const double f = static_cast<double>(i) / n;
        ImpactTier tier = f < 0.2 ? ImpactTier::high : f < 0.6 ? ImpactTier::moderate : ImpactTier::low;
        if (c.excessMs < 20.0) {
            tier = ImpactTier::low;
        } else if (c.excessMs > 80.0 && tier == ImpactTier::low) {
            tier = ImpactTier::moderate;
        }
        const double share = totalKeystrokes >= 1
                                 ? static_cast<double>(c.totalCount) / static_cast<double>(totalKeystrokes)
                                 : 0.0;
        results[c.target] = {c.excessMs * share, c.excessMs, tier, impactReason(regime, tier)};
    }
    return results;
}

std::map<std::string, ImpactResult> rankBottlenecks(const std::string& inputSourceId,
                                                    std::optional<TrainingRegime> regime,
                                                    DatabaseManager& database) {
    if (!regime) return {};
    const double average = userAverageFlightMs(database);
    std::vector<KeyStat> keys;
    try {
        keys = database.requireReader()->read(
            [&](Connection& db) { return diagnosis_history_queries::fetchKeyStats(db, inputSourceId); });
    } catch (const std::exception& error) {
        logCaughtError("bottleneck_engine.key_stats", error);
        keys.clear();
    }
    std::int64_t totalKeystrokes = 0;
    for (const auto& key : keys) totalKeystrokes += std::max<std::int64_t>(0, key.totalPresses);

    std::vector<Candidate> candidates;
    switch (*regime) {
        case TrainingRegime::motorConsolidation:
            candidates = consistencyCandidates(inputSourceId, database);
            break;
        case TrainingRegime::motorPolish:
            candidates = weeklyConsistencyCandidates(inputSourceId, database);
            break;
        case TrainingRegime::sportPolish:
            candidates = slowTransitionCandidates(inputSourceId, database, average);
            break;
        case TrainingRegime::outerLoopTraining:
            candidates = slowKeyCandidates(keys, average);
            if (candidates.size() >= kMinimumKeyCandidates) {
                return impactResults(std::move(candidates), *regime, totalKeystrokes);
            }
            candidates = slowTransitionCandidates(inputSourceId, database, average);
            break;
    }
    if (candidates.size() < kMinimumCandidates) return {};
    return impactResults(std::move(candidates), *regime, totalKeystrokes);
}

std::vector<MotorRoleBigramRow> motorRoleRows(Connection& db, const std::string& inputSourceId,
                                              const std::string& key) {
    const auto firstCharacter = [](const std::optional<std::string_view>& stored) -> std::optional<std::string> {
        if (!stored) return std::nullopt;
        auto value = text::prefixCharacters(*stored, 1);
        if (value.empty()) return std::nullopt;
        return value;
    };
    std::vector<MotorRoleBigramRow> rows;
    bottleneck_engine_queries::forEachMotorRoleRow(
        db, inputSourceId, key, [&](const bottleneck_engine_queries::MotorRoleRow& stored) {
            const auto other = firstCharacter(stored.otherChar);
            if (!other || !stored.pathologyClass) return;
            const auto pathology = pathologyClassFromRawValue(*stored.pathologyClass);
            if (!pathology) return;
            MotorRoleBigramRow row;
            row.otherChar = *other;
            row.fromChar = firstCharacter(stored.fromChar);
            row.toChar = firstCharacter(stored.toChar);
            if (!stored.fromChar) row.trigram = std::string(*stored.otherChar);
            row.pathologyClass = *pathology;
            row.errorRate = stored.errorRate.value_or(0.0);
            row.totalCount = stored.totalCount.value_or(0);
            rows.push_back(std::move(row));
        });
    return rows;
}

std::vector<PathologyImpact> rollUpPathologies(const std::map<std::string, ImpactResult>& ranking,
                                               const std::vector<PathologyTransitionRow>& transitions,
                                               const std::vector<PathologyKeyRow>& keys,
                                               const std::string& inputSourceId, double averageWPM) {
    struct Rollup {
        double classExcessMs = 0;
        double classWindowMs = 0;
        std::int64_t totalCount = 0;
        std::int64_t errorCount = 0;
    };
    std::int64_t errors = 0;
    std::int64_t total = 0;
    for (const auto& row : transitions) {
        errors += std::max<std::int64_t>(0, row.errorCount);
        total += std::max<std::int64_t>(0, row.totalCount);
    }
    for (const auto& row : keys) {
        errors += std::max<std::int64_t>(0, row.errorCount);
        total += std::max<std::int64_t>(0, row.totalCount);
    }
    const double errorPct =
        total >= 1 ? std::max(0.0, 100.0 - (1.0 - static_cast<double>(errors) / static_cast<double>(total)) * 100.0)
                   : 0.0;

    std::map<PathologyClass, Rollup> rollups;
    for (const auto& row : transitions) {
        const auto ranked = ranking.find(row.bigram);
        if (ranked == ranking.end() || row.totalCount <= 0) continue;
        const double mean = row.sumFlightMs / static_cast<double>(row.totalCount);
        if (!(mean > 0)) continue;
        Rollup& r = rollups[row.pathologyClass];
        r.classExcessMs += ranked->second.wpmCostMs * static_cast<double>(row.totalCount);
        r.classWindowMs += mean * static_cast<double>(row.totalCount);
        r.totalCount += row.totalCount;
        r.errorCount += row.errorCount;
    }
    for (const auto& row : keys) {
        if (row.totalCount < 1 || row.flightCount < 1) continue;
        const double mean = row.sumFlightMs / static_cast<double>(row.flightCount);
        if (!(mean > 0)) continue;
        const auto ranked = ranking.find(row.key);
        const double e = ranked == ranking.end() ? 0.0 : ranked->second.excessMs;
        double x = e;
        if (row.baselineFlightMs) {
            const double d = mean - *row.baselineFlightMs;
            x = e >= 0 ? std::max(e, d) : d;
        }
        if (!(x > 0)) continue;
        Rollup& r = rollups[row.pathologyClass];
        r.classExcessMs += x * static_cast<double>(row.totalCount);
        r.classWindowMs += mean * static_cast<double>(row.totalCount);
        r.totalCount += row.totalCount;
        r.errorCount += row.errorCount;
    }

    std::vector<PathologyImpact> impacts;
    for (const auto& [pathology, r] : rollups) {
        if (!(r.classWindowMs > 0) || r.totalCount < 50) continue;
        const double confidence = confidenceOf(r.totalCount);
        if (confidence < 0.3) continue;
        PathologyImpact impact;
        impact.pathologyClass = pathology;
        impact.severity = 0;
        impact.inputSourceId = inputSourceId;
        const double drag = r.classExcessMs / r.classWindowMs;
        impact.dragFraction = drag > 0 ? std::min(drag, 0.5) : 0.0;
        impact.wpmCost = impact.dragFraction * averageWPM;
        const double share = errors >= 1 ? static_cast<double>(r.errorCount) / static_cast<double>(errors) : 0.0;
        impact.accuracyDragPct = errorPct * share;
        impact.confidence = confidence;
        impact.tentative = confidence < 0.6;
        impacts.push_back(impact);
    }
    std::sort(impacts.begin(), impacts.end(), [](const PathologyImpact& a, const PathologyImpact& b) {
        if (a.wpmCost != b.wpmCost) return a.wpmCost > b.wpmCost;
        return rawValue(a.pathologyClass) < rawValue(b.pathologyClass);
    });
    for (std::size_t i = 0; i < impacts.size(); ++i) impacts[i].rank = static_cast<std::int64_t>(i + 1);
    return impacts;
}

std::vector<PathologyImpact> pathologyImpacts(const std::string& inputSourceId,
                                              std::optional<TrainingRegime> regime, DatabaseManager& database,
                                              double averageWPM) {
    if (!regime) return {};
    const auto ranking = rankBottlenecks(inputSourceId, regime, database);
    if (ranking.empty()) return {};
    std::vector<std::string> pairs;
    for (const auto& [target, result] : ranking) {
        if (text::characterCount(target) == 2) pairs.push_back(target);
    }
    std::sort(pairs.begin(), pairs.end());
    struct Rows {
        std::vector<PathologyTransitionRow> transitions;
        std::vector<PathologyKeyRow> keys;
    };
    Rows rows;
    try {
        rows = database.scheduledRead("bottleneck_engine.pathology_impacts", [&](Connection& db) {
            return Rows{bottleneck_engine_queries::pathologyTransitionRows(db, inputSourceId, pairs),
                        bottleneck_engine_queries::pathologyKeyRows(db, inputSourceId)};
        });
    } catch (const std::exception& error) {
        logCaughtError("bottleneck_engine.pathology_rows", error);
        return {};
    }
    if (rows.transitions.empty() && rows.keys.empty()) return {};
    for (auto& row : rows.keys) {
        if (auto key = normalizedKey(row.key); !key.empty()) row.key = std::move(key);
    }
    return rollUpPathologies(ranking, rows.transitions, rows.keys, inputSourceId, averageWPM);
}

}  // namespace tarnwick::BottleneckEngine
