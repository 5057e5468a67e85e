#include "vocabulary/LanguageCode.hpp"

#include <regex>

#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include "shared/UnicodeText.hpp"

namespace tarnwick {
namespace {

bool matchesTagPattern(std::string_view text) {
    static const std::regex pattern("^[A-Za-z]{2,8}(?:[-_][A-Za-z0-9]{1,8})*$");
    return std::regex_match(text.begin(), text.end(), pattern);
}

}  // namespace

std::string baseLanguageCode(std::string_view tag) {
    const icu::Locale locale(std::string(tag).c_str());
    const char* language = locale.getLanguage();
    if (!locale.isBogus() && language != nullptr && *language != '\0') return language;
    const std::size_t cut = tag.find_first_of("-_");
    return text::lowercased(tag.substr(0, cut));
}

std::optional<std::string> LanguageCode::normalize(std::string_view input) {
    const std::string trimmed = text::trimmed(input);
    if (trimmed.empty() || !matchesTagPattern(trimmed)) return std::nullopt;
    const std::string base = text::lowercased(text::trimmed(baseLanguageCode(trimmed)));
    if (base.empty() || !matchesTagPattern(base)) return std::nullopt;
    return base;
}

std::optional<LanguageCode> LanguageCode::make(std::string_view text) {
    auto raw = normalize(text);
    if (!raw) return std::nullopt;
    return LanguageCode(std::move(*raw));
}

const LanguageCode& LanguageCode::english() {
    static const LanguageCode code("en");
    return code;
}

std::string LanguageCode::displayName() const {
    icu::UnicodeString name;
    icu::Locale(raw_.c_str()).getDisplayLanguage(icu::Locale::getDefault(), name);
    std::string utf8;
    name.toUTF8String(utf8);
    // ICU answers with the code itself when it has no name for it.
    if (name.isEmpty() || utf8 == raw_) return text::uppercased(raw_);
    name.toTitle(nullptr, icu::Locale::getDefault());
    utf8.clear();
    name.toUTF8String(utf8);
    return utf8;
}

std::optional<LanguageCode> LanguageCode::fromDatabaseText(std::string_view text) { return make(text); }

std::optional<LanguageCode> LanguageCode::fromDatabaseBlob(std::span<const std::byte> bytes) {
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const auto* data = reinterpret_cast<const uint8_t*>(text.data());
    for (int32_t i = 0; i < static_cast<int32_t>(text.size());) {
        UChar32 c = 0;
        U8_NEXT(data, i, static_cast<int32_t>(text.size()), c);
        if (c < 0) return std::nullopt;
    }
    return make(text);
}

const std::unordered_set<std::string>& nonLatinScriptLanguageCodes() {
    static const std::unordered_set<std::string> codes = {
        "ja", "ko", "zh", "ar", "he", "fa", "ur", "ps", "yi", "hi", "bn", "ta", "te", "mr", "gu", "kn", "ml",
        "pa", "si", "th", "my", "km", "lo", "ru", "uk", "be", "bg", "mk", "sr", "el", "ka", "hy", "am", "ti"};
    return codes;
}

bool isLatinScriptLanguage(const LanguageCode& code) {
    return !nonLatinScriptLanguageCodes().contains(code.rawValue());
}

bool containsCyrillic(std::string_view input) {
    for (char32_t c : text::scalars(input)) {
        if (c >= 0x0400 && c <= 0x052F) return true;
    }
    return false;
}

void to_json(nlohmann::json& json, const LanguageCode& code) { json = code.rawValue(); }

LanguageCode languageCodeFromJson(const nlohmann::json& json) {
    const auto& text = json.get_ref<const std::string&>();
    auto code = LanguageCode::make(text);
    if (!code) throw LanguageCodeDecodingError("data corrupted: \"" + text + "\" is not a language code");
    return *code;
}

}  // namespace tarnwick
