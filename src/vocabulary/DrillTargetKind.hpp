#pragma once

#include <array>
#include <string_view>

#include "vocabulary/EnumRawValues.hpp"

namespace tarnwick {

// What a drill targets; stored by raw text (the case name) in
// drill_sessions.target_kind.
enum class DrillTargetKind { key, keySet, bigram, bigramSet, trigram, word, wordSet, mode, raw };

template <>
struct EnumRawValues<DrillTargetKind> {
    static constexpr std::array<std::string_view, 9> texts{"key",     "keySet", "bigram",  "bigramSet", "trigram",
                                                           "word",    "wordSet", "mode",   "raw"};
};

}  // namespace tarnwick
