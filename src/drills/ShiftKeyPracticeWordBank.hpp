#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick {

// Practice material for keys typed with Shift, for drills that target one
// character. Tables are constants; both functions may run on any thread.

// `count` capitalised words starting with `character`'s capital ("t" and "T"
// both give T-words), drawn from copies of the letter's five words and
// shuffled, so no word occurs more often than the copies needed. Empty for
// anything but a letter A to Z.
std::vector<std::string> capitalLetterPracticeWords(std::string_view character, std::size_t count);

// The same for the nine shifted symbols ! @ # $ % ^ & * ? and their three
// short phrases each; empty for any other text.
std::vector<std::string> shiftedSymbolPracticePhrases(std::string_view symbol, std::size_t count);

}  // namespace tarnwick
