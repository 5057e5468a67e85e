#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/SecretStore.hpp"

namespace tarnwick {

// The progress of one of the settings tab's long actions (export, import,
// copying the diagnostics): idle → working → done → idle, or working → idle
// on failure.
enum class SettingsActionState { idle, working, done };

// What the settings tab's passphrase entry does with a submitted passphrase.
enum class ImportDialogMode { importFile, confirmBackupPassphrase };

// The local checks of a passphrase form, before any key is derived.
struct PassphraseValidation {
    SecretText passphrase;             // trimmed of white space and line breaks; on the heap, wiped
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
// with a confirmation field, a confirmation that differs. Makes no copy of
// either but the result's.
PassphraseValidation validatePassphrase(std::string_view passphrase, std::string_view confirm,
                                        bool includeConfirmField);

// The passphrase without white space and line breaks at either end: a view
// into it, no copy.
std::string_view trimmedPassphrase(std::string_view passphrase);
// User-perceived characters. They are counted over a UTF-16 copy in memory of
// our own, wiped before it returns: ICU's own UTF-8 text reader converts into
// buffers that are freed without being wiped.
std::size_t passphraseCharacterCount(std::string_view passphrase);
// A copy of a secret whose bytes are on the heap whatever its length (never
// in a string's own small buffer, which no allocator wipes): moving it moves
// them, and they are wiped when it goes. A copy of it made otherwise may not
// be: move it, or make another with this.
SecretText secretTextOnHeap(std::string_view secret);

// "<n> backups stored", the same wording for every count.
std::string backupCountText(std::int64_t count);

// The text a row shows for its action state: none while idle (the row shows
// its button), else the working or done text.
std::optional<std::string> actionStateText(SettingsActionState state, std::string_view workingText,
                                           std::string_view doneText);

}  // namespace SettingsRules
}  // namespace tarnwick
