#include "settings/SettingsRules.hpp"

#include "shared/UnicodeText.hpp"

namespace tarnwick::SettingsRules {

PassphraseValidation validatePassphrase(std::string_view passphrase, std::string_view confirm,
                                        bool includeConfirmField) {
    PassphraseValidation result{text::trimmed(passphrase), std::nullopt};
    if (text::characterCount(result.passphrase) < kMinimumPassphraseCharacters) {
        result.error = kPassphraseTooShort;
    } else if (includeConfirmField && text::trimmed(confirm) != result.passphrase) {
        result.error = kPassphrasesDoNotMatch;
    }
    return result;
}

std::string backupCountText(std::int64_t count) { return std::to_string(count) + " backups stored"; }

std::optional<std::string> actionStateText(SettingsActionState state, std::string_view workingText,
                                           std::string_view doneText) {
    switch (state) {
        case SettingsActionState::idle: return std::nullopt;
        case SettingsActionState::working: return std::string(workingText);
        case SettingsActionState::done: return std::string(doneText);
    }
    return std::nullopt;
}

}  // namespace tarnwick::SettingsRules
