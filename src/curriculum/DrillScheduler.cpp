#include "curriculum/DrillScheduler.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <set>

#include "shared/UnicodeText.hpp"

namespace tarnwick::drill_scheduler {

namespace {

using D = DrillType;

std::vector<D> drillKindsForRegime(TrainingRegime regime) {
    switch (regime) {
        case TrainingRegime::motorConsolidation:
            return {D::keyFocus, D::bigramFlow, D::trigramFlow, D::fingerDrill, D::fingerReach};
        case TrainingRegime::motorPolish:
            return {D::bigramFlow, D::trigramFlow, D::keyFocus, D::speedLadder, D::fingerReach};
        case TrainingRegime::outerLoopTraining: return {D::wordReplay, D::symbolDrill, D::contrast};
        case TrainingRegime::sportPolish: return {D::speedLadder, D::contrast, D::symbolDrill};
    }
    return {};
}

std::vector<D> plateauDrillKinds(TrainingRegime regime) {
    switch (regime) {
        case TrainingRegime::motorConsolidation: return {D::speedLadder};
        case TrainingRegime::motorPolish: return {D::wordReplay, D::contrast};
        case TrainingRegime::outerLoopTraining: return {D::speedLadder, D::bigramFlow, D::trigramFlow};
        case TrainingRegime::sportPolish: return {D::wordReplay};
    }
    return {};
}

std::vector<D> rotationKinds(D kind) {
    switch (kind) {
        case D::keyFocus: return {D::keyFocus, D::bigramFlow, D::trigramFlow, D::wordReplay};
        case D::bigramFlow: return {D::bigramFlow, D::keyFocus, D::wordReplay};
        case D::trigramFlow: return {D::trigramFlow, D::bigramFlow, D::keyFocus, D::wordReplay};
        default: return {kind};
    }
}

bool contains(const std::vector<D>& kinds, D kind) { return std::find(kinds.begin(), kinds.end(), kind) != kinds.end(); }

// The target a credit or a comparison uses: word replay's first item.
std::string creditTarget(const DrillDiagnosis& diagnosis) {
    if (diagnosis.drillType == D::wordReplay) {
        const auto items = diagnosis.targets();
        return items.empty() ? diagnosis.target : items.front();
    }
    return diagnosis.target;
}

std::string withoutArrows(std::string text) {
    for (auto at = text.find("→"); at != std::string::npos; at = text.find("→")) text.erase(at, std::string("→").size());
    return text;
}

std::optional<std::string> singleKey(const DrillDiagnosis& d) {
    if (d.drillType != D::keyFocus) return std::nullopt;
    const auto target = normalizedTarget(d.target);
    if (text::characterCount(target) != 1) return std::nullopt;
    return target;
}

bool targetsRelated(const DrillDiagnosis& a, const DrillDiagnosis& b) {
    if (const auto key = singleKey(a)) {
        const auto other = normalizedTarget(b.target);
        if (b.drillType == D::wordReplay || b.drillType == D::trigramFlow) return other.find(*key) != std::string::npos;
        if (b.drillType == D::bigramFlow) {
            const auto chars = text::characters(withoutArrows(other));
            if (chars.size() < 2) return false;
            return chars[0] == *key || chars[1] == *key;
        }
    }
    if ((a.drillType == D::bigramFlow || a.drillType == D::trigramFlow) && b.drillType == D::wordReplay) {
        std::vector<std::string> parts;
        if (a.drillType == D::bigramFlow) {
            const auto chars = text::characters(withoutArrows(normalizedTarget(a.target)));
            if (chars.size() >= 2) parts = {chars[0] + chars[1]};
        } else {
            parts = text::characters(normalizedTarget(a.target));
        }
        const auto word = normalizedTarget(b.target);
        return std::any_of(parts.begin(), parts.end(),
                           [&](const std::string& part) { return word.find(part) != std::string::npos; });
    }
    return false;
}

std::optional<DrillDiagnosis> relatedDiagnosis(D kind, const DrillDiagnosis& diagnosis,
                                               const std::vector<DrillDiagnosis>& candidates) {
    for (const auto& candidate : candidates) {
        if (candidate.drillType != kind) continue;
        const bool related = diagnosis.drillType == kind
                                 ? normalizedTarget(diagnosis.target) == normalizedTarget(candidate.target)
                                 : targetsRelated(diagnosis, candidate) || targetsRelated(candidate, diagnosis);
        if (related) return candidate;
    }
    return std::nullopt;
}

struct ScheduledDrill {
    DrillDiagnosis diagnosis;
    double adjustedSeverity = 0;
    double score = 0;
    std::size_t index = 0;
    std::optional<DrillCredit> credit;
};

}  // namespace

std::string normalizedTarget(std::string_view value) {
    return text::lowercased(text::foldDiacritics(text::trimmed(value)));
}

std::optional<DrillCredit> matchDrillCredit(const DrillDiagnosis& diagnosis, const std::vector<DrillCredit>& credits,
                                            const std::string& inputSourceId, std::int64_t passiveWordCount) {
    const std::string prefix = inputSourceId + ":";
    const std::string kind(rawValueOf(diagnosis.drillType));
    const std::string target = normalizedTarget(creditTarget(diagnosis));
    for (const auto& credit : credits) {
        // The input source id may hold ":" itself; kind and target follow it.
        if (credit.key.compare(0, prefix.size(), prefix) != 0) continue;
        const std::string rest = credit.key.substr(prefix.size());
        const auto colon = rest.find(':');
        if (colon == std::string::npos) continue;
        if (rest.substr(0, colon) != kind) continue;
        if (normalizedTarget(rest.substr(colon + 1)) != target) continue;
        if (credit.totalWordCountAtCredit == 0 || passiveWordCount - credit.totalWordCountAtCredit < 50) return credit;
    }
    return std::nullopt;
}

std::optional<TrainingRegime> inferRegime(const std::vector<DrillDiagnosis>& diagnoses) {
    if (diagnoses.empty()) return std::nullopt;
    std::optional<TrainingRegime> best;
    double bestSum = 0;
    for (const auto regime : {TrainingRegime::motorConsolidation, TrainingRegime::motorPolish,
                              TrainingRegime::outerLoopTraining, TrainingRegime::sportPolish}) {
        const auto kinds = drillKindsForRegime(regime);
        double sum = 0;
        for (const auto& d : diagnoses) {
            if (contains(kinds, d.drillType)) sum += d.severity;
        }
        if (!best || sum > bestSum) {
            best = regime;
            bestSum = sum;
        }
    }
    return best;
}

std::vector<DrillDiagnosis> filterForRegime(const std::vector<DrillDiagnosis>& diagnoses, const Inputs& inputs) {
    std::optional<TrainingRegime> regime;
    if (!inputs.stage) {
        std::set<D> kinds;
        for (const auto& d : diagnoses) kinds.insert(d.drillType);
        const std::array<D, 9> targeted{D::keyFocus,    D::bigramFlow,  D::trigramFlow, D::wordReplay, D::symbolDrill,
                                        D::fingerDrill, D::fingerReach, D::speedLadder, D::contrast};
        const bool all = std::all_of(targeted.begin(), targeted.end(), [&](D kind) { return kinds.contains(kind); });
        if (inputs.trajectoryCode == TrajectoryCode::notEnoughData || all) return diagnoses;
        regime = inferRegime(diagnoses);
    } else {
        regime = inputs.stageRegime ? inputs.stageRegime : inferRegime(diagnoses);
    }
    if (!regime) return diagnoses;
    auto allowed = drillKindsForRegime(*regime);
    if (inputs.trajectoryCode == TrajectoryCode::flat && inputs.trajectoryConfidence >= 0.7 &&
        inputs.trajectorySpanDays >= 21) {
        const auto extra = plateauDrillKinds(*regime);
        allowed.insert(allowed.end(), extra.begin(), extra.end());
    }
    std::vector<DrillDiagnosis> kept;
    for (const auto& d : diagnoses) {
        if (contains(allowed, d.drillType)) kept.push_back(d);
    }
    return kept.empty() ? diagnoses : kept;
}

double recentPracticePenalty(const DrillDiagnosis& diagnosis, const std::vector<DrillSession>& sessions,
                             std::int64_t nowMs) {
    if (sessions.empty()) return 0;
    const std::string kind(rawValueOf(diagnosis.drillType));
    const std::string key = kind + ":" + normalizedTarget(diagnosis.primaryTarget());
    const auto sessionKey = [](const DrillSession& s) { return s.drillType + ":" + normalizedTarget(s.targets); };
    int sameKind = 0;
    int sameTarget = 0;
    for (std::size_t i = 0; i < sessions.size(); ++i) {
        if (i < 8 && sessions[i].drillType == kind) ++sameKind;
        if (i < 10 && sessionKey(sessions[i]) == key) ++sameTarget;
    }
    double penalty = std::min(0.06 * sameKind, 0.18) + std::min(0.1 * sameTarget, 0.25);
    const auto newestKind = std::find_if(sessions.begin(), sessions.end(),
                                         [&](const DrillSession& s) { return s.drillType == kind; });
    if (newestKind != sessions.end() && nowMs - newestKind->timestamp < 1'800'000) penalty += 0.1;
    const auto newestKey = std::find_if(sessions.begin(), sessions.end(),
                                        [&](const DrillSession& s) { return sessionKey(s) == key; });
    if (newestKey != sessions.end() && nowMs - newestKey->timestamp < 14'400'000) penalty += 0.15;
    if (sameKind == 0) penalty -= 0.05;
    return std::max(penalty, 0.0);
}

DrillDiagnosis rotateTopDrill(const DrillDiagnosis& diagnosis, std::int64_t formatIndex,
                              const std::vector<DrillDiagnosis>& candidates) {
    const auto rotation = rotationKinds(diagnosis.drillType);
    if (rotation.size() < 2) return diagnosis;
    const auto n = static_cast<std::int64_t>(rotation.size());
    const D kind = rotation[static_cast<std::size_t>(((formatIndex % n) + n) % n)];
    if (kind == diagnosis.drillType) return diagnosis;
    auto related = relatedDiagnosis(kind, diagnosis, candidates);
    if (!related && (diagnosis.drillType == D::bigramFlow || diagnosis.drillType == D::trigramFlow) &&
        kind != D::wordReplay) {
        related = relatedDiagnosis(D::wordReplay, diagnosis, candidates);
    }
    return related ? *related : diagnosis;
}

std::vector<DrillDiagnosis> diversifyDrillKinds(std::vector<DrillDiagnosis> remaining, int limit) {
    if (limit < 1 || remaining.size() < 2) return remaining;
    std::vector<DrillDiagnosis> picks;
    std::map<D, int> picked;
    while (static_cast<int>(picks.size()) < limit && !remaining.empty()) {
        std::set<D> kinds;
        for (const auto& d : remaining) kinds.insert(d.drillType);
        const bool waive = picks.empty() || kinds.size() < 2;
        const auto differs = [&](const DrillDiagnosis& d) { return waive || d.drillType != picks.back().drillType; };
        auto choice = std::find_if(remaining.begin(), remaining.end(),
                                   [&](const DrillDiagnosis& d) { return picked[d.drillType] < 2 && differs(d); });
        if (choice == remaining.end()) choice = std::find_if(remaining.begin(), remaining.end(), differs);
        if (choice == remaining.end()) choice = remaining.begin();
        ++picked[choice->drillType];
        picks.push_back(std::move(*choice));
        remaining.erase(choice);
    }
    picks.insert(picks.end(), std::make_move_iterator(remaining.begin()), std::make_move_iterator(remaining.end()));
    return picks;
}

std::vector<DrillDiagnosis> scheduleDrills(const Inputs& inputs) {
    std::vector<DrillDiagnosis> targeted;
    for (const auto& d : inputs.diagnoses) {
        if (!isModeDrill(d.drillType)) targeted.push_back(d);
    }
    const auto filtered = filterForRegime(targeted, inputs);
    if (filtered.empty()) return {};
    if (inputs.credits.empty() && inputs.recentSessions.empty()) return filtered;

    std::vector<ScheduledDrill> records;
    for (std::size_t i = 0; i < filtered.size(); ++i) {
        ScheduledDrill record;
        record.diagnosis = filtered[i];
        record.credit = matchDrillCredit(filtered[i], inputs.credits, inputs.inputSourceId, inputs.passiveWordCount);
        record.adjustedSeverity = record.credit && record.credit->creditType == CreditType::escalated
                                      ? filtered[i].severity * 1.25
                                      : filtered[i].severity;
        record.score = std::max(
            record.adjustedSeverity - recentPracticePenalty(filtered[i], inputs.recentSessions, inputs.nowMs), 0.0);
        record.index = i;
        records.push_back(std::move(record));
    }
    std::stable_sort(records.begin(), records.end(), [](const ScheduledDrill& a, const ScheduledDrill& b) {
        if (std::abs(a.score - b.score) >= 0.0001) return a.score > b.score;
        if (std::abs(a.adjustedSeverity - b.adjustedSeverity) >= 0.0001) return a.adjustedSeverity > b.adjustedSeverity;
        return a.index < b.index;
    });
    std::stable_partition(records.begin(), records.end(), [](const ScheduledDrill& r) {
        return !(r.credit && r.credit->creditType == CreditType::earned);
    });
    const auto& top = records.front();
    std::vector<DrillDiagnosis> result{
        rotateTopDrill(top.diagnosis, top.credit ? top.credit->formatIndex : 0, filtered)};
    std::vector<DrillDiagnosis> rest;
    for (std::size_t i = 1; i < records.size(); ++i) rest.push_back(records[i].diagnosis);
    auto spread = diversifyDrillKinds(std::move(rest), 4);
    result.insert(result.end(), std::make_move_iterator(spread.begin()), std::make_move_iterator(spread.end()));
    return result;
}

}  // namespace tarnwick::drill_scheduler
