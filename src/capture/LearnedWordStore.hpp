#pragma once

#include <string>
#include <vector>

namespace tarnwick {

// The words the user has taught the program (rows of `learned_words`).
class LearnedWordStore {
public:
    virtual ~LearnedWordStore() = default;
    // The learned words as stored; throws when the database cannot be read.
    virtual std::vector<std::string> fetchLearnedWords() = 0;
};

}  // namespace tarnwick
