#include "drills/BuiltInDrillTexts.hpp"

#include <array>
#include <string>

#include "shared/UnicodeText.hpp"

namespace tarnwick {

bool isDrillTextStopWord(std::string_view item) {
    static constexpr std::array<std::string_view, 6> stopWords{"practice", "word",        "words",
                                                               "weak",     "weak words",  "word replay"};
    const std::string lower = text::lowercased(item);
    for (const auto word : stopWords) {
        if (lower == word) return true;
    }
    return false;
}

}  // namespace tarnwick
