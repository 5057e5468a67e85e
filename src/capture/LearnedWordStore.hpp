#pragma once

#include <mutex>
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

class InMemoryLearnedWordStore final : public LearnedWordStore {
public:
    void setWords(std::vector<std::string> words) {
        std::lock_guard lock(mutex_);
        words_ = std::move(words);
    }
    // While failing, reads throw as a closed database would.
    void setFailing(bool failing) {
        std::lock_guard lock(mutex_);
        failing_ = failing;
    }
    std::vector<std::string> fetchLearnedWords() override;

private:
    std::mutex mutex_;
    std::vector<std::string> words_;
    bool failing_ = false;
};

}  // namespace tarnwick
