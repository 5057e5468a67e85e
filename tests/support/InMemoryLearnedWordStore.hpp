#pragma once

#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "capture/LearnedWordStore.hpp"

namespace tarnwick {

// The learned words in memory, for tests and benchmarks.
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
    std::vector<std::string> fetchLearnedWords() override {
        std::lock_guard lock(mutex_);
        if (failing_) throw std::runtime_error("Database unavailable (state: closed).");
        return words_;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> words_;
    bool failing_ = false;
};

}  // namespace tarnwick
