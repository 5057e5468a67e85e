#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "drills/DrillDiagnosis.hpp"

namespace tarnwick {

// The lower-case ASCII letters of `text`, in order; every other byte is dropped.
std::vector<std::uint8_t> asciiLetterBytes(std::string_view text);

// The first `length` letters of one n-gram target (its part before ":",
// diacritics folded); none when it has fewer letters.
struct TargetLetterSequence {
    std::vector<std::uint8_t> bytes;
    static std::optional<TargetLetterSequence> make(std::string_view target, int length);
    // GCC 12 sees an unbounded memcmp in the vector comparison inlined here
    // (a -Wstringop-overread false positive of its range analysis, fixed in 13).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wstringop-overread"
    auto operator<=>(const TargetLetterSequence&) const = default;
#pragma GCC diagnostic pop
};

std::set<TargetLetterSequence> targetLetterSequences(const DrillDiagnosis& diagnosis);
// Character indices of `text` covered by an occurrence of a sequence (folded,
// case-insensitive, overlapping; never across a space or punctuation).
std::set<int> targetNGramIndices(std::string_view text, const std::set<TargetLetterSequence>& sequences);

// What the classic screen marks: letters for key drills, n-gram indices for
// n-gram drills, nothing otherwise; an empty set is none.
struct DrillTargetMarks {
    std::optional<std::set<std::uint8_t>> letters;
    std::optional<std::set<int>> ngramIndices;
    static DrillTargetMarks make(const DrillDiagnosis& diagnosis, std::string_view drillText);
};

}  // namespace tarnwick
