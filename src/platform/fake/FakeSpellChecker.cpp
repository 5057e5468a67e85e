#include "platform/fake/FakeSpellChecker.hpp"

#include <algorithm>

namespace tarnwick {

void FakeSpellChecker::addLanguage(const std::string& id, std::set<std::string> words) {
    std::lock_guard lock(mutex_);
    if (std::find(order_.begin(), order_.end(), id) == order_.end()) order_.push_back(id);
    dictionaries_[id] = std::move(words);
}

void FakeSpellChecker::addLanguageWithoutDictionary(const std::string& id) {
    std::lock_guard lock(mutex_);
    if (std::find(order_.begin(), order_.end(), id) == order_.end()) order_.push_back(id);
    dictionaries_.erase(id);
}

void FakeSpellChecker::removeLanguage(const std::string& id) {
    std::lock_guard lock(mutex_);
    order_.erase(std::remove(order_.begin(), order_.end(), id), order_.end());
    dictionaries_.erase(id);
}

void FakeSpellChecker::setGuesses(const std::string& word, std::vector<std::string> guesses) {
    std::lock_guard lock(mutex_);
    guesses_[word] = std::move(guesses);
}

void FakeSpellChecker::closeGate() {
    std::lock_guard lock(mutex_);
    gateOpen_ = false;
}

void FakeSpellChecker::openGate() {
    {
        std::lock_guard lock(mutex_);
        gateOpen_ = true;
    }
    gateChanged_.notify_all();
}

int FakeSpellChecker::waitingChecks() const {
    std::lock_guard lock(mutex_);
    return waiting_;
}

std::vector<std::optional<std::string>> FakeSpellChecker::guessLanguagesAsked() const {
    std::lock_guard lock(mutex_);
    return guessLanguages_;
}

SpellChecker::DocumentTag FakeSpellChecker::uniqueDocumentTag() { return nextTag_.fetch_add(1); }

std::vector<std::string> FakeSpellChecker::availableLanguages() {
    std::lock_guard lock(mutex_);
    return order_;
}

std::optional<bool> FakeSpellChecker::checkWord(std::string_view word, const std::optional<std::string>& language,
                                                DocumentTag) {
    std::unique_lock lock(mutex_);
    ++waiting_;
    gateChanged_.wait(lock, [this] { return gateOpen_; });
    --waiting_;
    ++checks_;
    std::string id;
    if (language) {
        id = *language;
    } else if (!order_.empty()) {
        id = order_.front();
    }
    // Like a real checker, "de" finds "de_DE".
    auto it = dictionaries_.find(id);
    if (it == dictionaries_.end()) {
        it = std::find_if(dictionaries_.begin(), dictionaries_.end(), [&](const auto& entry) {
            return entry.first.rfind(id + "_", 0) == 0;
        });
    }
    if (it == dictionaries_.end()) return std::nullopt;
    const std::string text(word);
    if (it->second.contains(text)) return true;
    if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') {
        std::string lower = text;
        lower[0] = static_cast<char>(lower[0] - 'A' + 'a');
        return it->second.contains(lower);
    }
    return false;
}

std::vector<std::string> FakeSpellChecker::guesses(std::string_view word, const std::optional<std::string>& language,
                                                   DocumentTag) {
    std::lock_guard lock(mutex_);
    guessLanguages_.push_back(language);
    const auto it = guesses_.find(std::string(word));
    return it == guesses_.end() ? std::vector<std::string>{} : it->second;
}

}  // namespace tarnwick
