#include "drills/ShiftKeyPracticeWordBank.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <random>

#include "shared/UnicodeText.hpp"

namespace tarnwick {
namespace {

using WordRow = std::array<const char*, 5>;
using PhraseRow = std::array<const char*, 3>;

const std::map<std::string, WordRow, std::less<>>& capitalLetterWords() {
    static const std::map<std::string, WordRow, std::less<>> table = {
        {"A", {"Amsterdam", "Austria", "Athens", "Alice", "Android"}},
        {"B", {"Boston", "Berlin", "Brazil", "Bitcoin", "Barcelona"}},
        {"C", {"Chicago", "Canada", "Cairo", "Charlie", "Chrome"}},
        {"D", {"Dublin", "Denmark", "Delhi", "David", "Docker"}},
        {"E", {"Edinburgh", "Egypt", "Europe", "Emma", "Ethernet"}},
        {"F", {"Florence", "France", "Finland", "Frank", "Fortran"}},
        {"G", {"Geneva", "Germany", "Greece", "George", "GitHub"}},
        {"H", {"Houston", "Helsinki", "Hungary", "Hannah", "Hamburg"}},
        {"I", {"Istanbul", "Italy", "India", "Iceland", "Isabel"}},
        {"J", {"Jakarta", "Japan", "Jamaica", "James", "Java"}},
        {"K", {"Kyoto", "Kenya", "Krakow", "Kevin", "Kotlin"}},
        {"L", {"London", "Lisbon", "Lima", "Laura", "Linux"}},
        {"M", {"Madrid", "Mexico", "Munich", "Manila", "Milan"}},
        {"N", {"Nairobi", "Norway", "Nepal", "Naples", "Nina"}},
        {"O", {"Oslo", "Ottawa", "Oregon", "Oliver", "Oracle"}},
        {"P", {"Paris", "Prague", "Peru", "Paula", "Python"}},
        {"Q", {"Quebec", "Qatar", "Quito", "Queensland", "Quincy"}},
        {"R", {"Rome", "Russia", "Rio", "Rachel", "Rust"}},
        {"S", {"Sydney", "Spain", "Seoul", "Sarah", "Swift"}},
        {"T", {"Tokyo", "Texas", "Toronto", "Tesla", "Taiwan"}},
        {"U", {"Utah", "Uganda", "Ukraine", "Uruguay", "Ubuntu"}},
        {"V", {"Vienna", "Venice", "Vietnam", "Vancouver", "Victor"}},
        {"W", {"Warsaw", "Wales", "Washington", "William", "Windows"}},
        {"X", {"Xian", "Xiamen", "Xinjiang", "Xavier", "Xenia"}},
        {"Y", {"York", "Yemen", "Yukon", "Yokohama", "Yvonne"}},
        {"Z", {"Zurich", "Zealand", "Zagreb", "Zambia", "Zimbabwe"}},
    };
    return table;
}

const std::map<std::string, PhraseRow, std::less<>>& shiftedSymbolPhrases() {
    static const std::map<std::string, PhraseRow, std::less<>> table = {
        {"!", {"Watch out! That burns!", "Done! Ship it!", "Error! Try again!"}},
        {"@", {"mail alex@example.com", "ping @team now", "check @status here"}},
        {"#", {"issue #42 is open", "use #define MAX", "tag #release v2"}},
        {"$", {"price is $99", "cost $50 total", "save $20 today"}},
        {"%", {"disk 80% full", "rate is 95%", "down 12% today"}},
        {"^", {"x^2 + y^2", "use 2^10", "shift ^ caret"}},
        {"&", {"a & b", "true && false", "fish & chips"}},
        {"*", {"bold *text*", "ptr * next", "rm *.tmp"}},
        {"?", {"What next?", "Ready? Go!", "Why not?"}},
    };
    return table;
}

// Whole copies of `base` until there are at least `count`, shuffled, cut to `count`.
template <std::size_t N>
std::vector<std::string> sampleFromCopies(const std::array<const char*, N>& base, std::size_t count) {
    std::vector<std::string> pool(base.begin(), base.end());
    while (pool.size() < count) pool.insert(pool.end(), base.begin(), base.end());
    thread_local std::mt19937_64 generator{std::random_device{}()};
    std::shuffle(pool.begin(), pool.end(), generator);
    pool.resize(std::min(pool.size(), count));
    return pool;
}

}  // namespace

std::vector<std::string> capitalLetterPracticeWords(std::string_view character, std::size_t count) {
    const auto& table = capitalLetterWords();
    const auto row = table.find(text::uppercased(character));
    if (row == table.end()) return {};
    return sampleFromCopies(row->second, count);
}

std::vector<std::string> shiftedSymbolPracticePhrases(std::string_view symbol, std::size_t count) {
    const auto& table = shiftedSymbolPhrases();
    const auto row = table.find(symbol);
    if (row == table.end()) return {};
    return sampleFromCopies(row->second, count);
}

}  // namespace tarnwick
