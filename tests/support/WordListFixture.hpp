#pragma once

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "language/WordList.hpp"
#include "shared/Preferences.hpp"
#include "tests/support/TempHome.hpp"

namespace tarnwick::test {

// A resource folder of small word lists, system dictionary folders and
// preferences of its own, and a `WordList` over them.
class WordListFixture {
public:
    WordListFixture() : preferences_(std::make_unique<Preferences>(dir_ / "preferences.json")) {
        std::filesystem::create_directories(resources());
        std::filesystem::create_directories(wordLists());
        std::filesystem::create_directories(hunspell());
    }

    std::filesystem::path resources() const { return dir_ / "resources"; }
    // The system's word lists by name, and its Hunspell dictionaries.
    std::filesystem::path wordLists() const { return dir_ / "dict"; }
    std::filesystem::path hunspell() const { return dir_ / "hunspell"; }
    // The English list read first.
    std::filesystem::path systemWords() const { return wordLists() / "american-english"; }
    Preferences& preferences() { return *preferences_; }

    void write(const std::string& name, const std::vector<std::string>& lines) const {
        writeTo(resources() / name, lines);
    }
    static void writeTo(const std::filesystem::path& path, const std::vector<std::string>& lines) {
        std::ofstream out(path, std::ios::binary);
        for (const auto& line : lines) out << line << '\n';
    }

    WordList& list() {
        if (!list_) list_ = std::make_unique<WordList>(resources(), *preferences_,
                                                  WordList::DictionaryFolders{wordLists(), {hunspell()}});
        return *list_;
    }

private:
    TempDir dir_;
    std::unique_ptr<Preferences> preferences_;
    std::unique_ptr<WordList> list_;
};

}  // namespace tarnwick::test
