#include "shared/UnicodeText.hpp"

#include <memory>

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace tarnwick::text {
namespace {

icu::UnicodeString toUnicode(std::string_view text) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

std::string toUtf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

void appendUtf8(std::string& out, char32_t c) {
    char buffer[4];
    int32_t length = 0;
    UBool error = false;
    U8_APPEND(reinterpret_cast<uint8_t*>(buffer), length, 4, static_cast<UChar32>(c), error);
    if (error) {
        out += "\xEF\xBF\xBD";
        return;
    }
    out.append(buffer, static_cast<std::size_t>(length));
}

// Decodes one scalar at `i` and advances past it.
char32_t nextScalar(std::string_view text, std::size_t& i) {
    UChar32 c = 0;
    int32_t offset = static_cast<int32_t>(i);
    U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), offset, static_cast<int32_t>(text.size()), c);
    i = static_cast<std::size_t>(offset);
    return c < 0 ? U'\uFFFD' : static_cast<char32_t>(c);
}

// One character iterator per thread: creating one costs far more than using it.
icu::BreakIterator& characterBreaks() {
    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        return std::unique_ptr<icu::BreakIterator>(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    }();
    return *iterator;
}

bool isLineBreak(char32_t c) {
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// Below 0x80 the only separator is the space: most text never asks the tables.
bool isSpaceOrTab(char32_t c) {
    if (c < 0x80) return c == 0x09 || c == 0x20;
    return u_charType(static_cast<UChar32>(c)) == U_SPACE_SEPARATOR;
}

template <typename Pred>
std::string trimmedBy(std::string_view text, Pred strip) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t next = begin;
        if (!strip(nextScalar(text, next))) break;
        begin = next;
    }
    std::size_t end = begin;
    std::size_t keptEnd = begin;
    while (end < text.size()) {
        if (!strip(nextScalar(text, end))) keptEnd = end;
    }
    return std::string(text.substr(begin, keptEnd - begin));
}

}  // namespace

std::u32string scalars(std::string_view text) {
    std::u32string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) out.push_back(nextScalar(text, i));
    return out;
}

std::string fromScalars(std::u32string_view scalars) {
    std::string out;
    out.reserve(scalars.size());
    for (char32_t c : scalars) appendUtf8(out, c);
    return out;
}

bool isAscii(std::string_view text) {
    for (unsigned char c : text) {
        if (c >= 0x80) return false;
    }
    return true;
}

std::vector<std::string> characters(std::string_view text) {
    std::vector<std::string> out;
    if (isAscii(text)) {
        out.reserve(text.size());
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
                out.emplace_back("\r\n");
                ++i;
            } else {
                out.emplace_back(1, text[i]);
            }
        }
        return out;
    }
    const icu::UnicodeString unicode = toUnicode(text);
    icu::BreakIterator& breaks = characterBreaks();
    breaks.setText(unicode);
    int32_t start = breaks.first();
    for (int32_t end = breaks.next(); end != icu::BreakIterator::DONE; start = end, end = breaks.next()) {
        out.push_back(toUtf8(unicode.tempSubStringBetween(start, end)));
    }
    return out;
}

std::string prefixCharacters(std::string_view text, std::size_t count) {
    if (isAscii(text)) {
        // In ASCII only CR LF forms a character of two bytes.
        std::size_t end = 0;
        for (std::size_t taken = 0; taken < count && end < text.size(); ++taken) {
            end += (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1;
        }
        return std::string(text.substr(0, end));
    }
    const icu::UnicodeString unicode = toUnicode(text);
    icu::BreakIterator& breaks = characterBreaks();
    breaks.setText(unicode);
    int32_t end = breaks.first();
    for (std::size_t taken = 0; taken < count; ++taken) {
        const int32_t next = breaks.next();
        if (next == icu::BreakIterator::DONE) break;
        end = next;
    }
    return toUtf8(unicode.tempSubString(0, end));
}

std::size_t characterCount(std::string_view text) {
    if (isAscii(text)) {
        std::size_t count = text.size();
        for (std::size_t i = 0; i + 1 < text.size(); ++i) {
            if (text[i] == '\r' && text[i + 1] == '\n') --count;
        }
        return count;
    }
    const icu::UnicodeString unicode = toUnicode(text);
    icu::BreakIterator& breaks = characterBreaks();
    breaks.setText(unicode);
    std::size_t count = 0;
    breaks.first();
    while (breaks.next() != icu::BreakIterator::DONE) ++count;
    return count;
}

std::string lowercased(std::string_view text) {
    if (isAscii(text)) {
        std::string out(text);
        for (char& c : out) {
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
        return out;
    }
    icu::UnicodeString unicode = toUnicode(text);
    unicode.toLower(icu::Locale::getRoot());
    return toUtf8(unicode);
}

std::string uppercased(std::string_view text) {
    icu::UnicodeString unicode = toUnicode(text);
    unicode.toUpper(icu::Locale::getRoot());
    return toUtf8(unicode);
}

bool isSpaceOrNewline(char32_t c) {
    if (c < 0x80) return c == 0x09 || c == 0x20 || isLineBreak(c);
    const auto type = u_charType(static_cast<UChar32>(c));
    return isLineBreak(c) || type == U_SPACE_SEPARATOR || type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR;
}

std::string trimmed(std::string_view text) { return trimmedBy(text, isSpaceOrNewline); }

std::string trimmedSpacesAndTabs(std::string_view text) { return trimmedBy(text, isSpaceOrTab); }

std::string trimNonLetterEdges(std::string_view word) {
    const auto all = characters(word);
    std::size_t first = 0;
    std::size_t last = all.size();
    while (first < last && !isLetter(all[first])) ++first;
    while (last > first && !isLetter(all[last - 1])) --last;
    std::string result;
    for (std::size_t i = first; i < last; ++i) result += all[i];
    return result;
}

std::vector<std::string> splitLines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t lineStart = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t at = i;
        const unsigned char byte = static_cast<unsigned char>(text[i]);
        const char32_t c = byte < 0x80 ? (++i, static_cast<char32_t>(byte)) : nextScalar(text, i);
        if (isLineBreak(c)) {
            lines.emplace_back(text.substr(lineStart, at - lineStart));
            lineStart = i;
        }
    }
    lines.emplace_back(text.substr(lineStart));
    return lines;
}

std::string composed(std::string_view text) {
    if (isAscii(text)) return std::string(text);
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) return std::string(text);
    const icu::UnicodeString result = nfc->normalize(toUnicode(text), status);
    return U_FAILURE(status) ? std::string(text) : toUtf8(result);
}

std::string foldDiacritics(std::string_view text) {
    if (isAscii(text)) return std::string(text);
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) return std::string(text);
    const icu::UnicodeString decomposed = nfd->normalize(toUnicode(text), status);
    icu::UnicodeString kept;
    for (int32_t i = 0; i < decomposed.length();) {
        const UChar32 c = decomposed.char32At(i);
        if (u_charType(c) != U_NON_SPACING_MARK) kept.append(c);
        i += U16_LENGTH(c);
    }
    const icu::UnicodeString composed = nfc->normalize(kept, status);
    return U_FAILURE(status) ? toUtf8(kept) : toUtf8(composed);
}

bool isLetter(std::string_view character) {
    if (character.empty()) return false;
    std::size_t i = 0;
    const char32_t first = nextScalar(character, i);
    return u_isalpha(static_cast<UChar32>(first)) != 0;
}

bool isNumber(std::string_view character) {
    if (character.empty()) return false;
    std::size_t i = 0;
    const auto type = u_charType(static_cast<UChar32>(nextScalar(character, i)));
    return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

bool hasNumericType(char32_t scalar) {
    return u_getIntPropertyValue(static_cast<UChar32>(scalar), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

bool isPunctuation(char32_t scalar) {
    return (U_GET_GC_MASK(static_cast<UChar32>(scalar)) & U_GC_P_MASK) != 0;
}

bool isControl(char32_t scalar) { return u_charType(static_cast<UChar32>(scalar)) == U_CONTROL_CHAR; }

std::optional<char32_t> firstScalar(std::string_view text) {
    if (text.empty()) return std::nullopt;
    std::size_t i = 0;
    return nextScalar(text, i);
}

bool isAlphabetic(char32_t scalar) {
    if (scalar < 0x80) return (scalar >= U'a' && scalar <= U'z') || (scalar >= U'A' && scalar <= U'Z');
    return u_hasBinaryProperty(static_cast<UChar32>(scalar), UCHAR_ALPHABETIC) != 0;
}

bool isLowercaseCharacter(std::string_view character) {
    if (character.empty()) return false;
    const std::u32string chars = scalars(character);
    bool allLowercase = true;
    for (char32_t c : chars) {
        if (!u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_LOWERCASE)) allLowercase = false;
    }
    if (allLowercase) return true;
    return lowercased(character) == character && uppercased(character) != character;
}

}  // namespace tarnwick::text
