#include "capture/DatabaseLearnedWordStore.hpp"

#include "models/DatabaseManager.hpp"
#include "models/queries/SpellingQueries.hpp"
#include "models/records/SettingsRecords.hpp"

namespace tarnwick {

std::vector<std::string> DatabaseLearnedWordStore::fetchLearnedWords() {
    return manager_->scheduledRead("database_learned_word_store.fetch_learned_words", [](Connection& reader) {
        std::vector<std::string> words;
        for (auto& learned : spelling_queries::fetchLearnedWords(reader)) words.push_back(std::move(learned.word));
        return words;
    });
}

}  // namespace tarnwick
