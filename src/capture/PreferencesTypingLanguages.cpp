#include "capture/PreferencesTypingLanguages.hpp"

#include <algorithm>
#include <cstdlib>

#include "shared/Preferences.hpp"

namespace tarnwick {
namespace {

// "de_DE.UTF-8@euro" gives "de_DE"; the C and POSIX locales name no language.
std::optional<std::string> localeLanguageTag(std::string_view locale) {
    locale = locale.substr(0, locale.find_first_of(".@"));
    if (locale.empty() || locale == "C" || locale == "POSIX") return std::nullopt;
    return std::string(locale);
}

std::vector<LanguageCode> uniqueOrEnglish(const std::vector<LanguageCode>& codes) {
    std::vector<LanguageCode> unique;
    for (const auto& code : codes) {
        if (std::find(unique.begin(), unique.end(), code) == unique.end()) unique.push_back(code);
    }
    if (unique.empty()) unique.push_back(LanguageCode::english());
    return unique;
}

}  // namespace

std::vector<LanguageCode> normalizedTypingLanguages(std::vector<LanguageCode> languages) {
    return uniqueOrEnglish(languages);
}

PreferencesTypingLanguages::PreferencesTypingLanguages(Preferences& preferences,
                                                       std::function<std::vector<std::string>()> preferredLanguages)
    : preferences_(preferences),
      preferredLanguages_(preferredLanguages ? std::move(preferredLanguages) : environmentPreferredLanguages) {
    observation_ = preferences_.observe(kTypingLanguagesKey, [this] {
        std::lock_guard lock(mutex_);
        ++version_;
        cached_.reset();
    });
}

std::vector<std::string> PreferencesTypingLanguages::environmentPreferredLanguages() {
    std::vector<std::string> tags;
    if (const char* list = std::getenv("LANGUAGE"); list && *list) {
        std::string_view rest(list);
        while (!rest.empty()) {
            const auto colon = rest.find(':');
            if (auto tag = localeLanguageTag(rest.substr(0, colon))) tags.push_back(std::move(*tag));
            rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
        }
        if (!tags.empty()) return tags;
    }
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (!value || !*value) continue;
        if (auto tag = localeLanguageTag(value)) tags.push_back(std::move(*tag));
        break;  // the first one set decides, as it does for the C library
    }
    return tags;
}

std::vector<LanguageCode> PreferencesTypingLanguages::readLanguages() const {
    std::vector<LanguageCode> codes;
    const auto stored = preferences_.object(kTypingLanguagesKey);
    const bool usable = stored && stored->is_array() && !stored->empty() &&
                        std::all_of(stored->begin(), stored->end(), [](const auto& v) { return v.is_string(); });
    if (usable) {
        for (const auto& value : *stored) {
            if (auto code = LanguageCode::make(value.template get<std::string>())) codes.push_back(std::move(*code));
        }
    } else {
        for (const auto& tag : preferredLanguages_()) {
            if (auto code = LanguageCode::make(tag)) codes.push_back(std::move(*code));
        }
    }
    return uniqueOrEnglish(codes);
}

TypingLanguageSource::Snapshot PreferencesTypingLanguages::typingLanguages() const {
    // The list is read without the lock (the preferences take their own); a
    // change while reading raises the version, and the read is repeated, so a
    // snapshot never pairs a list with a version it did not have.
    for (;;) {
        std::int64_t version = 0;
        {
            std::lock_guard lock(mutex_);
            if (cached_) return *cached_;
            version = version_;
        }
        auto languages = readLanguages();
        std::lock_guard lock(mutex_);
        if (version_ != version) continue;
        cached_ = Snapshot{std::move(languages), version};
        return *cached_;
    }
}

}  // namespace tarnwick
