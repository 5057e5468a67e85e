#pragma once

#include <memory>

namespace tarnwick::problem_word_queries {

// The standings of the problem words that one manager keeps between calls
// (see `readProblemWords`); its manager owns it, the queries define it.
struct ProblemWordsCache;
std::shared_ptr<ProblemWordsCache> makeProblemWordsCache();

}  // namespace tarnwick::problem_word_queries
