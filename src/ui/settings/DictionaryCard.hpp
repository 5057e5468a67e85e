#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ui/settings/LearnedWordsList.hpp"
#include "ui/settings/SettingsCard.hpp"

namespace tarnwick {

class SettingsStore;
class TypingLanguagesBlock;

// The Settings tab's "Dictionary" card: the typing languages over the
// learned words.
class DictionaryCard final : public SettingsCard {
    Q_OBJECT
public:
    // `availableSpellingLanguages`: the spell checker's installed dictionaries;
    // `reloadSpelling` reloads its learned words, on the task pool.
    DictionaryCard(SettingsStore& store, std::function<std::vector<std::string>()> availableSpellingLanguages,
                   LearnedWordActions learnedWords, std::function<void()> reloadSpelling, QWidget* parent = nullptr);

    TypingLanguagesBlock& languages() const { return *languages_; }
    LearnedWordsList& learnedWords() const { return *learnedWords_; }

private:
    TypingLanguagesBlock* languages_;
    LearnedWordsList* learnedWords_;
};

}  // namespace tarnwick
