#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace tarnwick {
class Connection;
class DatabaseManager;
class DatabasePool;
}  // namespace tarnwick

namespace tarnwick::problem_word_queries {

// The problem words: the words most often typed wrong of late, ranked from
// one read of the window's attempts, which a manager keeps between calls.

struct ProblemWord {
    std::string finalWord;
    std::string mostCommonMistype;
    double errorRate = 0;
    std::int64_t totalErrors = 0;
    std::int64_t lastSeen = 0;
    std::int64_t misspelledCount = 0;
    std::int64_t correctedCount = 0;
    bool operator==(const ProblemWord&) const = default;
};
// The Words tab's ranking: at most this many words, of this many candidates.
inline constexpr std::int64_t kProblemWordsLimit = 15;
inline constexpr std::int64_t kProblemWordsCandidateLimit = 300;
// The words most often typed wrong in the last 30 days, at most 15, among
// the words of the current drill language. Blocks on one read of `manager`.
// The ranking kept by an earlier call, of this run or an earlier one, while
// nothing it ranks has changed (`kept_problem_words`); else the ranking read
// (`readProblemWords`), kept for the calls after it.
std::vector<ProblemWord> fetchProblemWords(DatabaseManager& manager,
                                           const std::optional<std::string>& inputSourceId = std::nullopt);
// As above, for the window ending at `nowMs`.
std::vector<ProblemWord> fetchProblemWords(DatabaseManager& manager, const std::optional<std::string>& inputSourceId,
                                           std::int64_t nowMs);
// As above, at most `limit` words of `candidateLimit` candidates, kept by
// their own record.
std::vector<ProblemWord> fetchProblemWords(DatabaseManager& manager, const std::optional<std::string>& inputSourceId,
                                           std::int64_t nowMs, std::int64_t limit, std::int64_t candidateLimit);
// The ranked problem words of the window ending at `nowMs` that `allowedWords`
// holds, at most `limit`; `candidateLimit` bounds the rows read.
std::vector<ProblemWord> queryProblemWords(Connection& db, const std::unordered_set<std::string>& allowedWords,
                                           std::int64_t limit, std::int64_t candidateLimit,
                                           const std::optional<std::string>& inputSourceId, std::int64_t nowMs);
// `queryProblemWords` through `manager`'s standings of the window's words
// (`problem_word_standings`): read from the window once, then moved on by
// the rows the window's edges pass and grown by the words typed, while no
// commit of the pool removes word events or sets a column their read uses.
// The standings are also kept in the database for the next launch.
std::vector<ProblemWord> readProblemWords(DatabaseManager& manager, DatabasePool& pool,
                                          const std::unordered_set<std::string>& allowedWords, std::int64_t limit,
                                          std::int64_t candidateLimit, const std::optional<std::string>& inputSourceId,
                                          std::int64_t nowMs);

}  // namespace tarnwick::problem_word_queries
