#include "models/migrations/MigrationText.hpp"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <memory>
#include <stdexcept>

namespace tarnwick::migration_text {

namespace {

icu::UnicodeString unicode(std::string_view text) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

std::string utf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

const icu::Normalizer2& normalizer(bool decompose) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* instance =
        decompose ? icu::Normalizer2::getNFDInstance(status) : icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status) || !instance) throw std::runtime_error("ICU normalizer unavailable");
    return *instance;
}

icu::UnicodeString normalized(const icu::UnicodeString& text, bool decompose) {
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString out = normalizer(decompose).normalize(text, status);
    if (U_FAILURE(status)) throw std::runtime_error("ICU normalization failed");
    return out;
}

// One character-break iterator per thread: creating one is costly.
icu::BreakIterator* characterBreaks() {
    thread_local std::unique_ptr<icu::BreakIterator> breaks = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> instance(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status) || !instance) throw std::runtime_error("ICU character breaks unavailable");
        return instance;
    }();
    return breaks.get();
}

}  // namespace

std::string lowercased(std::string_view text) {
    if (isAscii(text)) {
        std::string out(text);
        for (char& c : out) {
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
        return out;
    }
    icu::UnicodeString value = unicode(text);
    value.toLower(icu::Locale::getRoot());
    return utf8(value);
}

std::string composed(std::string_view text) {
    if (isAscii(text)) return std::string(text);
    return utf8(normalized(unicode(text), false));
}

std::vector<std::string> characters(std::string_view text) {
    std::vector<std::string> out;
    if (text.empty()) return out;
    if (isAscii(text)) {
        // In ASCII only CR LF forms a cluster of more than one code point.
        for (std::size_t i = 0; i < text.size(); ++i) {
            const bool crlf = text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n';
            out.emplace_back(text.substr(i, crlf ? 2 : 1));
            if (crlf) ++i;
        }
        return out;
    }
    const icu::UnicodeString value = unicode(text);
    icu::BreakIterator* breaks = characterBreaks();
    breaks->setText(value);
    int32_t start = breaks->first();
    for (int32_t end = breaks->next(); end != icu::BreakIterator::DONE; start = end, end = breaks->next()) {
        out.push_back(utf8(value.tempSubStringBetween(start, end)));
    }
    return out;
}

std::string foldingDiacritics(std::string_view text) {
    if (isAscii(text)) return std::string(text);
    const icu::UnicodeString decomposed = normalized(unicode(text), true);
    icu::UnicodeString kept;
    for (int32_t i = 0; i < decomposed.length();) {
        const UChar32 c = decomposed.char32At(i);
        if (u_charType(c) != U_NON_SPACING_MARK) kept.append(c);
        i += U16_LENGTH(c);
    }
    return utf8(normalized(kept, false));
}

bool isLetter(std::string_view character) {
    if (!character.empty() && isAscii(character.substr(0, 1))) {
        const char c = character[0];
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    }
    const icu::UnicodeString value = unicode(character);
    return !value.isEmpty() && u_isalpha(value.char32At(0));
}

std::string trimmed(std::string_view text) {
    const icu::UnicodeString value = unicode(text);
    int32_t start = 0;
    int32_t end = value.length();
    while (start < end && u_isUWhiteSpace(value.char32At(start))) start += U16_LENGTH(value.char32At(start));
    while (end > start) {
        const int32_t last = value.moveIndex32(end, -1);
        if (!u_isUWhiteSpace(value.char32At(last))) break;
        end = last;
    }
    return utf8(value.tempSubStringBetween(start, end));
}

bool isAscii(std::string_view text) {
    for (unsigned char c : text) {
        if (c >= 0x80) return false;
    }
    return true;
}

}  // namespace tarnwick::migration_text
