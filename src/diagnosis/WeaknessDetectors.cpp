#include "diagnosis/WeaknessDetectors.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <set>

#include "capture/LayoutResolver.hpp"
#include "diagnostics/CaughtError.hpp"
#include "models/DatabaseManager.hpp"
#include "models/queries/DiagnosisHistoryQueries.hpp"
#include "shared/Formatters.hpp"
#include "shared/UnicodeText.hpp"
#include "vocabulary/KeyboardGeometry.hpp"

namespace tarnwick::DiagnosisEngine {

namespace {

constexpr std::string_view kDrillBundleId = "com.tarnwick.drill";
const std::string kArrow = "→";

std::string percent(double value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.0f", value);
    return buffer;
}

bool isDrillEvent(const ParsedDiagnosisEvent& event) {
    return event.appBundleId && *event.appBundleId == kDrillBundleId;
}

bool isPrintableAscii(char c) { return c >= 0x20 && c < 0x7f; }
bool isPrintableAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return isPrintableAscii(c); });
}
char asciiLowercased(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
bool isAsciiLowercaseLetter(char c) { return c >= 'a' && c <= 'z'; }

// The lower-case letter of one character; none for anything else. A month's
// tally asks for some two million: a printable ASCII byte, as nearly all are,
// is answered without the Unicode path's copies.
std::optional<std::string> letterOf(std::string_view character) {
    if (character.size() == 1 && isPrintableAscii(character[0])) {
        const char lower = asciiLowercased(character[0]);
        return isAsciiLowercaseLetter(lower) ? std::optional(std::string(1, lower)) : std::nullopt;
    }
    if (text::characterCount(character) != 1) return std::nullopt;
    return normalizeLetter(character);
}

std::string trimmedKey(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

DrillDiagnosis makeDiagnosis(DrillType type, std::string target, std::string explanation, double severity,
                             double baselineAccuracy, DrillFormat format) {
    DrillDiagnosis diagnosis;
    diagnosis.drillType = type;
    diagnosis.target = std::move(target);
    diagnosis.explanation = std::move(explanation);
    diagnosis.severity = std::clamp(severity, 0.0, 1.0);
    diagnosis.baselineAccuracy = baselineAccuracy;
    diagnosis.exerciseFormat = format;
    return diagnosis;
}

double accuracyOf(int occurrences, int errors) {
    if (occurrences <= 0) return 1.0;
    return static_cast<double>(std::max(occurrences - errors, 0)) / static_cast<double>(occurrences);
}

bool isAsciiLetter(const std::string& character) {
    return character.size() == 1 && character[0] >= 'a' && character[0] <= 'z';
}

// Words per minute of a word outside drills with a duration; none for an
// unusable word (empty, under a millisecond, or outside (0, 250]).
std::optional<double> wordWpm(const ParsedDiagnosisEvent& event) {
    if (isDrillEvent(event) || !event.durationMs || *event.durationMs < 1) return std::nullopt;
    const auto length = text::characterCount(event.finalWord);
    if (length == 0) return std::nullopt;
    const double minutes = static_cast<double>(*event.durationMs) / 60'000.0;
    const double wpm = (static_cast<double>(length) / 5.0) / minutes;
    if (wpm > 0 && wpm <= 250) return wpm;
    return std::nullopt;
}

// An error key is charged to the earliest pair that leads into it.
void countTransitions(const ParsedDiagnosisEvent& event,
                      std::map<std::pair<std::string, std::string>, BigramStat>& transitions) {
    if (!event.intendedKeys || event.intendedKeys->size() < 2 || !event.errorKeys) return;
    std::multiset<std::string> remaining(event.errorKeys->begin(), event.errorKeys->end());
    const auto& keys = *event.intendedKeys;
    for (std::size_t i = 1; i < keys.size(); ++i) {
        const auto a = letterOf(keys[i - 1]), b = letterOf(keys[i]);
        if (!a || !b) continue;
        auto& stat = transitions[{*a, *b}];
        ++stat.total;
        if (auto found = remaining.find(*b); found != remaining.end()) {
            ++stat.errors;
            remaining.erase(found);
        }
    }
}

// Each letter pair of the final word, and whether the first attempt had
// another character at the pair's second letter.
void countReaches(const ParsedDiagnosisEvent& event, std::map<ReachPair, BigramStat>& reaches) {
    if (isPrintableAscii(event.firstAttempt) && isPrintableAscii(event.finalWord)) {
        // Each byte is one character.
        const auto& attempt = event.firstAttempt;
        const auto& final = event.finalWord;
        const auto n = std::min(attempt.size(), final.size());
        for (std::size_t i = 1; i < n; ++i) {
            const char from = asciiLowercased(final[i - 1]), to = asciiLowercased(final[i]);
            if (!isAsciiLowercaseLetter(from) || !isAsciiLowercaseLetter(to)) continue;
            auto& stat = reaches[{std::string(1, from), std::string(1, to)}];
            ++stat.total;
            if (asciiLowercased(attempt[i]) != to) ++stat.errors;
        }
        return;
    }
    const auto attempt = text::characters(text::lowercased(event.firstAttempt));
    const auto final = text::characters(text::lowercased(event.finalWord));
    const auto n = std::min(attempt.size(), final.size());
    for (std::size_t i = 1; i < n; ++i) {
        const auto from = letterOf(final[i - 1]), to = letterOf(final[i]);
        if (!from || !to) continue;
        auto& stat = reaches[{*from, *to}];
        ++stat.total;
        if (attempt[i] != final[i]) ++stat.errors;
    }
}

// Whether `laterMs` lies more than the session gap after `earlierMs`.
bool apart(std::int64_t earlierMs, std::int64_t laterMs) {
    return laterMs > earlierMs && static_cast<std::uint64_t>(laterMs) - static_cast<std::uint64_t>(earlierMs) >
                                      static_cast<std::uint64_t>(kSessionGapMs);
}

}  // namespace

std::vector<double> wordWpmSamples(const std::vector<ParsedDiagnosisEvent>& events) {
    std::vector<double> samples;
    for (const auto& event : events)
        if (const auto wpm = wordWpm(event)) samples.push_back(*wpm);
    return samples;
}

void WeaknessTally::add(const ParsedDiagnosisEvent& event) {
    if (event.wasCorrected || event.wasMisspelled) ++errors;
    sessions.add(event.timestamp);
    if (event.appBundleId && !event.appBundleId->empty()) apps.insert(*event.appBundleId);
    if (const auto wpm = wordWpm(event)) speeds.add(*wpm);
    if (event.intendedKeys && event.errorKeys) {
        for (const auto& key : *event.intendedKeys) ++keys.occurrences[key];
        for (const auto& key : *event.errorKeys) ++keys.errors[key];
    }
    countTransitions(event, transitions);
    if (isDrillEvent(event)) return;
    if (event.wasCorrected) {
        if (auto pair = transpositionPair(event.firstAttempt, event.finalWord)) ++transpositions[*pair];
    }
    countReaches(event, reaches);
    auto& day = days[localDayOf(event.timestamp)];
    ++day.totalWords;
    if (event.wasCorrected) ++day.correctedWords;
}

void WeaknessTally::merge(const WeaknessTally& later) {
    errors += later.errors;
    sessions.merge(later.sessions);
    apps.insert(later.apps.begin(), later.apps.end());
    speeds.merge(later.speeds);
    for (const auto& [key, count] : later.keys.occurrences) keys.occurrences[key] += count;
    for (const auto& [key, count] : later.keys.errors) keys.errors[key] += count;
    for (const auto& [pair, count] : later.transpositions) transpositions[pair] += count;
    const auto addStats = [](auto& into, const auto& from) {
        for (const auto& [key, stat] : from) {
            auto& sum = into[key];
            sum.total += stat.total;
            sum.errors += stat.errors;
        }
    };
    addStats(transitions, later.transitions);
    addStats(reaches, later.reaches);
    for (const auto& [key, day] : later.days) {
        auto& sum = days[key];
        sum.totalWords += day.totalWords;
        sum.correctedWords += day.correctedWords;
    }
}

void SessionSpans::add(Span span) {
    // Times mostly come in order: they extend the last run or start one.
    if (spans_.empty() || span.firstMs > spans_.back().lastMs) {
        if (!spans_.empty() && !apart(spans_.back().lastMs, span.firstMs)) {
            spans_.back().lastMs = span.lastMs;
        } else {
            spans_.push_back(span);
        }
        return;
    }
    // The first run that does not end more than the gap before the span.
    auto at = std::lower_bound(spans_.begin(), spans_.end(), span.firstMs,
                               [](const Span& run, std::int64_t firstMs) { return apart(run.lastMs, firstMs); });
    if (at == spans_.end() || apart(span.lastMs, at->firstMs)) {
        spans_.insert(at, span);
        return;
    }
    at->firstMs = std::min(at->firstMs, span.firstMs);
    at->lastMs = std::max(at->lastMs, span.lastMs);
    // The span may close the gaps to the runs after it.
    auto next = at + 1;
    while (next != spans_.end() && !apart(at->lastMs, next->firstMs)) {
        at->lastMs = std::max(at->lastMs, next->lastMs);
        ++next;
    }
    spans_.erase(at + 1, next);
}

void SessionSpans::merge(const SessionSpans& other) {
    for (const auto& span : other.spans_) add(span);
}

std::optional<SessionSpans> SessionSpans::of(std::vector<Span> spans) {
    for (std::size_t i = 0; i < spans.size(); ++i) {
        if (spans[i].firstMs > spans[i].lastMs) return std::nullopt;
        if (i > 0 && !apart(spans[i - 1].lastMs, spans[i].firstMs)) return std::nullopt;
    }
    SessionSpans sessions;
    sessions.spans_ = std::move(spans);
    return sessions;
}

std::string WeaknessTally::localDayOf(std::int64_t timestampMs) {
    constexpr std::int64_t kQuarterMs = 15 * 60'000;
    const auto dayAt = [](std::int64_t ms) {
        return formatDayKey(std::chrono::system_clock::time_point(std::chrono::milliseconds(ms)));
    };
    const std::int64_t quarter = timestampMs / kQuarterMs - (timestampMs % kQuarterMs < 0 ? 1 : 0);
    if (dayQuarter_ != quarter) {
        dayQuarter_ = quarter;
        auto first = dayAt(quarter * kQuarterMs);
        dayOfQuarter_.reset();
        if (first == dayAt(quarter * kQuarterMs + kQuarterMs - 1)) dayOfQuarter_ = std::move(first);
    }
    return dayOfQuarter_ ? *dayOfQuarter_ : dayAt(timestampMs);  // a quarter may hold a change of day
}

WeaknessTally tallyOf(const std::vector<ParsedDiagnosisEvent>& events) {
    WeaknessTally tally;
    for (const auto& event : events) tally.add(event);
    return tally;
}

FingerMap qwertyFingerMap() { return KeyboardGeometry::qwerty().fingerForKey; }

FingerMap fingerMapFor(const std::string& inputSourceId) {
    const auto resolution = LayoutResolver::resolve(inputSourceId);
    if (!resolution) return qwertyFingerMap();
    FingerMap map;
    for (const auto& [character, position] : resolution->positionMap) {
        // Only the lower-case letters, as in the built-in model.
        if (const auto letter = letterOf(character); letter && *letter == character) map[character] = position.finger;
    }
    return map.empty() ? qwertyFingerMap() : map;
}

KeyCounts countKeys(const std::vector<ParsedDiagnosisEvent>& events, const KeyPredicate& predicate) {
    KeyCounts counts;
    for (const auto& event : events) {
        if (!event.intendedKeys || !event.errorKeys) continue;
        for (const auto& key : *event.intendedKeys)
            if (!predicate || predicate(key)) ++counts.occurrences[key];
        for (const auto& key : *event.errorKeys)
            if (!predicate || predicate(key)) ++counts.errors[key];
    }
    return counts;
}

double masteryPriority(std::optional<double> mastery, std::optional<double> recentMastery) {
    const double m = mastery.value_or(0), r = recentMastery.value_or(0);
    return 1.0 - m / 100.0 + 0.5 * std::max((m - r) / 100.0, 0.0);
}

std::optional<std::string> transpositionPair(const std::string& firstAttempt, const std::string& finalWord) {
    const auto attempt = text::characters(text::lowercased(firstAttempt));
    const auto final = text::characters(text::lowercased(finalWord));
    if (attempt.size() != final.size() || final.size() < 2) return std::nullopt;
    std::vector<std::size_t> differing;
    for (std::size_t i = 0; i < final.size(); ++i) {
        if (!isAsciiLetter(attempt[i]) || !isAsciiLetter(final[i])) return std::nullopt;
        if (attempt[i] != final[i]) differing.push_back(i);
    }
    if (differing.size() != 2 || differing[1] != differing[0] + 1) return std::nullopt;
    const auto i = differing[0];
    if (attempt[i] != final[i + 1] || attempt[i + 1] != final[i]) return std::nullopt;
    return final[i] + final[i + 1] + "/" + final[i + 1] + final[i];
}

std::optional<std::string> mostFrequentTranspositionPair(const std::vector<ParsedDiagnosisEvent>& events) {
    return mostFrequentTranspositionPair(tallyOf(events));
}

std::optional<std::string> mostFrequentTranspositionPair(const WeaknessTally& tally) {
    std::optional<std::string> best;
    int bestCount = 0;
    for (const auto& [pair, count] : tally.transpositions) {  // ascending text settles equal counts
        if (count > bestCount) {
            best = pair;
            bestCount = count;
        }
    }
    return bestCount >= 2 ? best : std::nullopt;
}

std::optional<DrillDiagnosis> detectTransposition(const std::vector<DailyStat>& dailyStats,
                                                  const std::vector<ParsedDiagnosisEvent>& events) {
    return detectTransposition(dailyStats, tallyOf(events));
}

std::optional<DrillDiagnosis> detectTransposition(const std::vector<DailyStat>& dailyStats,
                                                  const WeaknessTally& tally) {
    auto positive = [](const std::optional<std::int64_t>& count) { return count && *count > 0 ? *count : 0; };
    std::int64_t total = 0, transpositions = 0;
    for (const auto& day : dailyStats) {
        transpositions += positive(day.transpositionCount);
        total += positive(day.substitutionCount) + positive(day.transpositionCount) + positive(day.omissionCount) +
                 positive(day.insertionCount) + positive(day.anticipationCount) + positive(day.doubledKeyCount);
    }
    if (total < 11) return std::nullopt;
    const double share = static_cast<double>(transpositions) / static_cast<double>(total);
    if (!(share > 0.1)) return std::nullopt;
    const auto pair = mostFrequentTranspositionPair(tally);
    if (!pair) return std::nullopt;
    return makeDiagnosis(DrillType::contrast, *pair,
                         percent(share * 100) + "% of your errors are transpositions around " + *pair,
                         std::min(share * 2.5, 1.0), (1 - share) * 100, DrillFormat::flashCards);
}

std::optional<DrillDiagnosis> keyMasteryDiagnosis(const std::vector<KeyStat>& stats) {
    const KeyStat* best = nullptr;
    std::string bestLetter;
    double bestPriority = 0;
    for (const auto& stat : stats) {
        if (stat.totalPresses < 20 || !stat.lastMasteryCompute) continue;
        const auto letter = letterOf(trimmedKey(stat.keyChar));
        if (!letter) continue;
        const double priority = masteryPriority(stat.masteryScore, stat.recentMastery);
        if (!best || priority > bestPriority) {
            best = &stat;
            bestLetter = *letter;
            bestPriority = priority;
        }
    }
    if (!best) return std::nullopt;
    const double mastery = best->masteryScore.value_or(0);
    const auto upper = text::uppercased(bestLetter);
    return makeDiagnosis(DrillType::keyFocus, upper,
                         "Your " + upper + " key mastery is " + percent(mastery) + "% — needs the most practice",
                         std::min(bestPriority, 1.0), mastery, DrillFormat::classic);
}

std::optional<DrillDiagnosis> detectKeyAccuracy(const std::vector<ParsedDiagnosisEvent>& events) {
    return detectKeyAccuracy(tallyOf(events));
}

std::optional<DrillDiagnosis> detectKeyAccuracy(const WeaknessTally& tally) {
    const auto& counts = tally.keys;
    std::optional<std::string> best;
    double bestAccuracy = 0;
    for (const auto& [key, occurrences] : counts.occurrences) {
        if (occurrences < 50 || !letterOf(key)) continue;
        const auto errors = counts.errors.find(key);
        const double accuracy = accuracyOf(occurrences, errors == counts.errors.end() ? 0 : errors->second);
        if (!(accuracy < 0.95)) continue;
        if (!best || accuracy < bestAccuracy) {
            best = key;
            bestAccuracy = accuracy;
        }
    }
    if (!best) return std::nullopt;
    const auto upper = text::uppercased(*best);
    return makeDiagnosis(DrillType::keyFocus, upper,
                         "Your " + upper + " key accuracy is " + percent(bestAccuracy * 100) +
                             "% — below 95% in the last 30 days",
                         std::min((0.95 - bestAccuracy) / 0.95, 1.0), bestAccuracy * 100, DrillFormat::classic);
}

std::optional<DrillDiagnosis> transitionMasteryDiagnosis(const std::vector<LetterTransition>& transitions) {
    const LetterTransition* best = nullptr;
    std::string a, b;
    double bestPriority = 0;
    for (const auto& transition : transitions) {
        if (transition.totalCount < 20 || !transition.lastMasteryCompute) continue;
        const auto from = letterOf(trimmedKey(transition.fromChar));
        const auto to = letterOf(trimmedKey(transition.toChar));
        if (!from || !to) continue;
        const double priority = masteryPriority(transition.masteryScore, transition.recentMastery);
        if (!best || priority > bestPriority) {
            best = &transition;
            a = *from;
            b = *to;
            bestPriority = priority;
        }
    }
    if (!best) return std::nullopt;
    const double mastery = best->masteryScore.value_or(0);
    const auto target = a + kArrow + b;
    return makeDiagnosis(DrillType::bigramFlow, target,
                         "Your " + target + " transition mastery is " + percent(mastery) + "% -- needs practice",
                         std::min(bestPriority, 1.0), mastery, DrillFormat::classic);
}

std::optional<DrillDiagnosis> detectTransitionErrors(const std::vector<ParsedDiagnosisEvent>& events) {
    return detectTransitionErrors(tallyOf(events));
}

std::optional<DrillDiagnosis> detectTransitionErrors(const WeaknessTally& tally) {
    const auto& bigrams = tally.transitions;
    std::optional<std::pair<std::string, std::string>> best;
    double bestRate = 0;
    for (const auto& [pair, stat] : bigrams) {
        if (stat.total < 20) continue;
        const double rate = static_cast<double>(stat.errors) / static_cast<double>(stat.total);
        if (!(rate > 0.05)) continue;
        if (!best || rate > bestRate) {
            best = pair;
            bestRate = rate;
        }
    }
    if (!best) return std::nullopt;
    const auto target = best->first + kArrow + best->second;
    return makeDiagnosis(DrillType::bigramFlow, target,
                         "You mistype the " + target + " transition " + percent(bestRate * 100) + "% of the time",
                         std::min(bestRate * 2, 1.0), (1 - bestRate) * 100, DrillFormat::classic);
}

bool isSameFingerPair(const std::string& a, const std::string& b, const FingerMap& fingers) {
    if (a == b) return false;
    const auto first = fingers.find(a), second = fingers.find(b);
    return first != fingers.end() && second != fingers.end() && first->second == second->second;
}

std::optional<DrillDiagnosis> detectFingerReach(const std::vector<ParsedDiagnosisEvent>& events,
                                                const FingerMap& fingers) {
    return detectFingerReach(tallyOf(events), fingers);
}

std::optional<DrillDiagnosis> detectFingerReach(const WeaknessTally& tally, const FingerMap& fingers) {
    // Only pairs into a letter typed often enough count.
    std::set<std::string> eligible;
    for (const auto& [key, occurrences] : tally.keys.occurrences)
        if (occurrences >= 30 && letterOf(key)) eligible.insert(*letterOf(key));
    if (eligible.empty()) return std::nullopt;
    struct Candidate {
        ReachPair pair;
        BigramStat stat;
        double rate;
    };
    std::vector<Candidate> kept;
    for (const auto& [pair, stat] : tally.reaches) {
        if (!eligible.contains(pair.to)) continue;
        const double rate = stat.total < 1 ? 0 : static_cast<double>(stat.errors) / static_cast<double>(stat.total);
        if (stat.total >= 15 && rate > 0.06 && isSameFingerPair(pair.from, pair.to, fingers))
            kept.push_back({pair, stat, rate});
    }
    if (kept.empty()) return std::nullopt;
    std::sort(kept.begin(), kept.end(), [](const Candidate& x, const Candidate& y) {
        if (x.rate != y.rate) return x.rate > y.rate;
        if (x.stat.errors != y.stat.errors) return x.stat.errors > y.stat.errors;
        if (x.stat.total != y.stat.total) return x.stat.total > y.stat.total;
        return x.pair.from + x.pair.to < y.pair.from + y.pair.to;
    });
    const auto& winner = kept.front();
    const auto target = text::uppercased(winner.pair.from) + kArrow + text::uppercased(winner.pair.to);
    return makeDiagnosis(DrillType::fingerReach, target,
                         "Your " + target + " reach has " + percent(winner.rate * 100) +
                             "% error rate on incoming transitions",
                         std::min(winner.rate * 5, 1.0), (1 - winner.rate) * 100, DrillFormat::flashCards);
}

std::vector<DailySpeedAggregate> dailySpeedAggregates(const std::vector<ParsedDiagnosisEvent>& events,
                                                      const std::map<std::string, double>& wpmByDay) {
    return dailySpeedAggregates(tallyOf(events), wpmByDay);
}

std::vector<DailySpeedAggregate> dailySpeedAggregates(const WeaknessTally& tally,
                                                      const std::map<std::string, double>& wpmByDay) {
    std::vector<DailySpeedAggregate> aggregates;
    for (const auto& [key, day] : tally.days) {
        const auto wpm = wpmByDay.find(key);
        if (day.totalWords < 10 || wpm == wpmByDay.end() || !(wpm->second > 0)) continue;
        aggregates.push_back({key,
                              static_cast<double>(std::max(day.totalWords - day.correctedWords, 0)) /
                                  static_cast<double>(day.totalWords) * 100,
                              wpm->second});
    }
    return aggregates;
}

std::optional<DrillDiagnosis> speedSensitivityDiagnosis(const std::vector<DailySpeedAggregate>& days) {
    if (days.size() < 5) return std::nullopt;
    double wpmSum = 0, accuracySum = 0;
    for (const auto& day : days) {
        wpmSum += day.avgWpm;
        accuracySum += day.accuracyPct;
    }
    const double mean = wpmSum / static_cast<double>(days.size());
    if (!(mean > 0)) return std::nullopt;
    double fastSum = 0, slowSum = 0;
    int fast = 0, slow = 0;
    for (const auto& day : days) {
        if (day.avgWpm > mean) {
            fastSum += day.accuracyPct;
            ++fast;
        } else if (day.avgWpm > 0) {
            slowSum += day.accuracyPct;
            ++slow;
        }
    }
    if (fast == 0 || slow == 0) return std::nullopt;
    const double fastAccuracy = fastSum / fast;
    const double drop = slowSum / slow - fastAccuracy;
    if (!(drop > 3.0)) return std::nullopt;
    const double overall = accuracySum / static_cast<double>(days.size());
    const bool ladder = overall >= 93.0;
    return makeDiagnosis(ladder ? DrillType::speedLadder : DrillType::keyFocus, "e",
                         "Your accuracy drops " + percent(drop) + "% at speeds above " + percent(mean) + " WPM",
                         std::min(drop / 10, 1.0), fastAccuracy,
                         ladder ? DrillFormat::speedLadder : DrillFormat::classic);
}

std::optional<DrillDiagnosis> detectSpeedSensitivity(const std::vector<ParsedDiagnosisEvent>& events,
                                                     const std::map<std::string, double>& wpmByDay,
                                                     const SlowestLetter& slowestLetter) {
    return detectSpeedSensitivity(tallyOf(events), wpmByDay, slowestLetter);
}

std::optional<DrillDiagnosis> detectSpeedSensitivity(const WeaknessTally& tally,
                                                     const std::map<std::string, double>& wpmByDay,
                                                     const SlowestLetter& slowestLetter) {
    auto diagnosis = speedSensitivityDiagnosis(dailySpeedAggregates(tally, wpmByDay));
    if (!diagnosis) return std::nullopt;
    auto lookup = [&](std::int64_t minimum) -> std::optional<std::string> {
        try {
            return slowestLetter ? slowestLetter(minimum) : std::nullopt;
        } catch (const std::exception& error) {
            logCaughtError("weakness_detectors.slowest_letter", error);
            return std::nullopt;  // falls through to the next source
        }
    };
    auto slowest = lookup(50);
    if (!slowest) slowest = lookup(20);
    if (slowest) {
        diagnosis->target = *slowest;
        diagnosis->explanation += " -- targeting your slowest key: " + *slowest;
    } else if (auto mistyped = mostMistypedLetter(tally)) {
        diagnosis->target = *mistyped;
    }
    return diagnosis;
}

std::optional<DrillDiagnosis> detectWeakFinger(const std::vector<ParsedDiagnosisEvent>& events,
                                               const FingerMap& fingers) {
    return detectWeakFinger(tallyOf(events), fingers);
}

std::optional<DrillDiagnosis> detectWeakFinger(const WeaknessTally& tally, const FingerMap& fingers) {
    const auto& counts = tally.keys;
    std::map<FingerID, std::pair<int, int>> perFinger;  // occurrences, errors
    for (const auto& [key, occurrences] : counts.occurrences) {
        if (auto finger = fingers.find(key); finger != fingers.end()) perFinger[finger->second].first += occurrences;
    }
    for (const auto& [key, errors] : counts.errors) {
        if (auto finger = fingers.find(key); finger != fingers.end()) perFinger[finger->second].second += errors;
    }
    std::optional<FingerID> best;
    double bestAccuracy = 0;
    for (const auto& [finger, tally] : perFinger) {
        if (tally.first < 40) continue;
        const double accuracy = accuracyOf(tally.first, tally.second) * 100;
        if (!(accuracy < 95.0)) continue;
        if (!best || accuracy < bestAccuracy) {
            best = finger;
            bestAccuracy = accuracy;
        }
    }
    if (!best) return std::nullopt;
    std::vector<std::string> keys;
    for (const auto& [key, finger] : fingers)
        if (finger == *best) keys.push_back(key);
    if (keys.empty()) return std::nullopt;
    std::sort(keys.begin(), keys.end());
    std::string target, listed;
    for (const auto& key : keys) {
        target += (target.empty() ? "" : ",") + key;
        listed += (listed.empty() ? "" : ", ") + key;
    }
    return makeDiagnosis(DrillType::fingerDrill, target,
                         "Your " + std::string(displayName(*best)) + " keys (" + listed + ") are at " +
                             std::to_string(static_cast<int>(bestAccuracy)) + "% accuracy",
                         std::min(std::max((95 - bestAccuracy) / 20, 0.05), 1.0), bestAccuracy,
                         DrillFormat::gauntlet);
}

std::vector<DrillDiagnosis> dropImprovedPatterns(std::vector<DrillDiagnosis> diagnoses,
                                                 const std::vector<DrillAttribution>& attributions) {
    std::set<std::string> improved;
    for (const auto& attribution : attributions)
        if (attribution.status == AttributionStatus::improved) improved.insert(attribution.pattern);
    if (improved.empty()) return diagnoses;
    std::erase_if(diagnoses, [&](const DrillDiagnosis& diagnosis) {
        const auto targets = diagnosis.targets();
        return !targets.empty() &&
               std::all_of(targets.begin(), targets.end(), [&](const std::string& t) { return improved.contains(t); });
    });
    return diagnoses;
}

std::optional<DrillDiagnosis> detectKeyMastery(const std::string& inputSourceId, DatabaseManager& db) {
    try {
        return keyMasteryDiagnosis(db.scheduledRead("weakness_detectors.detect_key_mastery", [&](Connection& reader) {
            return diagnosis_history_queries::fetchKeyStats(reader, inputSourceId);
        }));
    } catch (const std::exception& error) {
        logCaughtError("weakness_detectors.key_mastery", error);
        return std::nullopt;
    }
}

std::optional<DrillDiagnosis> detectTransitionMastery(const std::string& inputSourceId, DatabaseManager& db) {
    try {
        return transitionMasteryDiagnosis(
            db.scheduledRead("weakness_detectors.detect_transition_mastery", [&](Connection& reader) {
                return diagnosis_history_queries::fetchWeakestTransitionsByMastery(reader, inputSourceId, 6);
            }));
    } catch (const std::exception& error) {
        logCaughtError("weakness_detectors.transition_mastery", error);
        return std::nullopt;
    }
}

SlowestLetter slowestLetterReader(const std::string& inputSourceId, DatabaseManager& db) {
    return [inputSourceId, &db](std::int64_t minimumFlightCount) -> std::optional<std::string> {
        const auto keys = db.scheduledRead("weakness_detectors.slowest_letter_reader", [&](Connection& reader) {
            return diagnosis_history_queries::fetchKeyFlightAverages(reader, inputSourceId, minimumFlightCount, 1);
        });
        if (keys.empty()) return std::nullopt;
        return keys.front().key;
    };
}

}  // namespace tarnwick::DiagnosisEngine
