#include "capture/LearnedWordStore.hpp"

#include <stdexcept>

namespace tarnwick {

std::vector<std::string> InMemoryLearnedWordStore::fetchLearnedWords() {
    std::lock_guard lock(mutex_);
    if (failing_) throw std::runtime_error("Database unavailable (state: closed).");
    return words_;
}

}  // namespace tarnwick
