#pragma once

// The problem words of an input source as last ranked, kept in the encrypted
// database with what they were ranked from: the first ranking of a launch
// after nothing was typed, with no attempt where the window's edges moved
// since, is the kept one, without reading the month of attempts again.
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "models/queries/ProblemWordQueries.hpp"

namespace tarnwick {
class Connection;
}

namespace tarnwick::kept_problem_words {

inline constexpr const char* kKeyPrefix = "problem_words_kept_v1_";

struct Record {
    std::string token;
    std::int64_t rankedAtMs = 0;
    std::vector<problem_word_queries::ProblemWord> words;
};

// The settings key of a source's record ("*" for every source) of the
// Words tab's ranking, or of a ranking of `limit` words of `candidateLimit`.
std::string key(const std::optional<std::string>& inputSourceId);
std::string key(const std::optional<std::string>& inputSourceId, std::int64_t limit, std::int64_t candidateLimit);
// What a ranking reads but the window's time, as counts that move with any
// change: the newest word event, the revision of days rewritten in place
// (which every write changing the words' spelling or history raises), the
// word set's digest and the build.
std::string changeToken(Connection& db, std::uint64_t wordSetDigest);
// Order-free: the same words in any order give the same digest.
std::uint64_t digest(const std::unordered_set<std::string>& words);
// Whether no word event of the source lies where the window's start or its
// recent part's start moved, from a ranking at `fromMs` to one at `toMs`:
// then both rank the same attempts the same way.
bool edgesUnmoved(Connection& db, const std::optional<std::string>& inputSourceId, std::int64_t fromMs,
                  std::int64_t toMs, std::int64_t windowMs, std::int64_t recentMs);

std::string encode(const Record& record);
// None when `text` is not a whole record.
std::optional<Record> decode(const std::string& text);

}  // namespace tarnwick::kept_problem_words
