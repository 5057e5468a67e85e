#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarnwick {

// The progress of one of the settings tab's long actions (export, import,
// copying the diagnostics): idle → working → done → idle, or working → idle
// on failure.
enum class SettingsActionState { idle, working, done };

// What the settings tab's passphrase entry does with a submitted passphrase.
enum class ImportDialogMode { importFile, confirmBackupPassphrase };

// The local checks of a passphrase form, before any key is derived.
struct PassphraseValidation {
    std::string passphrase;            // trimmed of white space and line breaks
    std::optional<std::string> error;  // the text to show; none: hand `passphrase` on
};

namespace SettingsRules {

inline constexpr std::size_t kMinimumPassphraseCharacters = 8;
inline constexpr const char* kPassphraseTooShort = "Passphrase must be at least 8 characters.";
inline constexpr const char* kPassphrasesDoNotMatch = "Passphrases do not match.";
inline constexpr const char* kExportCancelled = "Export cancelled.";
inline constexpr const char* kSelectExportFileFirst = "Select an export file first.";
inline constexpr const char* kIncorrectPassphrase = "Incorrect passphrase. Try again.";
// The preferences key of the export file last chosen for import.
inline constexpr const char* kPendingImportPathKey = "pendingImportPath";
// How long a finished action shows its "done" text.
inline constexpr int kDoneDisplayMs = 2000;

// Trims both entries; refuses fewer than 8 user-perceived characters, then,
// with a confirmation field, a confirmation that differs.
PassphraseValidation validatePassphrase(std::string_view passphrase, std::string_view confirm,
                                        bool includeConfirmField);

// "<n> backups stored", the same wording for every count.
std::string backupCountText(std::int64_t count);

// The text a row shows for its action state: none while idle (the row shows
// its button), else the working or done text.
std::optional<std::string> actionStateText(SettingsActionState state, std::string_view workingText,
                                           std::string_view doneText);

}  // namespace SettingsRules
}  // namespace tarnwick
