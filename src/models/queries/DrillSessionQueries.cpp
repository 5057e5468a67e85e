#include "models/queries/DrillSessionQueries.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>

#include "models/DatabaseManager.hpp"
#include "models/queries/QueryConventions.hpp"
#include "models/records/DrillRecords.hpp"
#include "shared/MonotonicClock.hpp"
#include "shared/UnicodeText.hpp"

namespace tarnwick::drill_session_queries {
namespace {

constexpr std::string_view kBigramArrow = "\u2192";

std::string replaceAll(std::string text, std::string_view from, std::string_view to) {
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

std::string foldedLowercaseTrimmed(std::string_view text) {
    return text::lowercased(text::foldDiacritics(text::trimmed(text)));
}

bool isWhitespaceCharacter(std::string_view character) {
    const auto scalars = text::scalars(character);
    return !scalars.empty() && text::isSpaceOrNewline(scalars.front());
}

std::optional<StoredDrillTargetMetadata> decodeTargetMetadata(const std::string& payload) {
    const auto json = nlohmann::json::parse(payload, nullptr, false);
    if (!json.is_object()) return std::nullopt;
    const auto kind = json.find("kind");
    const auto primary = json.find("primary");
    const auto components = json.find("components");
    if (kind == json.end() || !kind->is_string() || primary == json.end() || !primary->is_string() ||
        components == json.end() || !components->is_array())
        return std::nullopt;
    StoredDrillTargetMetadata metadata{kind->get<std::string>(), primary->get<std::string>(), {}};
    for (const auto& component : *components) {
        if (!component.is_string()) return std::nullopt;
        metadata.components.push_back(component.get<std::string>());
    }
    return metadata;
}

void appendUnique(std::vector<BaselinePatternInput>& patterns, BaselinePatternInput pattern) {
    if (std::find(patterns.begin(), patterns.end(), pattern) == patterns.end()) patterns.push_back(std::move(pattern));
}

}  // namespace

std::optional<std::string> normalizeBaselineKey(std::string_view text) {
    std::string key = foldedLowercaseTrimmed(text);
    if (text::characterCount(key) != 1 || isWhitespaceCharacter(key)) return std::nullopt;
    return key;
}

std::optional<std::string> normalizeBaselineBigram(std::string_view text) {
    const std::string folded = foldedLowercaseTrimmed(replaceAll(std::string(text), "->", kBigramArrow));
    if (folded.find('/') != std::string::npos) return std::nullopt;
    std::vector<std::string> kept;
    for (auto& character : text::characters(folded)) {
        if (!isWhitespaceCharacter(character) && character != kBigramArrow) kept.push_back(std::move(character));
    }
    if (kept.size() != 2) return std::nullopt;
    return kept[0] + kept[1];
}

std::vector<BaselinePatternInput> baselinePatternsFromTargetMetadata(const std::optional<std::string>& targetPayload) {
    if (!targetPayload) return {};
    const auto metadata = decodeTargetMetadata(*targetPayload);
    if (!metadata) return {};
    const std::string kind = text::lowercased(metadata->kind);
    const std::string& first = metadata->components.empty() ? metadata->primary : metadata->components.front();
    std::vector<BaselinePatternInput> patterns;
    if (kind == "key") {
        if (auto key = normalizeBaselineKey(first)) patterns.push_back({*key, PatternType::key});
    } else if (kind == "keyset") {
        for (const auto& component : metadata->components) {
            if (auto key = normalizeBaselineKey(component)) patterns.push_back({*key, PatternType::key});
        }
    } else if (kind == "bigram") {
        if (metadata->components.size() >= 2) {
            const auto from = normalizeBaselineKey(metadata->components[0]);
            const auto to = normalizeBaselineKey(metadata->components[1]);
            if (from && to) return {{*from + *to, PatternType::bigram}};
        }
        if (auto bigram = normalizeBaselineBigram(first)) patterns.push_back({*bigram, PatternType::bigram});
    } else if (kind == "bigramset") {
        for (const auto& component : metadata->components) {
            if (auto bigram = normalizeBaselineBigram(component)) patterns.push_back({*bigram, PatternType::bigram});
        }
    }
    return patterns;
}

std::vector<BaselinePatternInput> baselinePatternsFromTargets(const std::vector<std::string>& targets) {
    std::vector<BaselinePatternInput> patterns;
    for (const auto& raw : targets) {
        const std::string target = text::trimmed(raw);
        if (target.empty()) continue;
        if (target.find('/') == std::string::npos) {
            if (auto key = normalizeBaselineKey(target)) {
                patterns.push_back({*key, PatternType::key});
            } else if (auto bigram = normalizeBaselineBigram(target)) {
                patterns.push_back({*bigram, PatternType::bigram});
            }
            continue;
        }
        std::size_t start = 0;
        while (start <= target.size()) {
            const auto slash = std::min(target.find('/', start), target.size());
            const std::string part = target.substr(start, slash - start);
            start = slash + 1;
            if (part.empty()) continue;
            if (auto key = normalizeBaselineKey(part)) {
                patterns.push_back({*key, PatternType::key});
            } else if (auto bigram = normalizeBaselineBigram(part)) {
                patterns.push_back({*bigram, PatternType::bigram});
            }
        }
    }
    return patterns;
}

std::vector<BaselinePatternInput> baselinePatterns(const std::optional<std::string>& targetPayload,
                                                   const std::vector<std::string>& targets) {
    auto found = baselinePatternsFromTargetMetadata(targetPayload);
    if (found.empty()) found = baselinePatternsFromTargets(targets);
    std::vector<BaselinePatternInput> patterns;
    for (auto& pattern : found) appendUnique(patterns, std::move(pattern));
    return patterns;
}

std::optional<PatternValue> fetchPatternCurrentValue(Connection& db, const std::string& pattern,
                                                     PatternType patternType, const std::string& inputSourceId) {
    if (patternType == PatternType::key) {
        // Over the key's real rows only: the error-kind rows (keycode -1) and
        // rows without presses carry no confidence of their own.
        auto statement = db.prepare(
            "SELECT SUM(confidence_score * total_presses) / SUM(total_presses) AS confidence_score,\n"
            "  SUM(total_presses) AS total_presses\n"
            "FROM key_stats_v2\n"
            "WHERE key_char = ? AND input_source_id = ? AND keycode >= 0 AND total_presses > 0");
        statement.bindAll(pattern, inputSourceId);
        if (!statement.step() || statement.columnType(1) != Statement::ValueType::integer) return std::nullopt;
        return PatternValue{query_conventions::lenientDouble(statement, 0), statement.columnInt64(1)};
    }
    std::vector<std::string> characters;
    for (auto& character : text::characters(pattern)) {
        if (character != kBigramArrow) characters.push_back(std::move(character));
    }
    if (characters.size() != 2) return std::nullopt;
    auto statement = db.prepare(
        "SELECT error_rate, total_count FROM letter_transitions\n"
        "WHERE from_char = ? AND to_char = ? AND input_source_id = ?");
    statement.bindAll(characters.front(), characters.back(), inputSourceId);
    if (!statement.step()) return std::nullopt;
    const std::int64_t total = statement.columnType(1) == Statement::ValueType::integer ? statement.columnInt64(1) : 0;
    return PatternValue{1.0 - query_conventions::lenientDouble(statement, 0), total};
}

std::optional<PatternValue> fetchPatternCurrentValue(DatabaseManager& manager, const std::string& pattern,
                                                     PatternType patternType, const std::string& inputSourceId) {
    return manager.requireReader()->read(
        [&](Connection& reader) { return fetchPatternCurrentValue(reader, pattern, patternType, inputSourceId); });
}

std::int64_t recordDrillSession(Connection& db, const DrillSession& session, const std::vector<std::string>& targets,
                                const std::string& inputSourceId) {
    DrillSession stored = session;
    insertRecord(db, stored);
    const std::int64_t sessionId = db.lastInsertRowid();
    const auto createdAt = static_cast<double>(currentTimeMs());
    RecordInserter<DrillBaseline> baselines(db);
    for (const auto& pattern : baselinePatterns(session.targetPayload, targets)) {
        const auto current = fetchPatternCurrentValue(db, pattern.pattern, pattern.patternType, inputSourceId);
        if (!current) continue;
        DrillBaseline baseline{std::nullopt,  sessionId,      pattern.pattern,     pattern.patternType,
                               inputSourceId, current->value, current->totalCount, createdAt};
        baselines.insert(baseline);
    }
    return sessionId;
}

}  // namespace tarnwick::drill_session_queries
