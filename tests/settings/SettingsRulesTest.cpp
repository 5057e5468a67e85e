#include <gtest/gtest.h>

#include "settings/SettingsRules.hpp"

namespace tarnwick {
namespace {

struct PassphraseCase {
    const char* name;
    std::string passphrase;
    std::string confirm;
    bool includeConfirm;
    std::optional<std::string> error;
    std::string handedOver;  // checked only without an error
};

TEST(SettingsRulesTest, PassphraseFormChecksTrimmedEntriesBeforeHandingThemOver) {
    const std::optional<std::string> tooShort = SettingsRules::kPassphraseTooShort;
    const std::optional<std::string> mismatch = SettingsRules::kPassphrasesDoNotMatch;
    const std::vector<PassphraseCase> cases = {
        {"seven letters padded by spaces", "  abcdefg  ", "  abcdefg  ", true, tooShort, ""},
        {"exactly eight, as typed", "abcdefgh", "abcdefgh", true, std::nullopt, "abcdefgh"},
        {"surrounding spaces and line breaks dropped", " \tlong secret\n", "long secret", true, std::nullopt,
         "long secret"},
        {"inner spaces kept", "two  words", "two  words", true, std::nullopt, "two  words"},
        {"confirmation differs", "abcdefgh", "abcdefgX", true, mismatch, ""},
        {"too short wins over a mismatch", "short", "other", true, tooShort, ""},
        {"import form has no confirmation", "abcdefgh", "", false, std::nullopt, "abcdefgh"},
        // Eight user-perceived characters, far more bytes and code points.
        {"eight emoji", "👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽", "👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽", true, std::nullopt,
         "👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽"},
        {"seven accented letters in many code points", "e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301", "", false,
         tooShort, ""},
        {"empty", "", "", true, tooShort, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = SettingsRules::validatePassphrase(c.passphrase, c.confirm, c.includeConfirm);
        EXPECT_EQ(result.error, c.error);
        if (!c.error) {
            EXPECT_EQ(std::string_view(result.passphrase), c.handedOver);
        }
    }
}

// A passphrase handed on is kept in wiped heap memory however short it is,
// and stays there when it is moved.
TEST(SettingsRulesTest, ASecretOnTheHeapStaysOutOfTheStringsOwnBuffer) {
    const auto inside = [](const SecretText& text) {
        const auto* holder = reinterpret_cast<const char*>(&text);
        return text.data() >= holder && text.data() < holder + sizeof text;
    };
    for (std::string_view secret : {std::string_view(), std::string_view("abcdefgh"),
                                    std::string_view("a passphrase far longer than any small-string buffer")}) {
        SecretText held = SettingsRules::secretTextOnHeap(secret);
        EXPECT_EQ(std::string_view(held), secret);
        EXPECT_FALSE(inside(held)) << secret;
        const char* bytes = held.data();
        const SecretText moved = std::move(held);
        EXPECT_EQ(moved.data(), bytes);
    }
    EXPECT_FALSE(inside(SettingsRules::validatePassphrase(" abcdefgh ", "", false).passphrase));
}

TEST(SettingsRulesTest, StatusTexts) {
    EXPECT_EQ(SettingsRules::backupCountText(0), "0 backups stored");
    EXPECT_EQ(SettingsRules::backupCountText(1), "1 backups stored");
    EXPECT_EQ(SettingsRules::actionStateText(SettingsActionState::idle, "Exporting...", "Exported"), std::nullopt);
    EXPECT_EQ(SettingsRules::actionStateText(SettingsActionState::working, "Exporting...", "Exported"), "Exporting...");
    EXPECT_EQ(SettingsRules::actionStateText(SettingsActionState::done, "Exporting...", "Exported"), "Exported");
}

}  // namespace
}  // namespace tarnwick
