#include "models/queries/KeptProblemWords.hpp"

#include <nlohmann/json.hpp>

#include "diagnostics/CaughtError.hpp"
#include "models/OverviewProjectionRevision.hpp"
#include "models/db/Connection.hpp"
#include "shared/BuildInfo.hpp"

namespace tarnwick::kept_problem_words {

using json = nlohmann::json;
using problem_word_queries::ProblemWord;

namespace {

std::uint64_t fnv1a(std::string_view text) {
    std::uint64_t hash = 14695981039346656037ull;
    for (const unsigned char c : text) hash = (hash ^ c) * 1099511628211ull;
    return hash;
}

std::int64_t wordEventsIn(Connection& db, const std::optional<std::string>& inputSourceId, std::int64_t fromMs,
                          std::int64_t toMs) {
    if (toMs <= fromMs) return 0;
    if (inputSourceId) {
        return db
            .fetchOne<std::int64_t>(
                "SELECT COUNT(*) FROM word_events WHERE input_source_id = ? AND timestamp >= ? AND timestamp < ?",
                *inputSourceId, fromMs, toMs)
            .value_or(0);
    }
    return db.fetchOne<std::int64_t>("SELECT COUNT(*) FROM word_events WHERE timestamp >= ? AND timestamp < ?",
                                     fromMs, toMs)
        .value_or(0);
}

}  // namespace

std::string key(const std::optional<std::string>& inputSourceId) {
    return std::string(kKeyPrefix) + inputSourceId.value_or("*");
}

std::string key(const std::optional<std::string>& inputSourceId, std::int64_t limit, std::int64_t candidateLimit) {
    if (limit == problem_word_queries::kProblemWordsLimit &&
        candidateLimit == problem_word_queries::kProblemWordsCandidateLimit) {
        return key(inputSourceId);
    }
    return key(inputSourceId) + "|" + std::to_string(limit) + "|" + std::to_string(candidateLimit);
}

std::string changeToken(Connection& db, std::uint64_t wordSetDigest) {
    const auto newest = db.fetchOne<std::int64_t>("SELECT COALESCE(MAX(rowid), 0) FROM word_events").value_or(0);
    return std::to_string(newest) + ":" + overview_projection_revision::fetch(db) + ":" +
           std::to_string(wordSetDigest) + ":" + std::string(build::kApplicationVersion);
}

std::uint64_t digest(const std::unordered_set<std::string>& words) {
    std::uint64_t sum = words.size();
    for (const auto& word : words) sum += fnv1a(word) * 0x9E3779B97F4A7C15ull;
    return sum;
}

bool edgesUnmoved(Connection& db, const std::optional<std::string>& inputSourceId, std::int64_t fromMs,
                  std::int64_t toMs, std::int64_t windowMs, std::int64_t recentMs) {
    if (toMs < fromMs) return false;
    return wordEventsIn(db, inputSourceId, fromMs - windowMs, toMs - windowMs) == 0 &&
           wordEventsIn(db, inputSourceId, fromMs - recentMs, toMs - recentMs) == 0;
}

std::string encode(const Record& record) {
    json words = json::array();
    for (const auto& word : record.words) {
        words.push_back({{"finalWord", word.finalWord},
                         {"mostCommonMistype", word.mostCommonMistype},
                         {"errorRate", word.errorRate},
                         {"totalErrors", word.totalErrors},
                         {"lastSeen", word.lastSeen},
                         {"misspelledCount", word.misspelledCount},
                         {"correctedCount", word.correctedCount}});
    }
    return json{{"token", record.token}, {"rankedAtMs", record.rankedAtMs}, {"words", std::move(words)}}.dump();
}

std::optional<Record> decode(const std::string& text) {
    try {
        const auto parsed = json::parse(text);
        if (!parsed.is_object()) return std::nullopt;
        Record record;
        record.token = parsed.at("token").get<std::string>();
        record.rankedAtMs = parsed.at("rankedAtMs").get<std::int64_t>();
        for (const auto& item : parsed.at("words")) {
            ProblemWord word;
            word.finalWord = item.at("finalWord").get<std::string>();
            word.mostCommonMistype = item.at("mostCommonMistype").get<std::string>();
            word.errorRate = item.at("errorRate").get<double>();
            word.totalErrors = item.at("totalErrors").get<std::int64_t>();
            word.lastSeen = item.at("lastSeen").get<std::int64_t>();
            word.misspelledCount = item.at("misspelledCount").get<std::int64_t>();
            word.correctedCount = item.at("correctedCount").get<std::int64_t>();
            record.words.push_back(std::move(word));
        }
        return record;
    } catch (const std::exception& error) {
        logCaughtError("kept_problem_words.decode", error);
        return std::nullopt;  // ranked again and kept anew
    }
}

}  // namespace tarnwick::kept_problem_words
