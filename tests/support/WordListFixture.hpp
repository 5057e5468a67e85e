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

// A resource folder of small word lists, a system word list and preferences
// of its own, and a `WordList` over them.
class WordListFixture {
public:
    WordListFixture() : preferences_(std::make_unique<Preferences>(dir_ / "preferences.json")) {
        std::filesystem::create_directories(resources());
    }

    std::filesystem::path resources() const { return dir_ / "resources"; }
    std::filesystem::path systemWords() const { return dir_ / "words"; }
    Preferences& preferences() { return *preferences_; }

    void write(const std::string& name, const std::vector<std::string>& lines) const {
        writeTo(resources() / name, lines);
    }
    static void writeTo(const std::filesystem::path& path, const std::vector<std::string>& lines) {
        std::ofstream out(path, std::ios::binary);
        for (const auto& line : lines) out << line << '\n';
    }

    WordList& list() {
        if (!list_) list_ = std::make_unique<WordList>(resources(), *preferences_, systemWords());
        return *list_;
    }

private:
    TempDir dir_;
    std::unique_ptr<Preferences> preferences_;
    std::unique_ptr<WordList> list_;
};

}  // namespace tarnwick::test
