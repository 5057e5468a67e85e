#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "capture/SpellCheckEngine.hpp"
#include "capture/TypingLanguageSource.hpp"
#include "platform/fake/FakeSpellChecker.hpp"
#include "tests/support/InMemoryLearnedWordStore.hpp"
#include "tests/support/WordListFixture.hpp"

namespace tarnwick::test {

inline LanguageCode code(const char* text) { return *LanguageCode::make(text); }

inline std::vector<LanguageCode> codes(std::initializer_list<const char*> texts) {
    std::vector<LanguageCode> out;
    for (const char* text : texts) out.push_back(code(text));
    return out;
}

// A spell-check engine over a fake checker with English and German word sets,
// a small system word list and in-memory typing languages and learned words.
class SpellingFixture {
public:
    SpellingFixture() {
        checker.addLanguage("en_US", {"house", "hand", "paris", "colour", "the"});
        checker.addLanguage("de_DE", {"haus", "hand", "mädchen"});
        words.writeTo(words.systemWords(), {"zebra", "Oslo", "house"});
    }

    SpellCheckEngine& engine() {
        if (!engine_) engine_ = std::make_unique<SpellCheckEngine>(checker, words.list(), languages, learned);
        return *engine_;
    }
    // Sets the typing languages and tells the engine, as the capture coordinator does.
    void setTypingLanguages(std::vector<LanguageCode> list) { engine().invalidateCache(languages.set(std::move(list))); }

    FakeSpellChecker checker;
    WordListFixture words;
    InMemoryTypingLanguages languages;
    InMemoryLearnedWordStore learned;

private:
    std::unique_ptr<SpellCheckEngine> engine_;
};

}  // namespace tarnwick::test
