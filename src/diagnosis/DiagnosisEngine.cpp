#include "diagnosis/DiagnosisEngine.hpp"

#include <chrono>
#include <functional>
#include <limits>
#include <set>
#include <vector>

#include <nlohmann/json.hpp>

#include "capture/LayoutResolver.hpp"
#include "diagnosis/MotorClassifier.hpp"
#include "models/queries/DiagnosisEngineQueries.hpp"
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

std::optional<std::vector<std::string>> decodeTextArray(std::string_view text) {
    auto json = nlohmann::json::parse(text, nullptr, false);
    if (json.is_discarded() || !json.is_array()) return std::nullopt;
    std::vector<std::string> values;
    for (const auto& element : json) {
        if (!element.is_string()) return std::nullopt;
        values.push_back(element.get<std::string>());
    }
    return values;
}

std::optional<std::vector<std::int64_t>> decodeIntegerArray(std::string_view text) {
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
        diagnosis_engine_queries::recordTrigram(db, *word.inputSourceId, trigram, error, word.timestamp);
    }
}

void classifyPendingTrigrams(Connection& db) {
    const auto pending = diagnosis_engine_queries::unclassifiedTrigrams(db);
    if (pending.empty()) return;
    ResolutionCache layouts;
    for (const auto& row : pending) {
        const auto* resolution = layouts.find(row.inputSourceId);
        if (!resolution) continue;
        const auto result = MotorClassifier::classifyTrigram(row.trigram, resolution->positionMap);
        diagnosis_engine_queries::setTrigramPathology(db, row.rowid, result.pathology, result.severity);
    }
}

void addRolloverEvidence(Connection& db, std::int64_t afterId, std::int64_t throughId, RolloverEvidence& evidence) {
    diagnosis_engine_queries::forEachTranspositionWord(
        db, afterId, throughId, [&](const diagnosis_engine_queries::TranspositionWord& word) {
            if (!word.inputSourceId) return;
            const std::string source(*word.inputSourceId);
            const auto characters = text::characters(text::lowercased(word.finalWord));
            if (characters.size() < 2) return;
            const auto positions = decodeIntegerArray(word.errorPositions);
            const auto types = decodeTextArray(word.errorTypes);
            if (!positions || !types) return;
            for (std::size_t k = 0; k < types->size(); ++k) {
                if ((*types)[k] != "transposition" || k >= positions->size()) continue;
                const std::int64_t p = (*positions)[k];
                if (p < 0 || p + 1 >= static_cast<std::int64_t>(characters.size())) continue;
                const auto at = static_cast<std::size_t>(p);
                ++evidence[{characters[at], characters[at + 1], source}];
            }
        });
}

RolloverEvidence loadRolloverEvidence(Connection& db) {
    RolloverEvidence evidence;
    addRolloverEvidence(db, std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max(),
                        evidence);
    return evidence;
}

namespace {

double meanFlightMs(const diagnosis_engine_queries::TransitionToClassify& row) {
    return row.flightCount >= 1 ? row.sumFlightMs / static_cast<double>(row.flightCount)
                                : std::numeric_limits<double>::infinity();
}

}  // namespace

bool hasTransitionsToClassify(Connection& db) {
    return diagnosis_engine_queries::hasTransitionsToClassify(db, kMotorClassifierVersion);
}

bool rolloverEvidenceMatters(Connection& db) {
    ResolutionCache layouts;
    for (const auto& row : diagnosis_engine_queries::transitionsToClassify(db, kMotorClassifierVersion)) {
        // The rollover rule needs these counts whatever the evidence: most
        // pairs fail here, before any layout is resolved.
        if (row.totalCount < 200 || row.errorCount < 5) continue;
        const auto* resolution = layouts.find(row.inputSourceId);
        if (!resolution) continue;
        // Evidence only ever raises a pair to rollover: a pair that is not one
        // with all its errors counted as transpositions cannot become one.
        const auto best =
            MotorClassifier::classifyTransition(row.fromChar, row.toChar, resolution->positionMap, row.totalCount,
                                                row.errorCount, meanFlightMs(row), row.errorCount);
        if (best.pathology == PathologyClass::rollover) return true;
    }
    return false;
}

void classifyTransitions(Connection& db, std::int64_t nowMs, const RolloverEvidence* preloaded) {
    const auto rows = diagnosis_engine_queries::transitionsToClassify(db, kMotorClassifierVersion);
    RolloverEvidence loaded;
    if (!preloaded && !rows.empty()) loaded = loadRolloverEvidence(db);
    const RolloverEvidence& evidence = preloaded ? *preloaded : loaded;
    ResolutionCache layouts;
    for (const auto& row : rows) {
        const auto* resolution = layouts.find(row.inputSourceId);
        if (!resolution) continue;
        const auto found =
            evidence.find({text::lowercased(row.fromChar), text::lowercased(row.toChar), row.inputSourceId});
        const std::int64_t rollovers = found == evidence.end() ? 0 : found->second;
        const auto result =
            MotorClassifier::classifyTransition(row.fromChar, row.toChar, resolution->positionMap, row.totalCount,
                                                row.errorCount, meanFlightMs(row), rollovers);
        diagnosis_engine_queries::setTransitionPathology(db, row.rowid, result.pathology, result.severity,
                                                         kMotorClassifierVersion, rawValue(resolution->family));
    }
    diagnosis_engine_queries::recordClassifierRun(db, kMotorClassifierVersion, nowMs, kMotorClassifierSnapshotHash);
}

void classifyTransitions(Connection& db) {
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    classifyTransitions(db, static_cast<std::int64_t>(now));
}

void classifyShiftedKeys(Connection& db) {
    const auto candidates = diagnosis_engine_queries::shiftedKeyCandidates(db);
    if (candidates.empty()) return;

    std::unordered_map<std::string, MotorClassifier::Baseline> baselines;  // source + '\n' + key
    for (const auto& row : diagnosis_engine_queries::allKeyPresses(db)) {
        if (row.modifierFlags != 0 || row.keyChar != text::lowercased(row.keyChar)) continue;
        baselines[row.inputSourceId + '\n' + row.keyChar] = {
            row.totalPresses, std::max<std::int64_t>(row.totalPresses - row.correctPresses, 0)};
    }
    for (const auto& row : candidates) {
        if (row.modifierFlags == 0 || text::characterCount(row.keyChar) != 1) continue;
        std::optional<MotorClassifier::Baseline> baseline;
        if (const auto plain = MotorClassifier::baselineCharacter(row.keyChar)) {
            if (const auto found = baselines.find(row.inputSourceId + '\n' + *plain); found != baselines.end())
                baseline = found->second;
        }
        const auto result =
            MotorClassifier::classifyShiftedKey(row.keyChar, row.totalPresses, row.correctPresses, baseline);
        diagnosis_engine_queries::setKeyPathology(db, row.rowid, result.pathology, result.severity);
    }
}

}  // namespace tarnwick::DiagnosisEngine
