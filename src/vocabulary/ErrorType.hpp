#pragma once

#include <array>
#include <string_view>

#include "vocabulary/EnumRawValues.hpp"

namespace tarnwick {

// The kind of typing error that turned the intended word into the attempt.
// Stored as its raw value text; the order is the stored small integer.
enum class ErrorType {
    substitution,
    transposition,
    omission,
    insertion,
    anticipation,
    doubledKey,
    abandonment,
    autocompleteReplacement,
    unknown,
};

template <>
struct EnumRawValues<ErrorType> {
    static constexpr std::array<std::string_view, 9> texts{
        "substitution", "transposition", "omission",  "insertion", "anticipation",
        "doubledKey",   "abandonment",   "autocomplete_replacement", "unknown",
    };
};

}  // namespace tarnwick
