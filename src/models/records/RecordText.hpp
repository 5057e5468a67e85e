#pragma once

#include <string>
#include <string_view>
#include <vector>

// The Unicode operations of the record types and target normalisation, through ICU.
namespace tarnwick::record_text {

// Removes diacritic marks (decomposes, drops non-spacing marks, composes);
// keeps case and width.
std::string foldingDiacritics(std::string_view text);
// The default Unicode lower-case mapping, not tailored to a locale.
std::string lowercased(std::string_view text);
// Removes from both ends the space separators (Zs), tab, U+000A to U+000D,
// U+0085, U+2028 and U+2029; such characters inside the text stay.
std::string trimmedBlanksAndLineBreaks(std::string_view text);
// The first `count` user-perceived characters (extended grapheme clusters).
std::string prefixCharacters(std::string_view text, std::size_t count);

}  // namespace tarnwick::record_text
