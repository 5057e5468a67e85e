#pragma once

#include <string>
#include <string_view>
#include <vector>

// Unicode operations of the data repairs, through ICU. SQL keeps its own
// ASCII-only LOWER; these are for the C++ side of a migration.
namespace tarnwick::migration_text {

// Full Unicode lower-casing (locale-independent).
std::string lowercased(std::string_view text);
// Canonical composition (NFC), so that canonically equivalent texts compare equal.
std::string composed(std::string_view text);
// The user-perceived characters (extended grapheme clusters), in order.
std::vector<std::string> characters(std::string_view text);
// Removes diacritics (decomposes, drops non-spacing marks, composes again).
std::string foldingDiacritics(std::string_view text);
// Whether the first code point of `character` is a letter.
bool isLetter(std::string_view character);
// Trims Unicode white space and line breaks at both ends.
std::string trimmed(std::string_view text);
// Whether every code point of `text` is ASCII.
bool isAscii(std::string_view text);

}  // namespace tarnwick::migration_text
