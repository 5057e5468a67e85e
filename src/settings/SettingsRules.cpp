#include "settings/SettingsRules.hpp"

#include <openssl/crypto.h>
#include <unicode/brkiter.h>
#include <unicode/ustring.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "shared/UnicodeText.hpp"

namespace tarnwick::SettingsRules {

std::string_view trimmedPassphrase(std::string_view passphrase) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(passphrase.data());
    const auto length = static_cast<std::int32_t>(passphrase.size());
    std::int32_t begin = -1;
    std::int32_t end = 0;
    for (std::int32_t offset = 0; offset < length;) {
        const std::int32_t start = offset;
        UChar32 c = 0;
        U8_NEXT(bytes, offset, length, c);
        if (c >= 0 && text::isSpaceOrNewline(static_cast<char32_t>(c))) continue;
        if (begin < 0) begin = start;
        end = offset;
    }
    if (begin < 0) return {};
    return passphrase.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin));
}

std::size_t passphraseCharacterCount(std::string_view passphrase) {
    // UTF-16 takes no more units than UTF-8 takes bytes.
    const auto capacity = static_cast<std::int32_t>(passphrase.size() + 1);
    std::vector<UChar> units(static_cast<std::size_t>(capacity));
    const auto wipe = [&] { OPENSSL_cleanse(units.data(), units.size() * sizeof(UChar)); };
    std::int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8WithSub(units.data(), capacity, &length, passphrase.data(), static_cast<std::int32_t>(passphrase.size()),
                         0xFFFD, nullptr, &status);
    std::unique_ptr<icu::BreakIterator> iterator(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !iterator) {
        wipe();
        std::size_t scalars = 0;  // code points, without a copy either
        for (std::size_t i = 0; i < passphrase.size(); ++i) scalars += (passphrase[i] & 0xC0) != 0x80;
        return scalars;
    }
    // A text over the units where they are: the iterator's setText of a
    // string would keep a copy of its own.
    UText text = UTEXT_INITIALIZER;
    utext_openUChars(&text, units.data(), length, &status);
    iterator->setText(&text, status);
    std::size_t count = 0;
    if (U_SUCCESS(status)) {
        iterator->first();
        while (iterator->next() != icu::BreakIterator::DONE) ++count;
    }
    iterator.reset();
    utext_close(&text);
    wipe();
    return count;
}

SecretText secretTextOnHeap(std::string_view secret) {
    SecretText held;
    // Past the small-string buffer of any standard library.
    held.reserve(std::max<std::size_t>(secret.size(), 64));
    held.assign(secret.data(), secret.size());
    return held;
}

PassphraseValidation validatePassphrase(std::string_view passphrase, std::string_view confirm,
                                        bool includeConfirmField) {
    const std::string_view trimmed = trimmedPassphrase(passphrase);
    PassphraseValidation result{secretTextOnHeap(trimmed), std::nullopt};
    if (passphraseCharacterCount(trimmed) < kMinimumPassphraseCharacters) {
        result.error = kPassphraseTooShort;
    } else if (includeConfirmField && trimmedPassphrase(confirm) != trimmed) {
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
