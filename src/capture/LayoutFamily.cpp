#include "capture/LayoutFamily.hpp"

#include <array>
#include <vector>

namespace tarnwick {
namespace {

constexpr std::array<std::string_view, 6> kNames{"staggeredQwertyUS", "staggeredQwertzDE", "staggeredQwertzSwissFR",
                                                  "staggeredQwertzCzech", "staggeredColemak", "staggeredDvorak"};

struct Letter {
    char letter;
    FingerID finger;
    int row, column;
};

PositionMap make(const std::vector<Letter>& letters) {
    PositionMap map;
    for (const Letter& l : letters) {
        const std::string lower(1, l.letter);
        const std::string upper(1, static_cast<char>(l.letter - 'a' + 'A'));
        map[lower] = {lower, l.finger, l.row, l.column, false};
        map[upper] = {upper, l.finger, l.row, l.column, false};
    }
    return map;
}

using F = FingerID;
constexpr F LP = F::leftPinky, LR = F::leftRing, LM = F::leftMiddle, LI = F::leftIndex;
constexpr F RI = F::rightIndex, RM = F::rightMiddle, RR = F::rightRing, RP = F::rightPinky;

}  // namespace

std::string_view rawValue(LayoutFamily family) { return kNames[static_cast<std::size_t>(family)]; }

std::optional<LayoutFamily> layoutFamilyFromRawValue(std::string_view raw) {
    for (std::size_t i = 0; i < kNames.size(); ++i)
        if (kNames[i] == raw) return static_cast<LayoutFamily>(i);
    return std::nullopt;
}

const PositionMap& colemakPositions() {
    static const PositionMap map = make({
        {'q', LP, 0, 0}, {'w', LR, 0, 1}, {'f', LM, 0, 2}, {'p', LI, 0, 3}, {'g', LI, 0, 4}, {'j', RI, 0, 5},
        {'l', RI, 0, 6}, {'u', RM, 0, 7}, {'y', RR, 0, 8},
        {'a', LP, 1, 0}, {'r', LR, 1, 1}, {'s', LM, 1, 2}, {'t', LI, 1, 3}, {'d', LI, 1, 4}, {'h', RI, 1, 5},
        {'n', RI, 1, 6}, {'e', RM, 1, 7}, {'i', RR, 1, 8}, {'o', RP, 1, 9},
        {'z', LP, 2, 0}, {'x', LR, 2, 1}, {'c', LM, 2, 2}, {'v', LI, 2, 3}, {'b', LI, 2, 4}, {'k', RI, 2, 5},
        {'m', RI, 2, 6},
    });
    return map;
}

const PositionMap& dvorakPositions() {
    static const PositionMap map = make({
        {'p', LI, 0, 3}, {'y', LI, 0, 4}, {'f', RI, 0, 5}, {'g', RI, 0, 6}, {'c', RM, 0, 7}, {'r', RR, 0, 8},
        {'l', RP, 0, 9},
        {'a', LP, 1, 0}, {'o', LR, 1, 1}, {'e', LM, 1, 2}, {'u', LI, 1, 3}, {'i', LI, 1, 4}, {'d', RI, 1, 5},
        {'h', RI, 1, 6}, {'t', RM, 1, 7}, {'n', RR, 1, 8}, {'s', RP, 1, 9},
        {'q', LR, 2, 1}, {'j', LM, 2, 2}, {'k', LI, 2, 3}, {'x', LI, 2, 4}, {'b', RI, 2, 5}, {'m', RI, 2, 6},
        {'w', RM, 2, 7}, {'v', RR, 2, 8}, {'z', RP, 2, 9},
    });
    return map;
}

}  // namespace tarnwick
