#include "models/migrations/DrillWritebackRecompute.hpp"

#include <nlohmann/json.hpp>
#include <unicode/timezone.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <memory>

#include "models/migrations/MigrationBodies.hpp"
#include "models/migrations/MigrationSupport.hpp"
#include "shared/UnicodeText.hpp"
#include "shared/Formatters.hpp"

namespace tarnwick::app_migrations {

using migration_support::kDrillBundleId;

namespace {

constexpr double kMinimumFlightMs = 50.0;
constexpr double kFlightClipMs = 500.0;
constexpr double kWordFlightSmoothing = 0.1;

// Day keys of one run share the local zone, looked up once.
class LocalDayKeys {
public:
    LocalDayKeys() : zone_(icu::TimeZone::createDefault()) {}
    std::string of(std::int64_t timestampMs) const {
        return formatDayKey(std::chrono::system_clock::time_point(std::chrono::milliseconds(timestampMs)), *zone_);
    }

private:
    std::unique_ptr<icu::TimeZone> zone_;
};

std::int64_t nonNegative(std::int64_t value) { return std::max<std::int64_t>(value, 0); }
double nonNegative(double value) { return value < 0 ? 0.0 : value; }

// A word the mastery tables track: not empty and not one ASCII character.
bool isTrackedWord(const std::string& word) {
    if (word.empty()) return false;
    return !(text::characters(word).size() == 1 && text::isAscii(word));
}

}  // namespace

std::optional<std::int64_t> qwertyKeyCode(std::string_view character) {
    static const std::map<std::string, std::int64_t, std::less<>> keyCodes = {
        {"q", 12}, {"w", 13}, {"e", 14}, {"r", 15}, {"t", 17}, {"y", 16}, {"u", 32}, {"i", 34}, {"o", 31},
        {"p", 35}, {"a", 0},  {"s", 1},  {"d", 2},  {"f", 3},  {"g", 5},  {"h", 4},  {"j", 38}, {"k", 40},
        {"l", 37}, {"z", 6},  {"x", 7},  {"c", 8},  {"v", 9},  {"b", 11}, {"n", 45}, {"m", 46},
    };
    const auto found = keyCodes.find(character);
    if (found == keyCodes.end()) return std::nullopt;
    return found->second;
}

std::string canonicalKeyCharacter(std::string_view text) {
    if (text::characters(text).size() != 1) return std::string(text);
    if (!text::isLetter(text)) return std::string(text);
    if (qwertyKeyCode(text)) return std::string(text);
    const std::string folded = text::lowercased(text::foldDiacritics(text));
    if (text::characters(folded).size() == 1 && qwertyKeyCode(folded)) return folded;
    return std::string(text);
}

template <typename Element>
std::vector<Element> decodeJSONArray(const std::optional<std::string>& json) {
    if (!json) return {};
    const auto value = nlohmann::json::parse(*json, nullptr, false);
    if (value.is_discarded() || !value.is_array()) return {};
    std::vector<Element> out;
    for (const auto& element : value) {
        if constexpr (std::is_same_v<Element, std::string>) {
            if (!element.is_string()) return {};
            out.push_back(element.get<std::string>());
        } else {
            if (!element.is_number_integer()) return {};
            out.push_back(element.get<std::int64_t>());
        }
    }
    return out;
}
template std::vector<std::string> decodeJSONArray<std::string>(const std::optional<std::string>&);
template std::vector<std::int64_t> decodeJSONArray<std::int64_t>(const std::optional<std::string>&);

void snapshotPreM35Tables(Connection& db) {
    db.execute(R"sql(
CREATE TABLE letter_transitions_pre_m35_snapshot AS SELECT * FROM letter_transitions;
CREATE TABLE letter_transitions_daily_pre_m35_snapshot AS SELECT * FROM letter_transitions_daily;
CREATE TABLE letter_trigrams_pre_m35_snapshot AS SELECT * FROM letter_trigrams;
CREATE TABLE key_stats_v2_pre_m35_snapshot AS SELECT * FROM key_stats_v2;
CREATE TABLE user_word_mastery_pre_m35_snapshot AS SELECT * FROM user_word_mastery;
CREATE TABLE user_word_mastery_daily_pre_m35_snapshot AS SELECT * FROM user_word_mastery_daily;
)sql");
}

// ---- Collectors ----

void accumulateM35Transitions(const M35DrillEvent& event, M35Contributions& contributions) {
    const std::size_t n = event.characters.size();
    if (n < 2) return;
    const bool durationValid = event.durationMs && *event.durationMs > 0;
    const double flight = durationValid ? static_cast<double>(*event.durationMs) / static_cast<double>(n - 1) : 0.0;
    const bool hasFlight = durationValid && flight > kMinimumFlightMs;
    for (std::size_t i = 1; i < n; ++i) {
        const std::string from = canonicalKeyCharacter(event.characters[i - 1]);
        const std::string to = canonicalKeyCharacter(event.characters[i]);
        const bool isError = event.errorPositions.count(static_cast<std::int64_t>(i - 1)) ||
                             event.errorPositions.count(static_cast<std::int64_t>(i));
        for (M35TransitionAggregate* aggregate :
             {&contributions.transitions[{from, to, event.inputSourceId}],
              &contributions.dailyTransitions[{event.day, from, to, event.inputSourceId}]}) {
            aggregate->totalCount += 1;
            if (isError) aggregate->errorCount += 1;
            if (hasFlight) {
                aggregate->sumFlightMs += flight;
                aggregate->sumSquaredFlightMs += flight * flight;
                aggregate->flightCount += 1;
            }
        }
    }
}

void accumulateM35Trigrams(const M35DrillEvent& event, M35Contributions& contributions) {
    const std::size_t n = event.characters.size();
    if (n < 3) return;
    for (std::size_t i = 0; i + 3 <= n; ++i) {
        const std::string trigram = event.characters[i] + event.characters[i + 1] + event.characters[i + 2];
        const bool plain = std::all_of(trigram.begin(), trigram.end(),
                                       [](char c) { return c == '\'' || (c >= 'a' && c <= 'z'); });
        if (!plain) continue;
        const auto first = event.errorPositions.lower_bound(static_cast<std::int64_t>(i));
        const bool isError = first != event.errorPositions.end() && *first < static_cast<std::int64_t>(i + 3);
        auto& aggregate = contributions.trigrams[{event.inputSourceId, trigram}];
        aggregate.totalCount += 1;
        if (isError) aggregate.errorCount += 1;
    }
}

void accumulateM35KeyStats(const M35DrillEvent& event, M35Contributions& contributions) {
    const std::size_t n = event.characters.size();
    if (n == 0) return;
    const bool durationValid = event.durationMs && *event.durationMs > 0;
    const double perKey = durationValid ? static_cast<double>(*event.durationMs) / static_cast<double>(n) : 0.0;
    const bool hasDuration = durationValid && perKey > 0;
    const double clipped = std::min(perKey, kFlightClipMs);
    for (std::size_t i = 0; i < n; ++i) {
        const std::string c = canonicalKeyCharacter(event.characters[i]);
        const auto keyCode = qwertyKeyCode(c);
        if (!keyCode) continue;
        auto& aggregate = contributions.keyStats[{*keyCode, event.inputSourceId, c, 0}];
        aggregate.totalPresses += 1;
        if (!event.wasMisspelled && !event.errorPositions.count(static_cast<std::int64_t>(i))) {
            aggregate.correctPresses += 1;
        }
        if (hasDuration) {
            aggregate.durationWeightedTotal += perKey;
            if (perKey > kMinimumFlightMs) {
                aggregate.flightCount += 1;
                aggregate.sumSquaredFlightMs += clipped * clipped;
                aggregate.sumFlightMs += clipped;
            }
        }
    }
}

namespace {

// The key characters of an error-key list that are QWERTY letters, in order.
std::vector<std::string> letterKeys(const std::optional<std::string>& json) {
    std::vector<std::string> keys;
    for (const auto& element : decodeJSONArray<std::string>(json)) {
        std::string c = canonicalKeyCharacter(text::lowercased(element));
        if (qwertyKeyCode(c)) keys.push_back(std::move(c));
    }
    return keys;
}

std::int64_t* errorKindCounter(std::string_view kind, M35KeyStatAggregate& aggregate) {
    if (kind == "substitution") return &aggregate.substitutionCount;
    if (kind == "transposition") return &aggregate.transpositionCount;
    if (kind == "omission") return &aggregate.omissionCount;
    if (kind == "insertion") return &aggregate.insertionCount;
    if (kind == "anticipation") return &aggregate.anticipationCount;
    if (kind == "doubledKey") return &aggregate.doubledKeyCount;
    return nullptr;
}

bool isCountedErrorKind(std::string_view kind) {
    M35KeyStatAggregate probe;
    return errorKindCounter(kind, probe) != nullptr;
}

}  // namespace

void addM35ErrorKind(std::string_view kind, const std::string& keyChar, const std::string& inputSourceId,
                     std::map<M35KeyStatKey, M35KeyStatAggregate>& keyStats) {
    // Per-kind counts of a key character live in its keycode -1 row.
    auto& aggregate = keyStats[{-1, inputSourceId, keyChar, 0}];
    if (std::int64_t* counter = errorKindCounter(kind, aggregate)) *counter += 1;
}

void accumulateM35ErrorKinds(const M35DrillEvent& event, M35Contributions& contributions) {
    const auto kinds = decodeJSONArray<std::string>(event.errorTypes);
    if (kinds.empty()) return;
    const auto errorKeys = letterKeys(event.errorKeys);
    const auto intendedKeys = letterKeys(event.intendedKeys);
    for (std::size_t k = 0; k < kinds.size(); ++k) {
        const std::string& kind = kinds[k];
        if (!isCountedErrorKind(kind)) continue;
        if (kind == "transposition" && errorKeys.size() >= 2) {
            addM35ErrorKind(kind, errorKeys[0], event.inputSourceId, contributions.keyStats);
            if (errorKeys[1] != errorKeys[0]) {
                addM35ErrorKind(kind, errorKeys[1], event.inputSourceId, contributions.keyStats);
            }
            continue;
        }
        const auto& keys = errorKeys.empty() ? intendedKeys : errorKeys;
        if (keys.empty()) continue;
        addM35ErrorKind(kind, k < keys.size() ? keys[k] : keys[0], event.inputSourceId, contributions.keyStats);
    }
}

void accumulateM35Words(const M35DrillEvent& event, M35Contributions& contributions) {
    if (!isTrackedWord(event.word)) return;
    contributions.drillWords.insert(event.word);
    contributions.drillWordDays.insert({event.day, event.word});
}

// ---- Apply steps ----

namespace {

struct TransitionUpdate {
    std::int64_t total, errors;
    double sum, sumSquared;
    std::int64_t flightCount;
    bool hasTotal;  // the stored total minus the drill total is at least 1
};

TransitionUpdate subtractTransition(Statement& stored, const M35TransitionAggregate& drill) {
    const std::int64_t t = stored.column<std::optional<std::int64_t>>(1).value_or(0) - drill.totalCount;
    const std::int64_t e = stored.column<std::optional<std::int64_t>>(0).value_or(0) - drill.errorCount;
    TransitionUpdate update;
    update.total = nonNegative(t);
    update.errors = std::min(nonNegative(e), update.total);
    update.sum = nonNegative(stored.column<std::optional<double>>(2).value_or(0.0) - drill.sumFlightMs);
    update.sumSquared = nonNegative(stored.column<std::optional<double>>(3).value_or(0.0) - drill.sumSquaredFlightMs);
    update.flightCount = nonNegative(stored.column<std::optional<std::int64_t>>(4).value_or(0) - drill.flightCount);
    update.hasTotal = t >= 1;
    return update;
}

}  // namespace

void applyM35Transitions(Connection& db, const M35Contributions& contributions) {
    for (const auto& [key, drill] : contributions.transitions) {
        auto stored = db.prepare(R"sql(
SELECT error_count, total_count, sum_flight_ms, sum_squared_flight_ms, flight_count FROM letter_transitions
WHERE from_char = ?1 AND to_char = ?2 AND input_source_id = ?3)sql");
        stored.bindAll(key.fromChar, key.toChar, key.inputSourceId);
        if (!stored.step()) continue;
        const TransitionUpdate u = subtractTransition(stored, drill);
        const double errorRate = u.hasTotal ? static_cast<double>(u.errors) / static_cast<double>(u.total) : 0.0;
        db.run(R"sql(
UPDATE letter_transitions SET error_count = ?4, total_count = ?5, error_rate = ?6, sum_flight_ms = ?7,
    sum_squared_flight_ms = ?8, flight_count = ?9
WHERE from_char = ?1 AND to_char = ?2 AND input_source_id = ?3)sql",
               key.fromChar, key.toChar, key.inputSourceId, u.errors, u.total, errorRate, u.sum, u.sumSquared,
               u.flightCount);
    }
    for (const auto& [key, drill] : contributions.dailyTransitions) {
        auto stored = db.prepare(R"sql(
SELECT error_count, total_count, sum_flight_ms, sum_squared_flight_ms, flight_count FROM letter_transitions_daily
WHERE date = ?1 AND from_char = ?2 AND to_char = ?3 AND input_source_id = ?4)sql");
        stored.bindAll(key.date, key.fromChar, key.toChar, key.inputSourceId);
        if (!stored.step()) continue;
        const TransitionUpdate u = subtractTransition(stored, drill);
        db.run(R"sql(
UPDATE letter_transitions_daily SET error_count = ?5, total_count = ?6, sum_flight_ms = ?7,
    sum_squared_flight_ms = ?8, flight_count = ?9
WHERE date = ?1 AND from_char = ?2 AND to_char = ?3 AND input_source_id = ?4)sql",
               key.date, key.fromChar, key.toChar, key.inputSourceId, u.errors, u.total, u.sum, u.sumSquared,
               u.flightCount);
    }
}

void applyM35Trigrams(Connection& db, const M35Contributions& contributions) {
    for (const auto& [key, drill] : contributions.trigrams) {
        auto stored = db.prepare(R"sql(
SELECT total_count, error_count FROM letter_trigrams WHERE input_source_id = ?1 AND trigram = ?2)sql");
        stored.bindAll(key.inputSourceId, key.trigram);
        if (!stored.step()) continue;
        const std::int64_t total =
            nonNegative(stored.column<std::optional<std::int64_t>>(0).value_or(0) - drill.totalCount);
        const std::int64_t errors = std::min(
            total, nonNegative(stored.column<std::optional<std::int64_t>>(1).value_or(0) - drill.errorCount));
        db.run(R"sql(
UPDATE letter_trigrams SET total_count = ?3, error_count = ?4 WHERE input_source_id = ?1 AND trigram = ?2)sql",
               key.inputSourceId, key.trigram, total, errors);
    }
}

void applyM35KeyStats(Connection& db, const M35Contributions& contributions) {
    for (const auto& [key, drill] : contributions.keyStats) {
        auto stored = db.prepare(R"sql(
SELECT total_presses, correct_presses, avg_press_duration_ms, sum_squared_flight_ms, sum_flight_ms, flight_count,
       substitution_count, transposition_count, omission_count, insertion_count, anticipation_count,
       doubled_key_count
FROM key_stats_v2
WHERE keycode = ?1 AND input_source_id = ?2 AND key_char = ?3 AND modifier_flags = ?4)sql");
        stored.bindAll(key.keycode, key.inputSourceId, key.keyChar, key.modifierFlags);
        if (!stored.step()) continue;
        const auto integer = [&](int column) { return stored.column<std::optional<std::int64_t>>(column).value_or(0); };
        const auto real = [&](int column) { return stored.column<std::optional<double>>(column).value_or(0.0); };
        const std::int64_t storedTotal = integer(0);
        const std::int64_t t = storedTotal - drill.totalPresses;
        const std::int64_t c = integer(1) - drill.correctPresses;
        const std::int64_t total = nonNegative(t);
        const std::int64_t correct = std::min(nonNegative(c), total);
        const double confidence = t >= 1 ? static_cast<double>(correct) / static_cast<double>(total) : 0.0;
        std::optional<double> average;
        if (t >= 1) {
            if (drill.durationWeightedTotal > 0) {
                average = nonNegative(real(2) * static_cast<double>(storedTotal) - drill.durationWeightedTotal) /
                          static_cast<double>(total);
            } else {
                average = stored.column<std::optional<double>>(2);
            }
        }
        const std::array<std::int64_t, 6> kinds = {
            nonNegative(integer(6) - drill.substitutionCount), nonNegative(integer(7) - drill.transpositionCount),
            nonNegative(integer(8) - drill.omissionCount),     nonNegative(integer(9) - drill.insertionCount),
            nonNegative(integer(10) - drill.anticipationCount), nonNegative(integer(11) - drill.doubledKeyCount)};
        db.run(R"sql(
UPDATE key_stats_v2 SET total_presses = ?5, correct_presses = ?6, confidence_score = ?7,
    avg_press_duration_ms = ?8, sum_squared_flight_ms = ?9, sum_flight_ms = ?10, flight_count = ?11,
    substitution_count = ?12, transposition_count = ?13, omission_count = ?14, insertion_count = ?15,
    anticipation_count = ?16, doubled_key_count = ?17
WHERE keycode = ?1 AND input_source_id = ?2 AND key_char = ?3 AND modifier_flags = ?4)sql",
               key.keycode, key.inputSourceId, key.keyChar, key.modifierFlags, total, correct, confidence, average,
               nonNegative(real(3) - drill.sumSquaredFlightMs), nonNegative(real(4) - drill.sumFlightMs),
               nonNegative(integer(5) - drill.flightCount), kinds[0], kinds[1], kinds[2], kinds[3], kinds[4],
               kinds[5]);
    }
}

M35WordRecompute recomputeM35WordMastery(Connection& db, const std::set<std::string>& drillWords) {
    M35WordRecompute result;
    if (drillWords.empty()) return result;
    const LocalDayKeys dayKeys;
    // One pass over word_events for all drill words; each word still sees its
    // own events in time order, matched by the database's LOWER.
    auto rows = db.prepare(R"sql(
SELECT LOWER(final_word), timestamp, app_bundle_id, final_word, was_corrected, was_misspelled, duration_ms
FROM word_events
WHERE LOWER(final_word) IN (SELECT value FROM json_each(?1))
  AND (app_bundle_id IS NULL OR app_bundle_id <> ?2)
ORDER BY timestamp ASC, id ASC)sql");
    rows.bindAll(nlohmann::json(drillWords).dump(), kDrillBundleId);
    while (rows.step()) {
        const std::string word = rows.column<std::string>(0);
        const std::string lowered = text::lowercased(rows.column<std::optional<std::string>>(3).value_or(""));
        if (lowered != word || !drillWords.count(word) || !isTrackedWord(lowered)) continue;
        const auto charCount = static_cast<std::int64_t>(text::characters(word).size());
        const std::int64_t ts = rows.column<std::optional<std::int64_t>>(1).value_or(0);
        const auto app = rows.column<std::optional<std::string>>(2);
        const bool correct = !rows.column<std::optional<bool>>(4).value_or(false) &&
                             !rows.column<std::optional<bool>>(5).value_or(false);
        const auto duration = rows.column<std::optional<std::int64_t>>(6);
        const bool durationValid = duration && *duration >= 1;
        const double perChar = durationValid ? static_cast<double>(*duration) / static_cast<double>(charCount) : 0;

        auto& entry = result.words[word];
        entry.totalObservations += 1;
        if (correct) entry.totalCorrect += 1;
        if (app && !app->empty() && *app != kDrillBundleId) entry.passiveObservationCount += 1;
        if (durationValid) {
            entry.sumDurationMs += static_cast<double>(*duration);
            entry.sumCharCount += charCount;
            entry.emaCharFlightMs =
                entry.emaCharFlightMs
                    ? perChar * kWordFlightSmoothing + *entry.emaCharFlightMs * (1.0 - kWordFlightSmoothing)
                    : perChar;
        }
        if (entry.firstObservedMs == 0) entry.firstObservedMs = ts;
        entry.lastObservationMs = ts;

        auto& day = result.daily[{dayKeys.of(ts), word}];
        day.totalObservations += 1;
        if (correct) day.totalCorrect += 1;
        if (durationValid) {
            day.sumDurationMs += static_cast<double>(*duration);
            day.sumCharCount += charCount;
        }
    }
    return result;
}

void applyM35WordMastery(Connection& db, const std::set<std::string>& drillWords,
                         const std::set<M35WordDailyKey>& drillWordDays) {
    const M35WordRecompute recomputed = recomputeM35WordMastery(db, drillWords);
    for (const std::string& word : drillWords) {
        if (!db.fetchOne<int>(R"sql(SELECT 1 FROM user_word_mastery WHERE word = ?1)sql", word)) continue;
        const auto found = recomputed.words.find(word);
        const M35WordMasteryAggregate entry = found == recomputed.words.end() ? M35WordMasteryAggregate{} : found->second;
        db.run(R"sql(
UPDATE user_word_mastery SET total_observations = ?2, total_correct = ?3, passive_observation_count = ?4,
    sum_duration_ms = ?5, sum_char_count = ?6, ema_char_flight_ms = ?7, first_observed_ms = ?8,
    last_observation_ms = ?9, mastery_score = NULL, recent_mastery = NULL, frequency_weight_norm = NULL,
    last_mastery_compute_ms = NULL
WHERE word = ?1)sql",
               word, entry.totalObservations, entry.totalCorrect, entry.passiveObservationCount, entry.sumDurationMs,
               entry.sumCharCount, entry.emaCharFlightMs, entry.firstObservedMs, entry.lastObservationMs);
    }
    for (const M35WordDailyKey& key : drillWordDays) {
        if (!db.fetchOne<int>(R"sql(SELECT 1 FROM user_word_mastery_daily WHERE date = ?1 AND word = ?2)sql", key.date,
                              key.word)) {
            continue;
        }
        const auto found = recomputed.daily.find(key);
        const M35WordMasteryAggregate entry = found == recomputed.daily.end() ? M35WordMasteryAggregate{} : found->second;
        db.run(R"sql(
UPDATE user_word_mastery_daily SET sum_duration_ms = ?3, sum_char_count = ?4, correct_count = ?5, total_count = ?6
WHERE date = ?1 AND word = ?2)sql",
               key.date, key.word, entry.sumDurationMs, entry.sumCharCount, entry.totalCorrect,
               entry.totalObservations);
    }
}

// ---- The scan ----

namespace {

M35DrillEvent decodeDrillEvent(Statement& row, const LocalDayKeys& dayKeys) {
    M35DrillEvent event;
    event.id = row.column<std::int64_t>(0);
    event.timestamp = row.column<std::optional<std::int64_t>>(1).value_or(0);
    event.inputSourceId = text::trimmed(row.column<std::optional<std::string>>(3).value_or(""));
    if (event.inputSourceId.empty()) event.inputSourceId = "unknown";
    event.word = text::lowercased(row.column<std::optional<std::string>>(4).value_or(""));
    event.characters = text::characters(event.word);
    event.wasCorrected = row.column<std::optional<bool>>(5).value_or(false);
    event.wasMisspelled = row.column<std::optional<bool>>(6).value_or(false);
    const auto positions = decodeJSONArray<std::int64_t>(row.column<std::optional<std::string>>(7));
    event.errorPositions.insert(positions.begin(), positions.end());
    event.errorKeys = row.column<std::optional<std::string>>(8);
    event.intendedKeys = row.column<std::optional<std::string>>(9);
    event.durationMs = row.column<std::optional<std::int64_t>>(10);
    event.errorTypes = row.column<std::optional<std::string>>(11);
    event.day = dayKeys.of(event.timestamp);
    return event;
}

}  // namespace

void recomputeDrillWriteback(Connection& db) {
    M35Contributions contributions;
    bool sawDrillRow = false;
    {
        auto rows = db.prepare(R"sql(
SELECT id, timestamp, app_bundle_id, input_source_id, final_word, was_corrected, was_misspelled, error_positions,
       error_keys, intended_keys, duration_ms, error_types
FROM word_events WHERE app_bundle_id = ?1 ORDER BY id ASC)sql");
        rows.bindAll(kDrillBundleId);
        const LocalDayKeys dayKeys;
        while (rows.step()) {
            sawDrillRow = true;
            const M35DrillEvent event = decodeDrillEvent(rows, dayKeys);
            accumulateM35Transitions(event, contributions);
            accumulateM35Trigrams(event, contributions);
            accumulateM35KeyStats(event, contributions);
            accumulateM35ErrorKinds(event, contributions);
            accumulateM35Words(event, contributions);
        }
    }
    if (!sawDrillRow) return;
    applyM35Transitions(db, contributions);
    applyM35Trigrams(db, contributions);
    applyM35KeyStats(db, contributions);
    applyM35WordMastery(db, contributions.drillWords, contributions.drillWordDays);
}

}  // namespace tarnwick::app_migrations

namespace tarnwick::migration_bodies {

void v74_drill_writeback_aggregation_recompute(Connection& db) {
    app_migrations::snapshotPreM35Tables(db);
    const auto wordEvents = db.fetchOne<std::optional<std::int64_t>>(R"sql(SELECT COUNT(*) FROM word_events)sql");
    if (!wordEvents || !*wordEvents || **wordEvents < 1) return;
    db.run(R"sql(
UPDATE word_events SET trigram_aggregated_at_ms = COALESCE(trigram_aggregated_at_ms, timestamp)
WHERE app_bundle_id = ?1)sql",
           migration_support::kDrillBundleId);
    app_migrations::recomputeDrillWriteback(db);
}

}  // namespace tarnwick::migration_bodies
