#include "diagnosis/DiagnosisEngine.hpp"

#include <chrono>
#include <functional>
#include <limits>
#include <set>
#include <vector>

#include <nlohmann/json.hpp>

#include "capture/LayoutResolver.hpp"
#include "diagnosis/MotorClassifier.hpp"
#include "models/records/WordEvent.hpp"
#include "shared/UnicodeText.hpp"

namespace tarnwick::DiagnosisEngine {
namespace {

// Layout resolutions of one sweep, an unresolvable id cached as such.
class ResolutionCache {
public:
    const LayoutResolver::Resolution* find(const std::string& inputSourceID) {
        auto found = cache_.find(inputSourceID);
        if (found == cache_.end()) found = cache_.emplace(inputSourceID, LayoutResolver::resolve(inputSourceID)).first;
        return found->second ? &*found->second : nullptr;
    }

private:
    std::unordered_map<std::string, std::optional<LayoutResolver::Resolution>> cache_;
};

bool isTrigramText(std::string_view text) {
    for (const char c : text) {
        if (!((c >= 'a' && c <= 'z') || c == '\'')) return false;
    }
    return true;
}

std::optional<std::vector<std::string>> decodeTextArray(const std::string& text) {
    auto json = nlohmann::json::parse(text, nullptr, false);
    if (json.is_discarded() || !json.is_array()) return std::nullopt;
    std::vector<std::string> values;
    for (const auto& element : json) {
        if (!element.is_string()) return std::nullopt;
        values.push_back(element.get<std::string>());
    }
    return values;
}

std::optional<std::vector<std::int64_t>> decodeIntegerArray(const std::string& text) {
    auto json = nlohmann::json::parse(text, nullptr, false);
    if (json.is_discarded() || !json.is_array()) return std::nullopt;
    std::vector<std::int64_t> values;
    for (const auto& element : json) {
        if (!element.is_number_integer()) return std::nullopt;
        values.push_back(element.get<std::int64_t>());
    }
    return values;
}

}  // namespace

std::size_t BigramClassificationKeyHash::operator()(const BigramClassificationKey& key) const {
    const std::hash<std::string> hash;
    std::size_t seed = hash(key.from);
    seed ^= hash(key.to) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    seed ^= hash(key.inputSourceID) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    return seed;
}

void recordWordTrigrams(const WordEvent& word, Connection& db) {
    if (!word.inputSourceId) return;
    const auto characters = text::characters(text::lowercased(word.finalWord));
    if (characters.size() < 3) return;
    const auto decoded = word.decodeErrorPositions();
    const std::set<std::int64_t> positions = decoded ? std::set<std::int64_t>(decoded->begin(), decoded->end())
                                                     : std::set<std::int64_t>();
    for (std::size_t i = 0; i + 3 <= characters.size(); ++i) {
        const std::string trigram = characters[i] + characters[i + 1] + characters[i + 2];
        if (!isTrigramText(trigram)) continue;
        const auto start = static_cast<std::int64_t>(i);
        const auto inside = positions.lower_bound(start);
        const std::int64_t error = inside != positions.end() && *inside < start + 3 ? 1 : 0;
        db.run("INSERT INTO letter_trigrams (input_source_id, trigram, total_count, error_count, last_observation_ms, "
               "pathology_class, pathology_severity) VALUES (?, ?, 1, ?, ?, NULL, 0) "
               "ON CONFLICT (input_source_id, trigram) DO UPDATE SET "
               "total_count = total_count + excluded.total_count, error_count = error_count + excluded.error_count, "
               "last_observation_ms = MAX(last_observation_ms, excluded.last_observation_ms)",
               *word.inputSourceId, trigram, error, word.timestamp);
    }
}

void classifyPendingTrigrams(Connection& db) {
    struct Pending {
        std::int64_t id;
        std::string trigram;
        std::string inputSourceID;
    };
    std::vector<Pending> pending;
    {
        auto select = db.prepare("SELECT rowid, trigram, input_source_id FROM letter_trigrams "
                                 "WHERE pathology_class IS NULL");
        while (select.step()) pending.push_back({select.columnInt64(0), select.columnText(1), select.columnText(2)});
    }
    if (pending.empty()) return;
    ResolutionCache layouts;
    for (const auto& row : pending) {
        const auto* resolution = layouts.find(row.inputSourceID);
        if (!resolution) continue;
        const auto result = MotorClassifier::classifyTrigram(row.trigram, resolution->positionMap);
        db.run("UPDATE letter_trigrams SET pathology_class = ?, pathology_severity = ? WHERE rowid = ?",
               std::string(rawValue(result.pathology)), result.severity, row.id);
    }
}

void addRolloverEvidence(Connection& db, std::int64_t afterId, std::int64_t throughId, RolloverEvidence& evidence) {
    auto select = db.prepare(
        "SELECT input_source_id, final_word, error_positions, error_types FROM word_events "
        "WHERE id > ? AND id <= ? AND error_types IS NOT NULL AND error_positions IS NOT NULL "
        // Only a listed transposition counts; the test spares decoding the rest.
        "AND error_types LIKE '%transposition%' "
        "AND (event_source = 'passive' "
        "OR (event_source = 'legacy' AND classification_source IN ('legacy_detect', 'pipeline_v1')) "
        "OR (event_source IS NULL AND classification_source = 'legacy_detect')) "
        "AND (app_bundle_id IS NULL OR app_bundle_id != 'com.tarnwick.drill')");
    select.bindAll(afterId, throughId);
    while (select.step()) {
        if (select.isNull(0)) continue;
        const std::string source = select.columnText(0);
        const auto characters = text::characters(text::lowercased(select.columnText(1)));
        if (characters.size() < 2) continue;
        const auto positions = decodeIntegerArray(select.columnText(2));
        const auto types = decodeTextArray(select.columnText(3));
        if (!positions || !types) continue;
        for (std::size_t k = 0; k < types->size(); ++k) {
            if ((*types)[k] != "transposition" || k >= positions->size()) continue;
            const std::int64_t p = (*positions)[k];
            if (p < 0 || p + 1 >= static_cast<std::int64_t>(characters.size())) continue;
            const auto at = static_cast<std::size_t>(p);
            ++evidence[{characters[at], characters[at + 1], source}];
        }
    }
}

RolloverEvidence loadRolloverEvidence(Connection& db) {
    RolloverEvidence evidence;
    addRolloverEvidence(db, std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max(),
                        evidence);
    return evidence;
}

namespace {
constexpr const char* kTransitionsToClassify =
    "FROM letter_transitions WHERE classifier_version IS NULL OR classifier_version < ? "
    "OR pathology_class = 'unclassified'";

struct TransitionRow {
    std::int64_t id;
    std::string fromChar, toChar, inputSourceID;
    std::int64_t errorCount, totalCount;
    double sumFlightMs;
    std::int64_t flightCount;

    double meanFlightMs() const {
        return flightCount >= 1 ? sumFlightMs / static_cast<double>(flightCount)
                                : std::numeric_limits<double>::infinity();
    }
};

std::vector<TransitionRow> transitionsToClassify(Connection& db) {
    auto select = db.prepare(
        std::string("SELECT rowid, from_char, to_char, input_source_id, error_count, total_count, sum_flight_ms, "
                    "flight_count ") +
        kTransitionsToClassify);
    select.bindAll(kMotorClassifierVersion);
    std::vector<TransitionRow> rows;
    while (select.step()) {
        rows.push_back({select.columnInt64(0), select.columnText(1), select.columnText(2), select.columnText(3),
                        select.columnInt64(4), select.columnInt64(5), select.isNull(6) ? 0.0 : select.columnDouble(6),
                        select.isNull(7) ? 0 : select.columnInt64(7)});
    }
    return rows;
}
}  // namespace

bool hasTransitionsToClassify(Connection& db) {
    return db.fetchOne<std::int64_t>(std::string("SELECT EXISTS (SELECT 1 ") + kTransitionsToClassify + ")",
                                     kMotorClassifierVersion)
               .value_or(0) != 0;
}

bool rolloverEvidenceMatters(Connection& db) {
    ResolutionCache layouts;
    for (const auto& row : transitionsToClassify(db)) {
        // The rollover rule needs these counts whatever the evidence: most
        // pairs fail here, before any layout is resolved.
        if (row.totalCount < 200 || row.errorCount < 5) continue;
        const auto* resolution = layouts.find(row.inputSourceID);
        if (!resolution) continue;
        // Evidence only ever raises a pair to rollover: a pair that is not one
        // with all its errors counted as transpositions cannot become one.
        const auto best =
            MotorClassifier::classifyTransition(row.fromChar, row.toChar, resolution->positionMap, row.totalCount,
                                                row.errorCount, row.meanFlightMs(), row.errorCount);
        if (best.pathology == PathologyClass::rollover) return true;
    }
    return false;
}

void classifyTransitions(Connection& db, std::int64_t nowMs, const RolloverEvidence* preloaded) {
    const auto rows = transitionsToClassify(db);
    RolloverEvidence loaded;
    if (!preloaded && !rows.empty()) loaded = loadRolloverEvidence(db);
    const RolloverEvidence& evidence = preloaded ? *preloaded : loaded;
    ResolutionCache layouts;
    for (const auto& row : rows) {
        const auto* resolution = layouts.find(row.inputSourceID);
        if (!resolution) continue;
        const auto found =
            evidence.find({text::lowercased(row.fromChar), text::lowercased(row.toChar), row.inputSourceID});
        const std::int64_t rollovers = found == evidence.end() ? 0 : found->second;
        const auto result =
            MotorClassifier::classifyTransition(row.fromChar, row.toChar, resolution->positionMap, row.totalCount,
                                                row.errorCount, row.meanFlightMs(), rollovers);
        db.run("UPDATE letter_transitions SET pathology_class = ?, pathology_severity = ?, classifier_version = ?, "
               "classifier_layout_family = ? WHERE rowid = ?",
               std::string(rawValue(result.pathology)), result.severity, kMotorClassifierVersion,
               std::string(rawValue(resolution->family)), row.id);
    }
    db.run("INSERT INTO motor_classifier_version_state (id, last_completed_version, last_completed_ms, snapshot_hash) "
           "VALUES (1, ?, ?, ?) ON CONFLICT (id) DO UPDATE SET last_completed_version = excluded.last_completed_version, "
           "last_completed_ms = excluded.last_completed_ms, snapshot_hash = excluded.snapshot_hash",
           kMotorClassifierVersion, nowMs, std::string(kMotorClassifierSnapshotHash));
}

void classifyTransitions(Connection& db) {
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    classifyTransitions(db, static_cast<std::int64_t>(now));
}

void classifyShiftedKeys(Connection& db) {
    struct Row {
        std::int64_t id;
        std::string keyChar, inputSourceID;
        std::int64_t modifierFlags, totalPresses, correctPresses;
    };
    const auto readRows = [&db](std::string_view sql) {
        std::vector<Row> rows;
        auto select = db.prepare(sql);
        while (select.step()) {
            rows.push_back({select.columnInt64(0), select.columnText(1), select.columnText(2), select.columnInt64(3),
                            select.columnInt64(4), select.columnInt64(5)});
        }
        return rows;
    };
    constexpr std::string_view kColumns =
        "SELECT rowid, key_char, input_source_id, modifier_flags, total_presses, correct_presses FROM key_stats_v2";
    const auto candidates = readRows(std::string(kColumns) +
                                     " WHERE pathology_class IS NULL OR pathology_class IN ('unclassified', "
                                     "'shift_chord')");
    if (candidates.empty()) return;

    std::unordered_map<std::string, MotorClassifier::Baseline> baselines;  // source + '\n' + key
    for (const auto& row : readRows(kColumns)) {
        if (row.modifierFlags != 0 || row.keyChar != text::lowercased(row.keyChar)) continue;
        baselines[row.inputSourceID + '\n' + row.keyChar] = {row.totalPresses,
                                                             std::max<std::int64_t>(row.totalPresses -
                                                                                        row.correctPresses,
                                                                                    0)};
    }
    for (const auto& row : candidates) {
        if (row.modifierFlags == 0 || text::characterCount(row.keyChar) != 1) continue;
        std::optional<MotorClassifier::Baseline> baseline;
        if (const auto plain = MotorClassifier::baselineCharacter(row.keyChar)) {
            if (const auto found = baselines.find(row.inputSourceID + '\n' + *plain); found != baselines.end())
                baseline = found->second;
        }
        const auto result =
            MotorClassifier::classifyShiftedKey(row.keyChar, row.totalPresses, row.correctPresses, baseline);
        db.run("UPDATE key_stats_v2 SET pathology_class = ?, pathology_severity = ? WHERE rowid = ?",
               std::string(rawValue(result.pathology)), result.severity, row.id);
    }
}

}  // namespace tarnwick::DiagnosisEngine
