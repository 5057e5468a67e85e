#include "diagnosis/KeyDiagnosisEngine.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <deque>
#include <future>
#include <limits>
#include <set>
#include <stdexcept>
#include <stop_token>
#include <unordered_map>
#include <utility>

#include <nlohmann/json.hpp>

#include "capture/LayoutResolver.hpp"
#include "diagnostics/AppLog.hpp"
#include "diagnostics/CaughtError.hpp"
#include "models/DatabaseManager.hpp"
#include "models/DatabaseQueryIntent.hpp"
#include "models/KeyErrorTypePages.hpp"
#include "models/queries/AnalysisQueries.hpp"
#include "models/queries/DiagnosisHistoryQueries.hpp"
#include "models/queries/KeptDailyWeightedWpm.hpp"
#include "models/queries/KeyDiagnosisEngineQueries.hpp"
#include "models/records/SettingsRecords.hpp"
#include "shared/UnicodeText.hpp"
#include "vocabulary/KeyboardGeometry.hpp"

namespace tarnwick::KeyDiagnosisEngine {

namespace {

constexpr std::int64_t kSessionGapMs = 1'800'000;
constexpr std::int64_t kWindowMs = 600'000;

std::string wholePercent(double value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.0f", value);
    return buffer;
}
std::string truncated(double value) { return std::to_string(static_cast<long long>(std::trunc(value))); }

void append(KeyReasons& result, const std::string& key, KeyReason reason) { result[key].push_back(std::move(reason)); }

std::optional<std::vector<std::string>> stringArray(const std::optional<std::string>& json) {
    if (!json) return std::nullopt;
    auto parsed = nlohmann::json::parse(*json, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_array()) return std::nullopt;
    std::vector<std::string> texts;
    for (const auto& element : parsed) {
        if (!element.is_string()) return std::nullopt;
        texts.push_back(element.get<std::string>());
    }
    return texts;
}

std::optional<std::string> keyCharacter(std::string_view keyText) {
    auto characters = text::characters(text::lowercased(keyText));
    if (characters.empty()) return std::nullopt;
    return characters.front();
}

std::vector<std::string> intendedCharacters(const std::vector<std::string>& intended) {
    std::vector<std::string> characters;
    for (const auto& key : intended)
        if (auto c = keyCharacter(key)) characters.push_back(*c);
    return characters;
}

std::set<std::string> errorCharacters(const KeyedWord& event) {
    std::set<std::string> characters;
    if (auto keys = event.decodeErrorKeys())
        for (const auto& key : *keys)
            if (auto c = keyCharacter(key)) characters.insert(*c);
    return characters;
}

std::string pairKey(std::string a, std::string b) {
    if (b < a) std::swap(a, b);  // byte order of UTF-8 is scalar order
    return a + b;
}

}  // namespace

KeyedWord KeyedWord::of(WordEvent event) {
    return {event.timestamp,          std::move(event.appBundleId), std::move(event.errorPositions),
            std::move(event.errorKeys), std::move(event.intendedKeys), std::move(event.errorTypes)};
}

std::optional<std::vector<std::int64_t>> KeyedWord::decodeErrorPositions() const {
    return WordEvent::decodeIntegerArray(errorPositions);
}

std::optional<std::vector<std::string>> KeyedWord::decodeErrorKeys() const { return WordEvent::decodeTextArray(errorKeys); }

std::optional<std::string> resultKey(std::string_view keyText) {
    auto first = keyCharacter(keyText);
    if (!first || !text::isLetter(*first)) return std::nullopt;
    auto lowered = text::lowercased(*first);
    if (text::characterCount(lowered) != 1 || !text::isLetter(lowered)) return std::nullopt;
    return lowered;
}

void addLowAccuracyReasons(const std::vector<KeyStat>& stats, KeyReasons& result) {
    for (const auto& stat : stats) {
        if (stat.totalPresses < 50) continue;
        auto key = resultKey(stat.keyChar);
        if (!key) continue;
        const double accuracy = static_cast<double>(stat.correctPresses) / static_cast<double>(stat.totalPresses);
        if (!(accuracy < 0.95)) continue;
        append(result, *key,
               {KeyReasonType::lowAccuracy, std::min((0.95 - accuracy) / 0.95, 1.0), wholePercent(accuracy * 100) + "%",
                true});
    }
}

void addBadTransitionReasons(const std::vector<LetterTransition>& transitions, KeyReasons& result) {
    for (const auto& transition : transitions) {
        if (transition.totalCount < 20 || !(transition.errorRate > 0.05)) continue;
        auto from = resultKey(transition.fromChar);
        auto to = resultKey(transition.toChar);
        if (!from || !to) continue;
        append(result, *to,
               {KeyReasonType::badTransition, std::min(2 * transition.errorRate, 1.0),
                *from + "\u2192" + *to + " " + wholePercent(transition.errorRate * 100) + "% err", true});
    }
}

void addHesitationReasons(const std::vector<KeyStat>& stats, KeyReasons& result) {
    double sum = 0;
    std::int64_t count = 0;
    for (const auto& stat : stats) {
        if (!stat.sumFlightMs || !stat.flightCount || *stat.flightCount <= 0) continue;
        sum += *stat.sumFlightMs;
        count += *stat.flightCount;
    }
    if (count == 0) return;
    const double mean = sum / static_cast<double>(count);
    if (!(mean > 0)) return;
    for (const auto& stat : stats) {
        if (!stat.sumFlightMs || !stat.flightCount || *stat.flightCount < 20) continue;
        auto key = resultKey(stat.keyChar);
        if (!key) continue;
        const double keyMean = *stat.sumFlightMs / static_cast<double>(*stat.flightCount);
        if (!(keyMean > 1.5 * mean)) continue;
        append(result, *key,
               {KeyReasonType::hesitation, std::min((keyMean - mean) / mean, 1.0),
                truncated(keyMean) + "ms vs " + truncated(mean) + "ms avg", true});
    }
}

void addSpeedPair(const KeyStatDaily& daily, const std::map<std::string, double>& wpmByDate, SpeedPairs& pairs) {
    if (!daily.keyChar || daily.totalPresses < kSpeedPairMinPresses) return;
    auto key = resultKey(*daily.keyChar);
    if (!key) return;
    auto wpm = wpmByDate.find(daily.date);
    if (wpm == wpmByDate.end()) return;
    pairs[*key].emplace_back(static_cast<double>(daily.correctPresses) / static_cast<double>(daily.totalPresses),
                             wpm->second);
}

void addSpeedSensitiveReasons(const std::vector<KeyStatDaily>& dailies, const std::map<std::string, double>& wpmByDate,
                              KeyReasons& result) {
    SpeedPairs pairs;
    for (const auto& daily : dailies) addSpeedPair(daily, wpmByDate, pairs);
    addSpeedSensitiveReasons(pairs, result);
}

void addSpeedSensitiveReasons(const SpeedPairs& pairsByKey, KeyReasons& result) {
    for (const auto& [key, pairs] : pairsByKey) {
        if (pairs.size() < 5) continue;
        std::vector<double> speeds;
        for (const auto& pair : pairs) speeds.push_back(pair.second);
        std::sort(speeds.begin(), speeds.end());
        const double median = speeds[speeds.size() / 2];
        double fastSum = 0, slowSum = 0;
        int fast = 0, slow = 0;
        for (const auto& [accuracy, wpm] : pairs) {
            if (wpm > median) {
                fastSum += accuracy;
                ++fast;
            } else {
                slowSum += accuracy;
                ++slow;
            }
        }
        if (fast == 0 || slow == 0) continue;
        const double fastAccuracy = fastSum / fast * 100;
        const double drop = slowSum / slow * 100 - fastAccuracy;
        if (!(drop > 5.0)) continue;
        append(result, key,
               {KeyReasonType::speedSensitive, std::min(drop / 10, 1.0), truncated(fastAccuracy) + "% at speed", true});
    }
}

void addFingerWeaknessReasons(const std::vector<FingerStat>& fingers, const FingerKeys& fingerKeys,
                              KeyReasons& result) {
    for (const auto& finger : fingers) {
        if (finger.totalPresses < 40 || !(finger.accuracyPct < 95.0)) continue;
        const FingerID id =
            finger.fingerId >= 0 && finger.fingerId <= 9 ? static_cast<FingerID>(finger.fingerId) : FingerID::leftPinky;
        const KeyReason reason{KeyReasonType::fingerWeakness, std::min((95 - finger.accuracyPct) / 20, 1.0),
                               finger.fingerName + " " + truncated(finger.accuracyPct) + "%", true};
        for (const auto& key : fingerKeys(id)) append(result, key, reason);
    }
}

namespace {

// The swaps of neighbouring letters in the words, by pair.
std::map<std::string, int> countSwaps(const std::vector<KeyedWord>& events) {
    std::map<std::string, int> swaps;
    for (const auto& event : events) {
        auto positions = event.decodeErrorPositions();
        auto errorKeys = event.decodeErrorKeys();
        auto intended = stringArray(event.intendedKeys);
        if (positions && errorKeys && intended && positions->size() >= 2 && errorKeys->size() >= 2 &&
            intended->size() >= 2) {
            const auto valid = [&](std::int64_t p) { return p >= 0 && p < static_cast<std::int64_t>(intended->size()); };
            for (std::size_t i = 0; i + 1 < positions->size(); ++i) {
                if (i + 1 >= errorKeys->size()) continue;
                const auto p = (*positions)[i], q = (*positions)[i + 1];
                if (q != p + 1 || !valid(p) || !valid(q)) continue;
                const auto atP = text::lowercased((*intended)[static_cast<std::size_t>(p)]);
                const auto atQ = text::lowercased((*intended)[static_cast<std::size_t>(q)]);
                if (text::lowercased((*errorKeys)[i]) == atQ && text::lowercased((*errorKeys)[i + 1]) == atP)
                    ++swaps[pairKey(atP, atQ)];
            }
            continue;
        }
        auto types = stringArray(event.errorTypes);
        if (!types || std::find(types->begin(), types->end(), "transposition") == types->end()) continue;
        if (!errorKeys || errorKeys->size() < 2) continue;
        auto a = text::lowercased((*errorKeys)[0]), b = text::lowercased((*errorKeys)[1]);
        if (!a.empty() && !b.empty() && a != b) ++swaps[pairKey(a, b)];
    }
    return swaps;
}

int storedTranspositions(const ErrorTypeCounts& errorTypeCounts, const std::string& key) {
    auto byKey = errorTypeCounts.find(key);
    if (byKey == errorTypeCounts.end()) return 0;
    auto count = byKey->second.find(ErrorType::transposition);
    return count == byKey->second.end() ? 0 : count->second;
}

// A swap seen in the word events counts only when the classifier also saw it on one of the keys.
bool classifierSawSwap(const ErrorTypeCounts& errorTypeCounts, const std::string& a, const std::string& b) {
    return errorTypeCounts.empty() || storedTranspositions(errorTypeCounts, a) >= 3 ||
           storedTranspositions(errorTypeCounts, b) >= 3;
}

}  // namespace

SwapPairs frequentSwapsIn(const std::vector<KeyedWord>& words) {
    SwapPairs pairs;
    for (const auto& [pair, count] : countSwaps(words)) {
        if (count < 3) continue;
        auto characters = text::characters(pair);
        if (characters.size() == 2) pairs.emplace_back(characters[0], characters[1]);
    }
    return pairs;
}

bool transpositionsDecidedBy(const SwapPairs& frequentSwaps, const ErrorTypeCounts& someCounts) {
    if (frequentSwaps.empty()) return true;
    // More words only add to the counts: a key seen three times stays seen,
    // and counts that are not empty never become so.
    if (someCounts.empty()) return false;
    return std::all_of(frequentSwaps.begin(), frequentSwaps.end(),
                       [&](const auto& pair) { return classifierSawSwap(someCounts, pair.first, pair.second); });
}

bool transpositionsDecidedBy(const std::vector<KeyedWord>& words, const ErrorTypeCounts& someCounts) {
    return transpositionsDecidedBy(frequentSwapsIn(words), someCounts);
}

void addTranspositionReasons(const std::vector<KeyedWord>& events, const ErrorTypeCounts& errorTypeCounts,
                             KeyReasons& result) {
    const auto swaps = countSwaps(events);
    for (const auto& [pair, count] : swaps) {
        if (count < 3) continue;
        auto characters = text::characters(pair);
        if (characters.size() != 2) continue;
        const auto& a = characters[0];
        const auto& b = characters[1];
        if (!classifierSawSwap(errorTypeCounts, a, b)) continue;
        const KeyReason reason{KeyReasonType::transposition, std::min(count / 10.0, 1.0),
                               a + "\u2194" + b + " " + std::to_string(count) + " swaps", true};
        append(result, a, reason);
        append(result, b, reason);
    }
}

void addFatigueReasons(const std::vector<KeyedWord>& events, KeyReasons& result) {
    std::vector<std::vector<const KeyedWord*>> sessions;
    for (const auto& event : events) {
        if (sessions.empty() || event.timestamp - sessions.back().back()->timestamp > kSessionGapMs)
            sessions.emplace_back();
        sessions.back().push_back(&event);
    }
    for (const auto& session : sessions) {
        const auto first = session.front()->timestamp, last = session.back()->timestamp;
        if (last - first < kSessionGapMs) continue;
        const auto earlyEnd = first + kWindowMs, lateStart = last - kWindowMs;
        std::unordered_map<std::string, int> earlyTotals, earlyErrors, lateTotals, lateErrors;
        for (const KeyedWord* event : session) {
            auto intended = stringArray(event->intendedKeys);
            if (!intended) continue;
            auto tally = [&](auto& totals, auto& errors) {
                for (const auto& c : intendedCharacters(*intended)) ++totals[c];
                for (const auto& c : errorCharacters(*event)) ++errors[c];
            };
            if (event->timestamp <= earlyEnd) tally(earlyTotals, earlyErrors);
            if (event->timestamp >= lateStart) tally(lateTotals, lateErrors);
        }
        for (const auto& [c, earlyTotal] : earlyTotals) {
            auto late = lateTotals.find(c);
            if (earlyTotal < 10 || late == lateTotals.end() || late->second < 10) continue;
            const double earlyAccuracy = 1.0 - static_cast<double>(earlyErrors[c]) / earlyTotal;
            const double lateAccuracy = 1.0 - static_cast<double>(lateErrors[c]) / late->second;
            const double drop = (earlyAccuracy - lateAccuracy) * 100;
            if (!(drop > 5.0)) continue;
            KeyReason reason{KeyReasonType::fatigue, std::min(drop / 15, 1.0), "-" + truncated(drop) + "% after 20min",
                             false};
            auto& list = result[c];
            auto old = std::find_if(list.begin(), list.end(),
                                    [](const KeyReason& r) { return r.type == KeyReasonType::fatigue; });
            if (old != list.end()) {
                if (!(reason.severity > old->severity)) continue;
                list.erase(old);
            }
            list.push_back(std::move(reason));
        }
    }
}

void addContextSpecificReasons(const std::vector<KeyedWord>& events, const AppNames& appNames, KeyReasons& result) {
    struct AppKeyStats {
        int total = 0;
        int errors = 0;
    };
    std::map<std::string, std::map<std::string, AppKeyStats>> byApp;
    for (const auto& event : events) {
        if (!event.appBundleId || event.appBundleId->empty()) continue;
        auto intended = stringArray(event.intendedKeys);
        if (!intended) continue;
        auto& app = byApp[*event.appBundleId];
        for (const auto& c : intendedCharacters(*intended)) ++app[c].total;
        for (const auto& c : errorCharacters(event)) ++app[c].errors;
    }
    std::set<std::string> characters;
    for (const auto& [app, keys] : byApp)
        for (const auto& [c, stats] : keys) characters.insert(c);
    for (const auto& c : characters) {
        std::vector<std::pair<double, const std::string*>> entries;
        for (const auto& [app, keys] : byApp) {
            auto stats = keys.find(c);
            if (stats == keys.end() || stats->second.total < 20) continue;
            entries.emplace_back((1.0 - static_cast<double>(stats->second.errors) / stats->second.total) * 100, &app);
        }
        if (entries.size() < 2) continue;
        auto best = entries.begin(), worst = entries.begin();
        for (auto it = entries.begin(); it != entries.end(); ++it) {
            if (it->first > best->first) best = it;
            if (it->first < worst->first) worst = it;
        }
        const double gap = best->first - worst->first;
        if (!(gap > 8.0)) continue;
        append(result, c,
               {KeyReasonType::contextSpecific, std::min(gap / 20, 1.0),
                truncated(best->first) + "% " + appNames(*best->second) + ", " + truncated(worst->first) + "% " +
                    appNames(*worst->second),
                false});
    }
}

KeyReasons mergeReasons(const Inputs& inputs, const FingerKeys& fingerKeys, const AppNames& appNames) {
    KeyReasons result;
    // The words come oldest first from the engine's load; a copy is sorted only
    // when they do not (tens of thousands of words are tens of megabytes).
    const auto older = [](const KeyedWord& a, const KeyedWord& b) { return a.timestamp < b.timestamp; };
    std::vector<KeyedWord> sorted;
    if (!std::is_sorted(inputs.words.begin(), inputs.words.end(), older)) {
        sorted = inputs.words;
        std::stable_sort(sorted.begin(), sorted.end(), older);
    }
    const auto& events = sorted.empty() ? inputs.words : sorted;
    addLowAccuracyReasons(inputs.keyStats, result);
    addBadTransitionReasons(inputs.transitions, result);
    addHesitationReasons(inputs.keyStats, result);
    addSpeedSensitiveReasons(inputs.speedPairs, result);
    addFingerWeaknessReasons(inputs.fingerStats, fingerKeys, result);
    addTranspositionReasons(events, inputs.errorTypeCounts, result);
    addFatigueReasons(events, result);
    addContextSpecificReasons(events, appNames, result);

    for (auto it = result.begin(); it != result.end();) {
        auto& [key, reasons] = *it;
        if (resultKey(key) != key || reasons.empty()) {
            it = result.erase(it);
            continue;
        }
        std::stable_sort(reasons.begin(), reasons.end(),
                         [](const KeyReason& a, const KeyReason& b) { return a.severity > b.severity; });
        if (reasons.size() > 3) reasons.resize(3);
        ++it;
    }
    return result;
}

}  // namespace tarnwick::KeyDiagnosisEngine

namespace tarnwick::KeyDiagnosisEngine {

namespace {

void attribute(const std::vector<ErrorType>& kinds, const std::vector<std::string>& errorKeys,
               const std::vector<std::string>& intendedKeys, ErrorTypeCounts& counts) {
    auto firstCharacters = [](const std::vector<std::string>& keys) {
        std::vector<std::string> characters;
        for (const auto& key : keys) {
            auto all = text::characters(text::lowercased(text::trimmed(key)));
            if (!all.empty()) characters.push_back(all.front());
        }
        return characters;
    };
    const auto errors = firstCharacters(errorKeys);
    const auto intended = firstCharacters(intendedKeys);
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        const ErrorType kind = kinds[i];
        if (kind == ErrorType::abandonment || kind == ErrorType::autocompleteReplacement || kind == ErrorType::unknown)
            continue;
        if (kind == ErrorType::transposition && errors.size() >= 2) {
            ++counts[errors[0]][kind];
            if (errors[1] != errors[0]) ++counts[errors[1]][kind];
            continue;
        }
        const auto& keys = errors.empty() ? intended : errors;
        if (keys.empty()) continue;
        ++counts[i < keys.size() ? keys[i] : keys.front()][kind];
    }
}

}  // namespace

std::int64_t errorTypeCountCutoff(Connection& db) {
    return key_diagnosis_engine_queries::errorKindCountersStart(db).value_or(std::numeric_limits<std::int64_t>::max());
}

ErrorTypeCounts fetchAggregatedErrorTypeCounts(Connection& db, const std::string& inputSourceId) {
    using key_diagnosis_engine_queries::kCountedErrorKinds;
    ErrorTypeCounts counts;
    key_diagnosis_engine_queries::forEachKeyErrorKindSums(
        db, inputSourceId, [&](const key_diagnosis_engine_queries::KeyErrorKindSums& row) {
            if (!row.keyChar) return;
            std::map<ErrorType, int> byKind;
            for (std::size_t i = 0; i < kCountedErrorKinds.size(); ++i) {
                const auto& sum = row.sums[i];
                if (sum && *sum > 0) byKind[kCountedErrorKinds[i]] = static_cast<int>(*sum);
            }
            if (!byKind.empty()) counts[*row.keyChar] = std::move(byKind);
        });
    return counts;
}

ErrorTypeCounts fetchWordEventErrorTypeCounts(std::int64_t fromMs, std::int64_t toMs, const std::string& inputSourceId,
                                              Connection& db) {
    ErrorTypeCounts counts;
    key_diagnosis_engine_queries::forEachClassifiedWordErrors(
        db, inputSourceId, fromMs, toMs, [&](const key_diagnosis_engine_queries::ClassifiedWordErrors& word) {
            auto typeTexts = stringArray(word.errorTypes);
            if (!typeTexts) return;
            std::vector<ErrorType> kinds;
            for (const auto& raw : *typeTexts)
                if (auto kind = enumFromRawValue<ErrorType>(raw)) kinds.push_back(*kind);
            if (kinds.empty()) return;
            attribute(kinds, stringArray(word.errorKeys).value_or(std::vector<std::string>{}),
                      stringArray(word.intendedKeys).value_or(std::vector<std::string>{}), counts);
        });
    return counts;
}

ErrorTypeCounts mergeErrorTypeCounts(ErrorTypeCounts a, const ErrorTypeCounts& b) {
    for (const auto& [key, byKind] : b)
        for (const auto& [kind, count] : byKind) a[key][kind] += count;
    return a;
}

ErrorTypeCounts loadErrorTypeCounts(const std::string& inputSourceId, Connection& db) {
    const auto cutoff = errorTypeCountCutoff(db);
    auto counts = fetchAggregatedErrorTypeCounts(db, inputSourceId);
    if (cutoff == std::numeric_limits<std::int64_t>::max()) return counts;
    return mergeErrorTypeCounts(
        std::move(counts),
        fetchWordEventErrorTypeCounts(std::numeric_limits<std::int64_t>::min(), cutoff - 1, inputSourceId, db));
}

namespace {

struct StoredPages {
    std::set<std::int64_t> current;  // pages whose stored totals were merged
    ErrorTypeCounts counts;
};

// The totals of the source's pages stored for `cutoff` and still current; a
// page with a total of a kind this build does not know is left to compute.
StoredPages fetchStoredPages(Connection& db, const std::string& inputSourceId, std::int64_t cutoff) {
    std::map<std::int64_t, std::optional<ErrorTypeCounts>> pages;
    key_diagnosis_engine_queries::forEachStoredPageTotal(
        db, inputSourceId, cutoff, [&](const key_diagnosis_engine_queries::PageTotal& total) {
            auto& page = pages.try_emplace(total.page, ErrorTypeCounts{}).first->second;
            if (!total.keyChar || !page) return;
            auto kind = enumFromRawValue<ErrorType>(total.errorType);
            if (!kind) {
                page.reset();
                return;
            }
            (*page)[std::string(*total.keyChar)][*kind] += static_cast<int>(total.count);
        });
    StoredPages stored;
    for (auto& [page, counts] : pages) {
        if (!counts) continue;
        stored.current.insert(page);
        stored.counts = mergeErrorTypeCounts(std::move(stored.counts), *counts);
    }
    return stored;
}

}  // namespace

ErrorTypeCounts loadErrorTypeCountsInPages(const std::string& inputSourceId, const PageAccess& read,
                                           const PageAccess& write, std::size_t pagesPerCall,
                                           const PageReads& pageReads, const CountsSuffice& suffice) {
    using key_error_type_pages::kPageMs;
    constexpr auto kNever = std::numeric_limits<std::int64_t>::max();
    std::int64_t cutoff = kNever;
    std::optional<std::int64_t> first;
    std::set<std::int64_t> stored;
    ErrorTypeCounts counts;
    read([&](Connection& db) {
        cutoff = errorTypeCountCutoff(db);
        counts = fetchAggregatedErrorTypeCounts(db, inputSourceId);
        if (cutoff == kNever) return;
        // None (not 0) without older words: no page to read or store.
        first = key_diagnosis_engine_queries::firstWordTimeBefore(db, inputSourceId, cutoff);
        if (!first) return;
        // Words dated before 1970 fall in no page: read as they are.
        if (*first < 0)
            counts = mergeErrorTypeCounts(std::move(counts), fetchWordEventErrorTypeCounts(
                                                                 *first, std::min<std::int64_t>(cutoff, 0) - 1,
                                                                 inputSourceId, db));
        auto pages = fetchStoredPages(db, inputSourceId, cutoff);
        counts = mergeErrorTypeCounts(std::move(counts), pages.counts);
        stored = std::move(pages.current);
    });
    if (!first || cutoff <= 0) return counts;

    std::vector<std::int64_t> missing;
    for (std::int64_t page = std::max<std::int64_t>(*first, 0) / kPageMs; page <= (cutoff - 1) / kPageMs; ++page)
        if (!stored.contains(page)) missing.push_back(page);
    if (missing.empty() || (suffice && suffice(counts))) return counts;

    // A failed write stores nothing: the pages are computed again next time,
    // and this run tries no more of them.
    bool storing = true;
    const auto tryWrite = [&](const std::function<void(Connection&)>& operation) {
        if (!storing) return;
        try {
            write(operation);
        } catch (const std::exception& error) {
            storing = false;
            logCaughtError("key_diagnosis_engine.error_type_pages_write", error);
        }
    };
    // The pages' rows first, so that a change to their words from the reads on
    // raises their revision; a row kept for another cutoff is taken over.
    tryWrite([&](Connection& db) {
        for (const std::int64_t page : missing)
            key_diagnosis_engine_queries::insertPendingPage(db, inputSourceId, page, cutoff);
    });
    // A few pages a read and a write: while the history's one-time fills hold
    // the writer and the utility lane, each call waits its turn.
    struct ReadPage {
        std::int64_t page;
        std::optional<std::int64_t> revision;
        ErrorTypeCounts counts;
    };
    const std::size_t perCall = std::max<std::size_t>(1, pagesPerCall);
    std::vector<std::vector<ReadPage>> groups;
    for (std::size_t first = 0; first < missing.size(); first += perCall) {
        auto& group = groups.emplace_back();
        for (std::size_t i = first; i < std::min(missing.size(), first + perCall); ++i)
            group.push_back({missing[i], {}, {}});
    }
    const auto readGroup = [&](std::vector<ReadPage>& group) {
        return [&inputSourceId, &group, cutoff](Connection& db) {
            for (auto& page : group) {
                const std::int64_t from = page.page * kPageMs;
                const std::int64_t to = cutoff - from > kPageMs ? from + kPageMs : cutoff;
                page.revision = key_diagnosis_engine_queries::pageRevision(db, inputSourceId, page.page, cutoff);
                page.counts = fetchWordEventErrorTypeCounts(from, to - 1, inputSourceId, db);
            }
        };
    };
    if (pageReads) {
        std::vector<std::function<void(Connection&)>> reads;
        for (auto& group : groups) reads.push_back(readGroup(group));
        pageReads(reads);
    }
    for (auto& group : groups) {
        if (!pageReads) read(readGroup(group));
        for (const auto& page : group) counts = mergeErrorTypeCounts(std::move(counts), page.counts);
        // Stored only if no word of the page changed since the read.
        tryWrite([&](Connection& db) {
            for (const auto& page : group) {
                if (!page.revision ||
                    key_diagnosis_engine_queries::pageRevision(db, inputSourceId, page.page, cutoff) != page.revision)
                    continue;
                key_diagnosis_engine_queries::clearPageTotals(db, inputSourceId, page.page);
                for (const auto& [key, byKind] : page.counts)
                    for (const auto& [kind, count] : byKind)
                        key_diagnosis_engine_queries::insertPageTotal(db, inputSourceId, page.page, key, kind,
                                                                      static_cast<std::int64_t>(count));
                key_diagnosis_engine_queries::markPageStored(db, inputSourceId, page.page);
            }
        });
    }
    return counts;
}

namespace {

// How many page reads of a waited-for diagnosis run at once on its lane.
constexpr std::size_t kErrorTypePageReadsSideBySide = 4;

// Runs `reads` on the foreground lane, `atOnce` of them at a time; the first
// error is thrown once the reads started have ended.
void readSideBySide(DatabaseManager& db, AppLogName label, const std::vector<std::function<void(Connection&)>>& reads,
                    std::size_t atOnce) {
    std::stop_source stop;
    std::deque<std::future<void>> running;
    std::exception_ptr error;
    const auto awaitOldest = [&] {
        try {
            running.front().get();
        } catch (...) {
            if (!error) error = std::current_exception();
            stop.request_stop();
        }
        running.pop_front();
    };
    for (const auto& read : reads) {
        if (running.size() >= atOnce) awaitOldest();
        if (error) break;
        running.push_back(db.startScheduledRead(label, read, stop.get_token(), DatabaseQueryIntent::foreground));
    }
    while (!running.empty()) awaitOldest();
    if (error) std::rethrow_exception(error);
}

}  // namespace

FingerKeys fingerKeysFor(const std::string& inputSourceId) {
    auto resolution = LayoutResolver::resolve(inputSourceId);
    if (!resolution) return [](FingerID finger) { return KeyboardGeometry::listKeys(finger); };
    return [map = std::move(resolution->positionMap)](FingerID finger) {
        std::vector<std::string> keys;
        for (const auto& [character, position] : map)
            if (position.finger == finger) keys.push_back(character);
        std::sort(keys.begin(), keys.end());
        return keys;
    };
}

void putOldestFirst(std::vector<KeyedWord>& words) {
    std::reverse(words.begin(), words.end());
    for (auto run = words.begin(); run != words.end();) {
        const auto end = std::find_if(run, words.end(), [&](const KeyedWord& w) { return w.timestamp != run->timestamp; });
        std::reverse(run, end);
        run = end;
    }
}

std::optional<KeyReasons> tryDiagnose(const std::string& inputSourceId, DatabaseManager& db,
                                      const FingerKeys& fingerKeys, const AppNames& appNames,
                                      const ReadIntent& readIntent) {
    const auto nowMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
    return tryDiagnose(inputSourceId, db, fingerKeys, appNames, nowMs, readIntent);
}

std::optional<KeyReasons> tryDiagnose(const std::string& inputSourceId, DatabaseManager& db,
                                      const FingerKeys& fingerKeys, const AppNames& appNames, std::int64_t nowMs,
                                      const ReadIntent& readIntent) {
    auto diagnosis = tryDiagnoseForKeeping(inputSourceId, db, fingerKeys, appNames, nowMs, readIntent);
    if (!diagnosis) return std::nullopt;
    return std::move(diagnosis->reasons);
}

std::optional<Diagnosis> tryDiagnoseForKeeping(const std::string& inputSourceId, DatabaseManager& db,
                                               const FingerKeys& fingerKeys, const AppNames& appNames,
                                               std::int64_t nowMs, const ReadIntent& readIntent) {
    try {
        const auto intent = [&] { return readIntent ? readIntent() : currentDatabaseQueryIntent(); };
        // One read per input, each short: the batch lane's reads queued
        // meanwhile by a tab (background) run between them, never after all.
        Inputs inputs;
        const auto read = [&](AppLogName label, auto load) { db.scheduledRead(label, load, intent()); };
        read("key_diagnosis.key_stats", [&](Connection& reader) {
            inputs.keyStats = diagnosis_history_queries::fetchKeyStats(reader, inputSourceId);
        });
        read("key_diagnosis.transitions", [&](Connection& reader) {
            inputs.transitions = analysis_queries::fetchEstablishedLetterTransitions(reader, inputSourceId);
        });
        read("key_diagnosis.finger_stats", [&](Connection& reader) {
            inputs.fingerStats = diagnosis_history_queries::fetchFingerStats(reader, inputSourceId);
        });
        std::optional<std::string> keptWpm;  // the days' speeds to keep, when read from the bursts
        read("key_diagnosis.wpm_by_date", [&](Connection& reader) {
            inputs.wpmByDate = kept_daily_weighted_wpm::read(reader, inputSourceId, keptWpm);
        });
        read("key_diagnosis.key_stat_dailies", [&](Connection& reader) {
            analysis_queries::visitKeyStatDailyPresses(reader, inputSourceId, kSpeedPairMinPresses,
                                                       [&](const KeyStatDaily& daily) {
                                                           addSpeedPair(daily, inputs.wpmByDate, inputs.speedPairs);
                                                       });
        });
        analysis_queries::visitRecentKeyedWordEventsForKeyReasons(
            [&](const std::function<void(Connection&)>& page) { read("key_diagnosis.recent_words", page); },
            inputSourceId, nowMs - kRecentWordsSpanMs, nowMs,
            [&](WordEvent word) { inputs.words.push_back(KeyedWord::of(std::move(word))); });
        putOldestFirst(inputs.words);
        // The stored totals are the first read, a short one. The pages not
        // stored yet (after an update, a month of words a read over the whole
        // history) read as a batch, unless a screen waits for them: then
        // side by side on its lane, never behind the history's one-time fills
        // on the utility lane, and stored only where the writer is free (the
        // fills may hold it for seconds), else read again next time.
        const bool waited = intent() == DatabaseQueryIntent::foreground;
        bool totalsRead = false;
        const PageAccess readPage = [&](const std::function<void(Connection&)>& page) {
            db.scheduledRead("key_diagnosis.error_type_counts", page,
                             std::exchange(totalsRead, true) ? DatabaseQueryIntent::batch : intent());
        };
        const PageAccess store = [&](const std::function<void(Connection&)>& write) {
            if (!waited) {
                db.requireWriter()->write(write);
            } else if (!db.requireWriter()->writeIfFree(write)) {
                throw std::runtime_error("the writer is busy: the pages are stored another time");
            }
        };
        const PageReads sideBySide = [&](const std::vector<std::function<void(Connection&)>>& reads) {
            readSideBySide(db, "key_diagnosis.error_type_pages", reads, kErrorTypePageReadsSideBySide);
        };
        // Side by side a page a read: each a week of words, within the lane's budget.
        // A screen that waits stops reading pages once they can no longer
        // change the reasons (the counts decide only which swaps count);
        // batch runs read and store them all for later.
        const SwapPairs swaps = frequentSwapsIn(inputs.words);  // read once: each count of them parses every word
        const CountsSuffice suffice = [&](const ErrorTypeCounts& counts) {
            return transpositionsDecidedBy(swaps, counts);
        };
        inputs.errorTypeCounts = loadErrorTypeCountsInPages(inputSourceId, readPage, store,
                                                            waited ? 1 : kErrorTypePagesPerCall,
                                                            waited ? sideBySide : PageReads{},
                                                            waited ? suffice : CountsSuffice{});
        if (keptWpm) {
            // Kept for the next diagnosis; a screen waiting for this one never waits for the writer.
            try {
                const auto keep = [&](Connection& writer) {
                    Setting::upsert(writer, {kept_daily_weighted_wpm::key(inputSourceId), *keptWpm});
                };
                if (waited) {
                    db.requireWriter()->writeIfFree(keep);
                } else {
                    db.requireWriter()->write(keep);
                }
            } catch (const std::exception& error) {
                logCaughtError("key_diagnosis_engine.keep_wpm_by_date", error);
            }
        }
        const bool swapsDecided = transpositionsDecidedBy(swaps, inputs.errorTypeCounts);
        const bool anyWordRead = !inputs.words.empty();
        const auto wordsFromMs = anyWordRead ? inputs.words.front().timestamp : nowMs - kRecentWordsSpanMs;
        return Diagnosis{mergeReasons(inputs, fingerKeys, appNames), swapsDecided, wordsFromMs, anyWordRead};
    } catch (const std::exception& error) {
        AppLog::error(AppLogEventID::keyDiagnosisEngineKeydiagnosisengineFailed, {}, error);
        return std::nullopt;
    }
}

}  // namespace tarnwick::KeyDiagnosisEngine

namespace tarnwick {

KeyDiagnosisEngine::KeyReasons KeyDiagnosisCache::reasons(const std::string& inputSourceId) {
    std::lock_guard lock(mutex_);
    if (cachedResults_ && cachedInputSourceId_ == inputSourceId) return *cachedResults_;
    std::optional<KeyDiagnosisEngine::KeyReasons> computed;
    try {
        computed = compute_(inputSourceId);
    } catch (const std::exception& error) {
        logCaughtError("key_diagnosis_engine.cached_reasons", error);
        computed.reset();
    }
    if (!computed) return {};
    cachedResults_ = *computed;
    cachedInputSourceId_ = inputSourceId;
    return *computed;
}

}  // namespace tarnwick
