#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <unordered_map>

namespace tarnwick {

// English words by frequency rank (1 = most common), read once from the
// English drill list: a word's rank is its position among the non-empty
// lines, unless the line carries "<TAB>rank". Immutable once built.
class WordFrequencyIndex {
public:
    // Reads `file`; a missing file or one that is not UTF-8 gives an empty map.
    explicit WordFrequencyIndex(const std::filesystem::path& file);

    // The index of "wordlist-en.txt" in the resource folder.
    static const WordFrequencyIndex& shared();

    // Lower-cased word to rank; a missing key means no rank.
    const std::unordered_map<std::string, std::int64_t> rankMap;

private:
    static std::unordered_map<std::string, std::int64_t> load(const std::filesystem::path& file);
};

}  // namespace tarnwick
