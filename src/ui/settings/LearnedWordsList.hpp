#pragma once

#include <functional>
#include <string>
#include <vector>

#include "models/records/SettingsRecords.hpp"
#include "ui/settings/CollapsibleList.hpp"

class QLineEdit;
class QPushButton;

namespace tarnwick {

// The learned words of the Dictionary card. Each runs on the task pool and
// throws when the database cannot do it.
struct LearnedWordActions {
    std::function<std::vector<LearnedWord>()> load;  // ordered by word
    std::function<void(const std::string&)> add;     // learned now, marked manual
    std::function<void(const std::string&)> remove;  // forgotten: never learned again by itself
};

// The Dictionary card's "Learned Words": the words the spell checker takes
// as spelled right, with a field to add one and a remove button per row.
class LearnedWordsList final : public CollapsibleList {
    Q_OBJECT
public:
    // `reloadSpelling`: reloads the running spell checker's learned words; runs on the task pool.
    LearnedWordsList(LearnedWordActions actions, std::function<void()> reloadSpelling, QWidget* parent = nullptr);

    const std::vector<LearnedWord>& learnedWords() const { return learnedWords_; }
    void load();
    void remove(const std::string& word);

private:
    // Stores the entry field's word, trimmed and lower-cased, as a manual learned word.
    void addTypedWord();
    void showWords(bool expand);

    LearnedWordActions actions_;
    std::function<void()> reloadSpelling_;
    std::vector<LearnedWord> learnedWords_;
    QLineEdit* newWord_;
};

}  // namespace tarnwick
