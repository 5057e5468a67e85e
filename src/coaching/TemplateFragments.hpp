#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "coaching/CoachingTypes.hpp"
#include "vocabulary/PathologyClass.hpp"

namespace tarnwick {

// The coaching sentences: every fragment of the catalogue, in the order whose
// positions the variant rotation depends on.
struct TemplateFragments {
    // All 256 fragments, built once on first read; immutable afterwards.
    static const std::vector<TemplateFragment>& catalogue();

    // The lists the catalogue is concatenated from, in catalogue order.
    static std::vector<TemplateFragment> headlineFragments();
    static std::vector<TemplateFragment> insightFragments();
    static std::vector<TemplateFragment> secondaryFragments();
    static std::vector<TemplateFragment> stageHeadlineFragments();
    static std::vector<TemplateFragment> stageInsightFragments();
    static std::vector<TemplateFragment> pathologyImpactFragments();

    // Words for a coefficient of variation of keystroke timing; NaN gets the last word.
    static std::string timingWord(double cv);
    static std::string rhythmWord(double cv);

    // A fraction as a whole percent, halves away from zero: 0.125 gives "13%".
    static std::string formatPercent(double fraction);
    // "~3 WPM" for 2.5.
    static std::string formatApproxWPM(double wpm);
};

// djb2 over the UTF-8 bytes, wrapping modulo 2^64.
constexpr std::uint64_t stableHash(std::string_view text) {
    std::uint64_t hash = 5381;
    for (char c : text) hash = hash * 33 + static_cast<unsigned char>(c);
    return hash;
}

// The plural label of a pathology class ("SFBs", "same-finger skips").
std::string_view pathologyPluralLabel(PathologyClass pathology);

// Every word (a run between white space) with its first letter upper case
// and its other letters lower case: "wpm" gives "Wpm".
std::string capitalizedWords(std::string_view text);

// The value truncated toward zero, in plain decimal; "0" for a value that is
// not finite or does not fit 64 bits.
std::string truncatedText(double value);

}  // namespace tarnwick
