#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// The reads behind the drill texts, over `word_events` and
// `letter_transitions`. Each runs one statement on the connection it is given
// and throws the database's error unchanged. Patterns are matched as
// substrings: `%`, `_` and `\` in a pattern match only themselves. Once the
// drill word summaries are filled (`drill_word_summaries::ready`), the word
// reads match against them, a row per stored word, and return the same rows.
namespace tarnwick {
class Connection;
}

namespace tarnwick::drill_text_queries {

// `%pattern%` for a LIKE with ESCAPE '\'.
std::string likeContaining(const std::string& pattern);

// How several patterns combine: any of them, or all of them.
enum class PatternJoin { any, all };

struct TieredWordRow {
    std::string word;  // lower-cased
    double errorRate = 0;
    std::int64_t frequency = 0;
    std::string tier;  // "problem", "strong" or "stretch"
};

// The passive real words of the input source matching the patterns, grouped
// in lower case, with their error rate and tier; problem words first, then
// words seen at least 3 times, random within each group; at most 80.
std::vector<TieredWordRow> tieredWords(Connection& db, const std::vector<std::string>& patterns, PatternJoin join,
                                       const std::string& inputSourceId, std::int64_t minLength,
                                       std::int64_t maxLength, std::int64_t minOccurrences);

// Lower-cased words matching the patterns that have a drill row and no row of
// passive typing. `lowercasePatterns` lower-cases the bound patterns first.
std::vector<std::string> drillOnlyWords(Connection& db, const std::vector<std::string>& patterns, PatternJoin join,
                                        const std::string& inputSourceId, bool lowercasePatterns);

// Passive real words typed entirely in lower case at least twice, in random
// order, at most `limit`; lengths `minLength`..`maxLength`.
std::vector<std::string> frequentOwnWords(Connection& db, const std::string& inputSourceId, std::int64_t minLength,
                                          std::int64_t maxLength, std::int64_t limit);

// The user's own misspelled or corrected real words holding `pattern`, most
// often wrong first, lower-cased, of `minLength` to 18 characters.
std::vector<std::string> realWordCandidates(Connection& db, const std::string& pattern,
                                            const std::string& inputSourceId, std::int64_t minLength,
                                            std::int64_t limit);

struct WordErrorRate {
    std::string word;
    double errorRate = 0;
};
// Passive real words of at least 4 characters holding `pattern`, with their
// error rate, seen at least `minOccurrences` times; random order, at most 200.
std::vector<WordErrorRate> errorRateWords(Connection& db, const std::string& pattern,
                                          const std::string& inputSourceId, std::int64_t minOccurrences);

// The error rates of the transitions a→b and b→c, keyed by the two letters.
std::map<std::string, double> trigramTransitionRates(Connection& db, const std::string& inputSourceId,
                                                     const std::string& a, const std::string& b,
                                                     const std::string& c);

}  // namespace tarnwick::drill_text_queries
