#include "models/queries/DrillResultQueries.hpp"

#include <algorithm>
#include <map>
#include <set>

#include <nlohmann/json.hpp>

#include "models/DatabaseManager.hpp"
#include "models/queries/ColdStartQueries.hpp"
#include "models/queries/DiagnosisHistoryQueries.hpp"
#include "models/queries/QueryConventions.hpp"
#include "shared/UnicodeText.hpp"
#include "vocabulary/DrillTargetKind.hpp"
#include "vocabulary/SideFinding.hpp"

namespace tarnwick::drill_result_queries {

namespace {

// Diacritics folded, lower-cased, split into user-perceived characters.
std::vector<std::string> sideFindingCharacters(std::string_view text) {
    return text::characters(text::lowercased(text::foldDiacritics(text)));
}

std::string sideFindingWithoutArrows(std::string text) {
    for (const std::string arrow : {"->", "\u2192"}) {
        for (auto at = text.find(arrow); at != std::string::npos; at = text.find(arrow, at)) text.erase(at, arrow.size());
    }
    return text;
}

void addAdjacentPairs(const std::vector<std::string>& characters, std::set<std::string>& pairs) {
    for (std::size_t i = 0; i + 1 < characters.size(); ++i) pairs.insert(characters[i] + characters[i + 1]);
}

// The drill's own target pairs, which are never side findings.
std::set<std::string> targetBigrams(DrillTargetKind kind, const std::string& targetText,
                                    const std::vector<std::string>& targets) {
    std::set<std::string> pairs;
    const auto addBigram = [&](const std::string& text) {
        const auto characters = sideFindingCharacters(sideFindingWithoutArrows(text));
        if (characters.size() == 2) pairs.insert(characters[0] + characters[1]);
    };
    switch (kind) {
        case DrillTargetKind::bigram: addBigram(targetText); break;
        case DrillTargetKind::bigramSet:
            for (const auto& target : targets) addBigram(target);
            break;
        case DrillTargetKind::trigram: {
            const auto characters = sideFindingCharacters(targetText);
            if (characters.size() >= 3) {
                pairs.insert(characters[0] + characters[1]);
                pairs.insert(characters[1] + characters[2]);
            }
            break;
        }
        case DrillTargetKind::word: addAdjacentPairs(sideFindingCharacters(targetText), pairs); break;
        case DrillTargetKind::wordSet:
            for (const auto& target : targets) addAdjacentPairs(sideFindingCharacters(target), pairs);
            break;
        case DrillTargetKind::key:
        case DrillTargetKind::keySet:
        case DrillTargetKind::mode:
        case DrillTargetKind::raw: break;
    }
    return pairs;
}

// The expected characters of a drill word: its final word, else its intended
// keys; none when neither can be read.
std::optional<std::vector<std::string>> expectedCharacters(const std::optional<std::string>& finalWord,
                                                           const std::optional<std::string>& intendedKeys) {
    if (finalWord && !finalWord->empty()) return sideFindingCharacters(*finalWord);
    if (!intendedKeys) return std::nullopt;
    const auto json = nlohmann::json::parse(*intendedKeys, nullptr, false);
    if (json.is_discarded() || !json.is_array()) return std::nullopt;
    std::vector<std::string> keys;
    for (const auto& element : json) {
        if (!element.is_string()) return std::nullopt;
        keys.push_back(text::lowercased(element.get<std::string>()));
    }
    return keys;
}

}  // namespace

std::map<std::string, diagnosis_history_queries::AccuracyProgress> fetchKeyAccuracyProgress(
    DatabaseManager& manager, const std::vector<std::string>& keys) {
    if (keys.empty()) return {};
    return manager.requireReader()->read(
        [&](Connection& reader) { return diagnosis_history_queries::fetchKeyAccuracyProgress(reader, keys); });
}

std::map<std::string, diagnosis_history_queries::AccuracyProgress> fetchWordAccuracyProgress(
    DatabaseManager& manager, const std::vector<std::string>& words) {
    if (words.empty()) return {};
    return manager.requireReader()->read(
        [&](Connection& reader) { return diagnosis_history_queries::fetchWordAccuracyProgress(reader, words); });
}

std::optional<std::int64_t> fetchLatestDrillSessionId(Connection& db, DrillTargetKind kind,
                                                      const std::string& targets) {
    const auto args = cold_start_queries::drillTargetArguments(kind, targets);
    return db.fetchOne<std::int64_t>(std::string("SELECT id FROM drill_sessions WHERE ") +
                                         cold_start_queries::kDrillTargetCondition + " ORDER BY timestamp DESC LIMIT 1",
                                     args[0], args[1], args[2], args[3]);
}

std::vector<DrillWordAttempt> fetchDrillSessionWordAttempts(Connection& db, std::int64_t sessionTimestampMs) {
    auto words = db.prepare(
        "SELECT first_attempt, final_word FROM word_events WHERE app_bundle_id = ? AND timestamp = ? ORDER BY id");
    words.bindAll(query_conventions::kDrillBundleId, sessionTimestampMs);
    std::vector<DrillWordAttempt> attempts;
    while (words.step()) {
        const auto finalWord = words.column<std::optional<std::string>>(1);
        if (!finalWord) continue;
        attempts.push_back({words.column<std::optional<std::string>>(0).value_or(*finalWord), *finalWord});
    }
    return attempts;
}

std::vector<SideFinding> fetchDrillSideFindings(Connection& db, std::int64_t drillSessionId, DrillTargetKind kind,
                                                const std::string& targetText, const std::vector<std::string>& targets,
                                                std::int64_t limit) {
    auto session = db.prepare("SELECT timestamp, duration_ms FROM drill_sessions WHERE id = ?");
    session.bindAll(drillSessionId);
    if (!session.step()) return {};
    const std::int64_t start = session.column<std::int64_t>(0);  // NULL reads as 0
    const std::int64_t end = start + session.column<std::int64_t>(1) + kSideFindingGraceMs;

    const auto excluded = targetBigrams(kind, targetText, targets);
    std::map<std::string, std::int64_t> counts;
    auto words = db.prepare(
        "SELECT first_attempt, final_word, intended_keys FROM word_events "
        "WHERE app_bundle_id = ? AND timestamp BETWEEN ? AND ?");
    words.bindAll(query_conventions::kDrillBundleId, start, end);
    while (words.step()) {
        const auto firstAttempt = words.column<std::optional<std::string>>(0);
        const auto finalWord = words.column<std::optional<std::string>>(1);
        const auto expected = expectedCharacters(finalWord, words.column<std::optional<std::string>>(2));
        if (!expected || expected->size() < 2) continue;
        const auto typed = sideFindingCharacters(firstAttempt ? *firstAttempt : finalWord.value_or(""));
        const auto missed = [&](std::size_t i) { return i >= typed.size() || typed[i] != (*expected)[i]; };
        std::set<std::string> collected;
        for (std::size_t i = 0; i + 1 < expected->size(); ++i) {
            if (!missed(i) && !missed(i + 1)) continue;
            std::string bigram = (*expected)[i] + (*expected)[i + 1];
            if (!excluded.contains(bigram)) collected.insert(std::move(bigram));
        }
        for (const auto& bigram : collected) ++counts[bigram];
    }

    std::vector<SideFinding> findings;
    for (const auto& [bigram, count] : counts) findings.push_back({bigram, count});
    std::stable_sort(findings.begin(), findings.end(),
                     [](const SideFinding& a, const SideFinding& b) { return a.missCount > b.missCount; });
    findings.resize(std::min<std::size_t>(findings.size(), static_cast<std::size_t>(std::max<std::int64_t>(limit, 0))));
    return findings;
}

}  // namespace tarnwick::drill_result_queries
