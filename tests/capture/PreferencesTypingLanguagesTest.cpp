#include <gtest/gtest.h>

#include "tests/capture/SpellingFixture.hpp"
#include "capture/PreferencesTypingLanguages.hpp"
#include "shared/Preferences.hpp"
#include "tests/support/TempHome.hpp"

namespace tarnwick {
namespace {

using test::codes;

class PreferencesTypingLanguagesTest : public ::testing::Test {
protected:
    test::TempHome home_;
    Preferences preferences_{home_.path() / "preferences.json"};
    std::vector<std::string> system_{"de_DE", "no language!", "en-GB", "de"};
    PreferencesTypingLanguages languages_{preferences_, [this] { return system_; }};
};

TEST_F(PreferencesTypingLanguagesTest, StoredListInOrderElseTheSystemLanguages) {
    struct Case {
        const char* name;
        std::optional<nlohmann::json> stored;
        std::vector<LanguageCode> expected;
    };
    const std::vector<Case> cases{
        {"stored codes, normalised and without duplicates", nlohmann::json{"fr_CA", "EN", "fr", "not a code"},
         codes({"fr", "en"})},
        {"nothing valid left", nlohmann::json{"not a code"}, codes({"en"})},
        {"empty list", nlohmann::json::array(), codes({"de", "en"})},
        {"not a list", nlohmann::json("fr"), codes({"de", "en"})},
        {"a non-text element", nlohmann::json{"fr", 3}, codes({"de", "en"})},
        {"absent", std::nullopt, codes({"de", "en"})},
    };
    std::int64_t version = languages_.typingLanguages().version;
    EXPECT_EQ(version, 0);
    for (const auto& c : cases) {
        if (c.stored) {
            preferences_.set(PreferencesTypingLanguages::kTypingLanguagesKey, *c.stored);
        } else {
            preferences_.remove(PreferencesTypingLanguages::kTypingLanguagesKey);
        }
        const auto snapshot = languages_.typingLanguages();
        EXPECT_EQ(snapshot.languages, c.expected) << c.name;
        EXPECT_EQ(snapshot.version, ++version) << c.name;
    }
    system_.clear();
    preferences_.set("showInMenuBar", true);  // another setting: no new version
    EXPECT_EQ(languages_.typingLanguages().version, version);
}

TEST_F(PreferencesTypingLanguagesTest, TheSpellCheckerJudgesInTheStoredLanguages) {
    test::SpellingFixture f;
    preferences_.set(PreferencesTypingLanguages::kTypingLanguagesKey, nlohmann::json{"de", "en"});
    SpellCheckEngine engine(f.checker, f.words.list(), languages_, f.learned);
    engine.invalidateCache(languages_.typingLanguages().version);
    EXPECT_EQ(engine.checkWord("hand", false), (SpellCheckEngine::Verdict{true, LanguageCode::make("de")}));

    preferences_.set(PreferencesTypingLanguages::kTypingLanguagesKey, nlohmann::json{"en"});
    engine.invalidateCache(languages_.typingLanguages().version);
    EXPECT_EQ(engine.checkWord("hand", false), (SpellCheckEngine::Verdict{true, LanguageCode::make("en")}));
}

TEST(PreferencesTypingLanguagesEnvironmentTest, LocaleVariablesNameTheLanguages) {
    // Read through the same rules the C library uses: LANGUAGE first, then
    // the first of LC_ALL, LC_MESSAGES and LANG that is set.
    test::TempHome home;
    const auto saved = [](const char* name) {
        const char* value = std::getenv(name);
        return value ? std::optional<std::string>(value) : std::nullopt;
    };
    const std::vector<const char*> names{"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
    std::vector<std::optional<std::string>> before;
    for (const char* name : names) before.push_back(saved(name));

    setenv("LANGUAGE", "pt_BR:C:fr", 1);
    setenv("LC_ALL", "de_DE.UTF-8", 1);
    EXPECT_EQ(PreferencesTypingLanguages::environmentPreferredLanguages(), (std::vector<std::string>{"pt_BR", "fr"}));
    unsetenv("LANGUAGE");
    EXPECT_EQ(PreferencesTypingLanguages::environmentPreferredLanguages(), (std::vector<std::string>{"de_DE"}));
    setenv("LC_ALL", "C.UTF-8", 1);
    EXPECT_TRUE(PreferencesTypingLanguages::environmentPreferredLanguages().empty());

    for (std::size_t i = 0; i < names.size(); ++i) {
        if (before[i]) {
            setenv(names[i], before[i]->c_str(), 1);
        } else {
            unsetenv(names[i]);
        }
    }
}

}  // namespace
}  // namespace tarnwick
