#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/SpellChecker.hpp"

namespace tarnwick {

// A spell checker of word sets, for tests. A language listed without words
// has no dictionary (checks give none); the current language is the first
// listed. Counts every check, and can hold checks at a gate.
class FakeSpellChecker final : public SpellChecker {
public:
    // Adds a language with its dictionary (words compare exactly, and in
    // lower case when the word is capitalised).
    void addLanguage(const std::string& id, std::set<std::string> words);
    // Lists a language that has no dictionary.
    void addLanguageWithoutDictionary(const std::string& id);
    void removeLanguage(const std::string& id);
    void setGuesses(const std::string& word, std::vector<std::string> guesses);

    // While closed, checks wait at the gate (tests of a busy checker).
    void closeGate();
    void openGate();
    // Checks waiting at the closed gate.
    int waitingChecks() const;

    int checkCount() const { return checks_.load(); }
    std::vector<std::optional<std::string>> guessLanguagesAsked() const;

    DocumentTag uniqueDocumentTag() override;
    std::vector<std::string> availableLanguages() override;
    std::optional<bool> checkWord(std::string_view word, const std::optional<std::string>& language,
                                  DocumentTag tag) override;
    std::vector<std::string> guesses(std::string_view word, const std::optional<std::string>& language,
                                     DocumentTag tag) override;

private:
    mutable std::mutex mutex_;
    std::condition_variable gateChanged_;
    bool gateOpen_ = true;
    int waiting_ = 0;
    std::vector<std::string> order_;
    std::map<std::string, std::set<std::string>> dictionaries_;
    std::map<std::string, std::vector<std::string>> guesses_;
    std::vector<std::optional<std::string>> guessLanguages_;
    std::atomic<int> checks_{0};
    std::atomic<DocumentTag> nextTag_{1};
};

}  // namespace tarnwick
