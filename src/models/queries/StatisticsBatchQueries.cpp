#include "models/queries/StatisticsBatchQueries.hpp"

#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <functional>
#include <string>
#include <tuple>
#include <unordered_map>

#include "models/queries/KeystrokeReplayRetention.hpp"
#include "models/records/AggregateStatRecords.hpp"
#include "models/records/KeystrokeReplay.hpp"
#include "shared/MonotonicClock.hpp"
#include "shared/Preferences.hpp"
#include "shared/UnicodeText.hpp"
#include "vocabulary/KeyboardGeometry.hpp"

namespace tarnwick::statistics_batch_queries {
namespace {

constexpr const char* kUnknownSource = "unknown";

struct TupleHash {
    template <typename... T>
    std::size_t operator()(const std::tuple<T...>& key) const {
        std::size_t seed = 0;
        std::apply([&](const auto&... part) {
            ((seed ^= std::hash<std::decay_t<decltype(part)>>{}(part) + 0x9e3779b97f4a7c15ULL + (seed << 6) +
                      (seed >> 2)),
             ...);
        }, key);
        return seed;
    }
};

template <typename Key, typename Value>
using GroupMap = std::unordered_map<Key, Value, TupleHash>;

struct Flights {
    double sum = 0;
    double sumSquared = 0;
    std::int64_t count = 0;

    void add(std::optional<double> duration, std::optional<double> cap) {
        if (!duration || *duration <= kMinimumFlightMs) return;
        const double value = cap ? std::min(*cap, *duration) : *duration;
        sum += value;
        sumSquared += value * value;
        count += 1;
    }
};

// The key tables' input source: trimmed; absent or blank is "unknown".
std::string keySource(const std::optional<std::string>& source) {
    if (!source) return kUnknownSource;
    std::string trimmed = text::trimmed(*source);
    return trimmed.empty() ? std::string(kUnknownSource) : trimmed;
}

std::string otherSource(const std::optional<std::string>& source) { return source ? *source : kUnknownSource; }

std::int64_t normalizedKeycode(std::optional<std::int64_t> keycode) { return keycode && *keycode >= 0 ? *keycode : -1; }

constexpr const char* kKeyStatsUpsert = R"sql(
INSERT INTO key_stats_v2 (keycode, input_source_id, key_char, modifier_flags, total_presses, correct_presses,
    confidence_score, avg_press_duration_ms, last_updated, last_confidence_score, sum_squared_flight_ms,
    sum_flight_ms, flight_count)
VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, NULL, ?, ?, ?)
ON CONFLICT (keycode, input_source_id, key_char, modifier_flags) DO UPDATE SET
    last_confidence_score = key_stats_v2.confidence_score,
    total_presses = key_stats_v2.total_presses + excluded.total_presses,
    correct_presses = MIN(key_stats_v2.total_presses + excluded.total_presses,
                          MAX(0, key_stats_v2.correct_presses + excluded.correct_presses)),
    confidence_score = CASE WHEN key_stats_v2.total_presses + excluded.total_presses > 0
        THEN CAST(MIN(key_stats_v2.total_presses + excluded.total_presses,
                      MAX(0, key_stats_v2.correct_presses + excluded.correct_presses)) AS REAL)
             / (key_stats_v2.total_presses + excluded.total_presses)
        ELSE 0.0 END,
    avg_press_duration_ms = CASE
        WHEN excluded.avg_press_duration_ms IS NULL THEN key_stats_v2.avg_press_duration_ms
        WHEN key_stats_v2.total_presses + excluded.total_presses > 0 THEN
            (COALESCE(key_stats_v2.avg_press_duration_ms, 0.0) * key_stats_v2.total_presses
             + excluded.avg_press_duration_ms * excluded.total_presses)
            / (key_stats_v2.total_presses + excluded.total_presses)
        ELSE key_stats_v2.avg_press_duration_ms END,
    sum_flight_ms = COALESCE(key_stats_v2.sum_flight_ms, 0) + COALESCE(excluded.sum_flight_ms, 0),
    sum_squared_flight_ms = COALESCE(key_stats_v2.sum_squared_flight_ms, 0) + COALESCE(excluded.sum_squared_flight_ms, 0),
    flight_count = COALESCE(key_stats_v2.flight_count, 0) + COALESCE(excluded.flight_count, 0),
    last_updated = excluded.last_updated
)sql";

constexpr const char* kKeyStatsDailyUpsert = R"sql(
INSERT INTO key_stats_daily (date, keycode, input_source_id, key_char, total_presses, correct_presses,
    sum_flight_ms, sum_squared_flight_ms, flight_count)
VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)
ON CONFLICT DO UPDATE SET
    total_presses = total_presses + excluded.total_presses,
    correct_presses = MIN(total_presses + excluded.total_presses, MAX(0, correct_presses + excluded.correct_presses)),
    sum_flight_ms = sum_flight_ms + excluded.sum_flight_ms,
    sum_squared_flight_ms = sum_squared_flight_ms + excluded.sum_squared_flight_ms,
    flight_count = flight_count + excluded.flight_count
)sql";

constexpr const char* kFingerStatsUpsert = R"sql(
INSERT INTO finger_stats (finger_id, input_source_id, finger_name, total_presses, correct_presses, accuracy_pct,
    avg_speed_ms, weakest_key)
VALUES (?, ?, ?, ?, ?, CASE WHEN ? > 0 THEN (CAST(? AS REAL) / CAST(? AS REAL)) * 100.0 ELSE 0.0 END, NULL, NULL)
ON CONFLICT (finger_id, input_source_id) DO UPDATE SET
    finger_name = excluded.finger_name,
    total_presses = finger_stats.total_presses + excluded.total_presses,
    correct_presses = finger_stats.correct_presses + excluded.correct_presses,
    accuracy_pct = CASE WHEN finger_stats.total_presses + excluded.total_presses > 0
        THEN (CAST(finger_stats.correct_presses + excluded.correct_presses AS REAL)
              / CAST(finger_stats.total_presses + excluded.total_presses AS REAL)) * 100.0
        ELSE 0.0 END
)sql";

constexpr const char* kTransitionUpsert = R"sql(
INSERT INTO letter_transitions (from_char, to_char, input_source_id, error_count, total_count, error_rate,
    last_updated, last_error_rate, sum_flight_ms, sum_squared_flight_ms, flight_count)
VALUES (?, ?, ?, ?, ?, CASE WHEN ? > 0 THEN CAST(? AS REAL) / CAST(? AS REAL) ELSE 0.0 END, ?, NULL, ?, ?, ?)
ON CONFLICT (from_char, to_char, input_source_id) DO UPDATE SET
    last_error_rate = letter_transitions.error_rate,
    error_count = letter_transitions.error_count + excluded.error_count,
    total_count = letter_transitions.total_count + excluded.total_count,
    error_rate = CASE WHEN letter_transitions.total_count + excluded.total_count > 0
        THEN CAST(letter_transitions.error_count + excluded.error_count AS REAL)
             / CAST(letter_transitions.total_count + excluded.total_count AS REAL)
        ELSE 0.0 END,
    last_updated = excluded.last_updated,
    sum_flight_ms = letter_transitions.sum_flight_ms + excluded.sum_flight_ms,
    sum_squared_flight_ms = letter_transitions.sum_squared_flight_ms + excluded.sum_squared_flight_ms,
    flight_count = letter_transitions.flight_count + excluded.flight_count
)sql";

constexpr const char* kTransitionDailyUpsert = R"sql(
INSERT INTO letter_transitions_daily (date, from_char, to_char, input_source_id, error_count, total_count,
    sum_flight_ms, sum_squared_flight_ms, flight_count)
VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)
ON CONFLICT (date, from_char, to_char, input_source_id) DO UPDATE SET
    error_count = letter_transitions_daily.error_count + excluded.error_count,
    total_count = letter_transitions_daily.total_count + excluded.total_count,
    sum_flight_ms = letter_transitions_daily.sum_flight_ms + excluded.sum_flight_ms,
    sum_squared_flight_ms = letter_transitions_daily.sum_squared_flight_ms + excluded.sum_squared_flight_ms,
    flight_count = letter_transitions_daily.flight_count + excluded.flight_count
)sql";

template <typename Groups, typename Bind>
void writeGroups(Connection& db, const char* sql, const Groups& groups, Bind&& bind) {
    auto statement = db.cached(sql);
    for (const auto& [identity, aggregate] : groups) {
        statement->reset();
        bind(*statement, identity, aggregate);
        statement->run();
    }
}

struct TransitionAggregate {
    std::int64_t totalCount = 0;
    std::int64_t errorCount = 0;
    Flights flights;
};

}  // namespace

void upsertKeyStatsBatch(const std::vector<KeyStatBatchInput>& inputs, std::int64_t lastUpdatedMs, Connection& db,
                         double flightCapMs) {
    if (inputs.empty()) return;
    struct Aggregate {
        std::int64_t totalPresses = 0;
        std::int64_t correctPresses = 0;
        double durationWeightedTotal = 0;
        bool hasDuration = false;
        Flights flights;
    };
    using Identity = std::tuple<std::int64_t, std::string, std::string, std::int64_t>;
    const auto& model = KeyboardGeometry::qwerty();
    GroupMap<Identity, Aggregate> groups;
    groups.reserve(inputs.size());
    for (const auto& input : inputs) {
        const std::int64_t keycode = normalizedKeycode(input.keycode);
        std::string character = input.character;
        if (keycode >= 0 && keycode <= 65535) {
            if (auto label = model.keyForKeycode.find(static_cast<std::uint16_t>(keycode));
                label != model.keyForKeycode.end()) {
                character = label->second;
            }
        }
        auto& group = groups[Identity{keycode, keySource(input.inputSourceId), character, input.modifierFlags}];
        group.totalPresses += 1;
        if (input.correct) group.correctPresses += 1;
        if (input.durationMs && *input.durationMs > 0) {
            group.durationWeightedTotal += *input.durationMs;
            group.hasDuration = true;
            group.flights.add(input.durationMs, flightCapMs);
        }
    }
    writeGroups(db, kKeyStatsUpsert, groups, [&](Statement& s, const Identity& id, const Aggregate& a) {
        const double confidence =
            a.totalPresses < 1
                ? 0.0
                : static_cast<double>(std::min(std::max<std::int64_t>(a.correctPresses, 0), a.totalPresses)) /
                      static_cast<double>(a.totalPresses);
        const double average =
            a.durationWeightedTotal / static_cast<double>(std::max<std::int64_t>(a.totalPresses, 1));
        s.bindAll(std::get<0>(id), std::get<1>(id), std::get<2>(id), std::get<3>(id), a.totalPresses,
                  a.correctPresses, confidence, average, lastUpdatedMs, a.flights.sumSquared, a.flights.sum,
                  a.flights.count);
        if (!a.hasDuration) s.bind(8, nullptr);  // no average without a positive duration
    });
}

void upsertKeyStatsDailyBatch(const std::vector<KeyStatDailyBatchInput>& inputs, Connection& db, double flightCapMs) {
    if (inputs.empty()) return;
    struct Aggregate {
        std::int64_t totalPresses = 0;
        std::int64_t correctPresses = 0;
        Flights flights;
    };
    using Identity = std::tuple<std::string, std::int64_t, std::string, std::string>;
    GroupMap<Identity, Aggregate> groups;
    groups.reserve(inputs.size());
    for (const auto& input : inputs) {
        auto& group = groups[Identity{input.date, normalizedKeycode(input.keycode), keySource(input.inputSourceId),
                                      input.character}];
        group.totalPresses += 1;
        if (input.correct) group.correctPresses += 1;
        group.flights.add(input.durationMs, flightCapMs);
    }
    writeGroups(db, kKeyStatsDailyUpsert, groups, [](Statement& s, const Identity& id, const Aggregate& a) {
        s.bindAll(std::get<0>(id), std::get<1>(id), std::get<2>(id), std::get<3>(id), a.totalPresses,
                  a.correctPresses, a.flights.sum, a.flights.sumSquared, a.flights.count);
    });
}

void upsertFingerStatsBatch(const std::vector<FingerStatBatchInput>& inputs, Connection& db) {
    if (inputs.empty()) return;
    struct Aggregate {
        std::string fingerName;
        std::int64_t totalPresses = 0;
        std::int64_t correctPresses = 0;
    };
    using Identity = std::tuple<std::int64_t, std::string>;
    GroupMap<Identity, Aggregate> groups;
    groups.reserve(inputs.size());
    for (const auto& input : inputs) {
        auto [entry, inserted] = groups.try_emplace(Identity{input.fingerId, otherSource(input.inputSourceId)});
        if (inserted) entry->second.fingerName = input.fingerName;
        entry->second.totalPresses += 1;
        if (input.correct) entry->second.correctPresses += 1;
    }
    writeGroups(db, kFingerStatsUpsert, groups, [](Statement& s, const Identity& id, const Aggregate& a) {
        s.bindAll(std::get<0>(id), std::get<1>(id), a.fingerName, a.totalPresses, a.correctPresses, a.totalPresses,
                  a.correctPresses, a.totalPresses);
    });
}

std::string normalizeTransitionChar(const std::string& text) {
    if (text.empty() || text::prefixCharacters(text, 1) != text) return text;
    const auto& letters = KeyboardGeometry::qwerty().fingerForKey;
    if (letters.contains(text)) return text;
    const auto unicode = icu::UnicodeString::fromUTF8(text);
    if (!u_isalpha(unicode.char32At(0))) return text;
    std::string folded = text::lowercased(text::foldDiacritics(text));
    if (text::prefixCharacters(folded, 1) == folded && letters.contains(folded)) return folded;
    return text;
}

void upsertLetterTransitionBatch(const std::vector<TransitionBatchInput>& inputs, std::int64_t lastUpdatedMs,
                                 Connection& db) {
    if (inputs.empty()) return;
    using Identity = std::tuple<std::string, std::string, std::string>;
    using DailyIdentity = std::tuple<std::string, std::string, std::string, std::string>;
    GroupMap<Identity, TransitionAggregate> groups;
    GroupMap<DailyIdentity, TransitionAggregate> dailyGroups;
    groups.reserve(inputs.size());
    dailyGroups.reserve(inputs.size());
    const auto count = [](TransitionAggregate& a, const TransitionBatchInput& input) {
        a.totalCount += 1;
        if (input.wasError) a.errorCount += 1;
        a.flights.add(input.flightMs, std::nullopt);
    };
    for (const auto& input : inputs) {
        const std::string from = normalizeTransitionChar(input.fromChar);
        const std::string to = normalizeTransitionChar(input.toChar);
        const std::string source = otherSource(input.inputSourceId);
        count(groups[Identity{from, to, source}], input);
        if (input.date) count(dailyGroups[DailyIdentity{*input.date, from, to, source}], input);
    }
    writeGroups(db, kTransitionUpsert, groups, [&](Statement& s, const Identity& id, const TransitionAggregate& a) {
        s.bindAll(std::get<0>(id), std::get<1>(id), std::get<2>(id), a.errorCount, a.totalCount, a.totalCount,
                  a.errorCount, a.totalCount, lastUpdatedMs, a.flights.sum, a.flights.sumSquared, a.flights.count);
    });
    if (dailyGroups.empty()) return;
    writeGroups(db, kTransitionDailyUpsert, dailyGroups,
                [](Statement& s, const DailyIdentity& id, const TransitionAggregate& a) {
                    s.bindAll(std::get<0>(id), std::get<1>(id), std::get<2>(id), std::get<3>(id), a.errorCount,
                              a.totalCount, a.flights.sum, a.flights.sumSquared, a.flights.count);
                });
}

namespace {

// The daily counter of an error kind; none for kinds that have none.
std::optional<std::int64_t> DailyStat::* dailyErrorCounter(std::string_view kind) {
    if (kind == "substitution") return &DailyStat::substitutionCount;
    if (kind == "transposition") return &DailyStat::transpositionCount;
    if (kind == "omission") return &DailyStat::omissionCount;
    if (kind == "insertion") return &DailyStat::insertionCount;
    if (kind == "anticipation") return &DailyStat::anticipationCount;
    if (kind == "doubledKey") return &DailyStat::doubledKeyCount;
    return nullptr;
}

}  // namespace

void recordDailyWordOutcome(const std::string& dayKey, const std::string& inputSourceId, bool wasCorrected,
                            const std::optional<std::vector<std::string>>& errorTypes, Connection& db) {
    auto existing = fetchRecordByKey<DailyStat>(db, dayKey, inputSourceId);
    DailyStat row;
    if (existing) {
        row = std::move(*existing);
        row.totalWords += 1;
        if (wasCorrected) {
            row.totalCorrections = row.totalCorrections.value_or(0) + 1;
            row.currentStreak = 0;
        } else {
            row.correctWords += 1;
            row.currentStreak = row.currentStreak.value_or(0) + 1;
            if (!row.longestStreak || *row.longestStreak < *row.currentStreak) row.longestStreak = row.currentStreak;
        }
        row.accuracyPct = static_cast<double>(row.correctWords) / static_cast<double>(row.totalWords) * 100.0;
    } else {
        row.date = dayKey;
        row.inputSourceId = inputSourceId;
        row.totalWords = 1;
        row.correctWords = wasCorrected ? 0 : 1;
        row.currentStreak = row.correctWords;
        row.longestStreak = row.correctWords;
        row.totalCorrections = wasCorrected ? 1 : 0;
        row.accuracyPct = wasCorrected ? 0.0 : 100.0;
        row.totalKeystrokes = 0;
        row.correctionKeystrokes = 0;
        row.backspaceCount = 0;
        row.misspelledWords = 0;
    }
    if (errorTypes) {
        for (const auto& kind : *errorTypes) {
            if (auto counter = dailyErrorCounter(kind)) row.*counter = (row.*counter).value_or(0) + 1;
        }
    }
    if (existing) {
        updateRecord(db, row);
    } else {
        insertRecord(db, row);
    }
}

void insertKeystrokeReplay(KeystrokeReplay& replay, Connection& db) {
    const auto setting = Preferences::standard().object(kReplayPersistenceEnabledKey);
    if (setting && !(setting->is_boolean() && setting->get<bool>())) return;
    keystroke_replay_retention::pruneKeystrokeReplayIfDue(currentTimeMs(), db);
    replay.id.reset();
    insertRecord(db, replay);
}

}  // namespace tarnwick::statistics_batch_queries
