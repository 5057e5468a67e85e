#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Character-level text operations on UTF-8, through ICU. A "character" is a
// user-perceived character (an extended grapheme cluster); a "scalar" is one
// Unicode scalar value. Invalid UTF-8 sequences read as U+FFFD.
namespace tarnwick::text {

// The Unicode scalars of `text`.
std::u32string scalars(std::string_view text);
std::string fromScalars(std::u32string_view scalars);

// Whether every byte is below 0x80.
bool isAscii(std::string_view text);

// The characters of `text`, each as its UTF-8 bytes.
std::vector<std::string> characters(std::string_view text);
std::size_t characterCount(std::string_view text);
// The first `count` characters of `text` (all of it when shorter).
std::string prefixCharacters(std::string_view text, std::size_t count);

// Unicode default lower and upper case mapping, independent of locale.
std::string lowercased(std::string_view text);
std::string uppercased(std::string_view text);

// Space and line-break characters: space separators, line and paragraph
// separators, U+0009 to U+000D and U+0085.
bool isSpaceOrNewline(char32_t c);
// Removes them from both ends.
std::string trimmed(std::string_view text);
// Removes space separators and tabs (not line breaks) from both ends.
std::string trimmedSpacesAndTabs(std::string_view text);
// Drops the characters that are no letters at both ends: "'don't!" gives "don't".
std::string trimNonLetterEdges(std::string_view word);

// Splits at every line break (U+000A to U+000D, U+0085, U+2028, U+2029); a CR LF
// pair leaves an empty line between its halves.
std::vector<std::string> splitLines(std::string_view text);

// Canonical composition (NFC): canonically equivalent texts become equal.
std::string composed(std::string_view text);

// Decomposes, drops the combining marks and recomposes: "é" gives "e".
std::string foldDiacritics(std::string_view text);

// Letter and number tests of a character (its first scalar decides), and the
// Alphabetic property of a scalar.
bool isLetter(std::string_view character);
bool isNumber(std::string_view character);
bool isAlphabetic(char32_t scalar);
// Whether the character has the Lowercase property, or lower-casing leaves it
// unchanged while upper-casing changes it.
bool isLowercaseCharacter(std::string_view character);

// The Unicode Numeric_Type of a scalar is other than None.
bool hasNumericType(char32_t scalar);
// General category: connector, dash, open, close, initial-quote, final-quote
// or other punctuation.
bool isPunctuation(char32_t scalar);
// General category control (Cc).
bool isControl(char32_t scalar);
// The first scalar of `text`; nothing when it is empty.
std::optional<char32_t> firstScalar(std::string_view text);

}  // namespace tarnwick::text
