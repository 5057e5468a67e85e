#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <stdexcept>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>

#include <nlohmann/json.hpp>

namespace tarnwick {

// A typing language, always in normal form: the lower-case base language
// subtag alone ("en_US", "en-GB" and "EN" are all "en"). The only way to make
// one is `make`, so a text that is not a language tag never becomes a code.
class LanguageCode {
public:
    static std::optional<LanguageCode> make(std::string_view text);
    // The normalised raw value of `text`, or none when it is no language tag.
    static std::optional<std::string> normalize(std::string_view text);
    static const LanguageCode& english();

    const std::string& rawValue() const { return raw_; }
    // The language's name in the user's current locale, capitalised; the raw
    // value in capitals when the locale cannot name it.
    std::string displayName() const;

    friend bool operator==(const LanguageCode&, const LanguageCode&) = default;
    friend auto operator<=>(const LanguageCode&, const LanguageCode&) = default;

    // Stored values: a TEXT or a UTF-8 BLOB of `matched_language`; anything
    // that does not normalise (or is not UTF-8) gives no code.
    static std::optional<LanguageCode> fromDatabaseText(std::string_view text);
    static std::optional<LanguageCode> fromDatabaseBlob(std::span<const std::byte> bytes);
    const std::string& databaseText() const { return raw_; }

private:
    explicit LanguageCode(std::string raw) : raw_(std::move(raw)) {}
    std::string raw_;
};

// The base language of a tag: "en" of "en_US", "zh" of "zh-Hant-TW".
std::string baseLanguageCode(std::string_view tag);

// The 34 languages written in a non-Latin script ("sr" among them).
const std::unordered_set<std::string>& nonLatinScriptLanguageCodes();
bool isLatinScriptLanguage(const LanguageCode& code);

// Whether any scalar lies in U+0400 to U+052F (Cyrillic and its supplement).
bool containsCyrillic(std::string_view text);

// A JSON string holding something that is not a language tag.
class LanguageCodeDecodingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

void to_json(nlohmann::json& json, const LanguageCode& code);
// Throws `LanguageCodeDecodingError` (data corrupted) for a string that does
// not normalise, and nlohmann's type error for a value that is no string.
LanguageCode languageCodeFromJson(const nlohmann::json& json);

}  // namespace tarnwick

template <>
struct std::hash<tarnwick::LanguageCode> {
    std::size_t operator()(const tarnwick::LanguageCode& code) const noexcept {
        return std::hash<std::string>{}(code.rawValue());
    }
};

template <>
struct nlohmann::adl_serializer<tarnwick::LanguageCode> {
    static tarnwick::LanguageCode from_json(const json& j) { return tarnwick::languageCodeFromJson(j); }
    static void to_json(json& j, const tarnwick::LanguageCode& code) { tarnwick::to_json(j, code); }
};
