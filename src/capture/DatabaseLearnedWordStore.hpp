#pragma once

#include <memory>
#include <string>
#include <vector>

#include "capture/LearnedWordStore.hpp"

namespace tarnwick {

class DatabaseManager;

// The learned words of the encrypted database, read through the manager's
// scheduled reads (the calling task's query intent). Blocks: never call it on
// the GUI thread.
class DatabaseLearnedWordStore final : public LearnedWordStore {
public:
    explicit DatabaseLearnedWordStore(std::shared_ptr<DatabaseManager> manager) : manager_(std::move(manager)) {}

    // Throws the manager's unavailable error when the database is not running.
    std::vector<std::string> fetchLearnedWords() override;

private:
    std::shared_ptr<DatabaseManager> manager_;
};

}  // namespace tarnwick
