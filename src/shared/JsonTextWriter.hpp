#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarnwick {

// Writes the stored JSON texts of the insight cards and coaching: compact,
// entries in the order given, "/" written as "\/", control characters as
// their short escapes or \u00XX. None when a key or value is not valid UTF-8.
std::optional<std::string> writeJsonStringObject(const std::vector<std::pair<std::string, std::string>>& entries);

// `text` as one JSON string literal with the escapes above; none when it is
// not valid UTF-8.
std::optional<std::string> jsonStringLiteral(std::string_view text);

// Whether `text` is well-formed UTF-8 (no overlongs, surrogates or values
// above U+10FFFF).
bool isValidUtf8(std::string_view text);

}  // namespace tarnwick
