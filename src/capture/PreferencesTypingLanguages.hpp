#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "capture/TypingLanguageSource.hpp"
#include "shared/Signal.hpp"

namespace tarnwick {

class Preferences;

// The form typing languages are stored in: duplicates after the first
// dropped, in order; an empty list becomes English alone.
std::vector<LanguageCode> normalizedTypingLanguages(std::vector<LanguageCode> languages);

// The typing languages of the stored settings ("typingLanguages", a list of
// language codes, in the user's order). A missing, malformed or empty list
// reads as the system's preferred languages; codes that do not normalise are
// dropped, duplicates after the first are dropped, and an empty result is
// English alone. The version starts at 0 and is raised by each change of the
// stored list, so a verdict computed before a change is never cached after it.
class PreferencesTypingLanguages final : public TypingLanguageSource {
public:
    static constexpr const char* kTypingLanguagesKey = "typingLanguages";

    // `preferredLanguages` gives the system's language tags in order; by
    // default those of the environment (LANGUAGE, else LC_ALL, LC_MESSAGES, LANG).
    // The settings store writes the list and announces each change; the
    // version is raised as soon as the stored list changes, before that.
    explicit PreferencesTypingLanguages(Preferences& preferences,
                                        std::function<std::vector<std::string>()> preferredLanguages = {});
    PreferencesTypingLanguages(const PreferencesTypingLanguages&) = delete;
    PreferencesTypingLanguages& operator=(const PreferencesTypingLanguages&) = delete;

    Snapshot typingLanguages() const override;

    // The locale tags of the process environment, most preferred first.
    static std::vector<std::string> environmentPreferredLanguages();

private:
    std::vector<LanguageCode> readLanguages() const;

    Preferences& preferences_;
    std::function<std::vector<std::string>()> preferredLanguages_;
    mutable std::mutex mutex_;
    std::int64_t version_ = 0;
    mutable std::optional<Snapshot> cached_;  // valid for `version_` only
    ScopedConnection observation_;
};

}  // namespace tarnwick
