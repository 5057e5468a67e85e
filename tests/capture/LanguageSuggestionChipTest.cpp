#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "capture/LanguageSuggestionChip.hpp"
#include "capture/PreferencesTypingLanguages.hpp"
#include "shared/ManualMainThreadExecutor.hpp"
#include "shared/Preferences.hpp"
#include "tests/support/FakeBootClock.hpp"
#include "tests/support/TempHome.hpp"
#include "view_components/StatusChipCenter.hpp"

namespace tarnwick {
namespace {

using namespace std::chrono_literals;
using Kind = LanguageSuggestionChip::ChipState::Kind;

LanguageCode suggestedCode(const char* text) { return *LanguageCode::make(text); }

class LanguageSuggestionChipTest : public ::testing::Test {
protected:
    LanguageSuggestionChipTest() { chip = makeChip(); }

    std::shared_ptr<LanguageSuggestionChip> makeChip() {
        LanguageSuggestionChip::Dependencies deps;
        deps.chips = &chips;
        deps.preferences = &preferences;
        deps.typingLanguages = &typing;
        deps.resetWindow = [this] { ++windowResets; };
        deps.invalidateCandidateCache = [this] { ++cacheInvalidations; };
        deps.now = [this] { return now; };
        deps.timerClock = &clock;
        deps.mainThread = &mainThread;
        return LanguageSuggestionChip::create(std::move(deps));
    }

    std::vector<std::string> typingCodes() {
        std::vector<std::string> codes;
        for (const auto& language : typing.typingLanguages().languages) codes.push_back(language.rawValue());
        return codes;
    }

    const StatusChip* languageChip() {
        for (const auto& c : chips.chips())
            if (c.id == "language") return &c;
        return nullptr;
    }

    test::TempDir dir;
    Preferences preferences{dir / "preferences.json"};
    PreferencesTypingLanguages typing{preferences, [] { return std::vector<std::string>{"en"}; }};
    StatusChipCenter chips;
    test::FakeBootClock clock;
    ManualMainThreadExecutor mainThread;
    std::chrono::system_clock::time_point now = std::chrono::system_clock::time_point{} + 1000h;
    int windowResets = 0;
    int cacheInvalidations = 0;
    std::shared_ptr<LanguageSuggestionChip> chip;
};

TEST_F(LanguageSuggestionChipTest, SuggestionChipAndItsActions) {
    chip->suggest(suggestedCode("fr"));
    EXPECT_EQ(windowResets, 1);
    const StatusChip* shown = languageChip();
    ASSERT_NE(shown, nullptr);
    const std::string name = suggestedCode("fr").displayName();
    EXPECT_EQ(shown->text, name + " detected");
    EXPECT_EQ(shown->tone, TWStatusTone::info);
    EXPECT_EQ(shown->icon, "info.circle.fill");
    EXPECT_EQ(shown->weight, StatusChip::Weight::suggestion);
    EXPECT_EQ(shown->priority, 40);
    ASSERT_TRUE(shown->action);
    EXPECT_EQ(shown->action->label, "Add");
    EXPECT_EQ(shown->action->help, "New language detected: " + name + ". Activate to add.");
    EXPECT_EQ(shown->action->systemImage, "plus");
    ASSERT_TRUE(shown->onDismiss);

    shown->action->handler();  // Add
    EXPECT_EQ(typingCodes(), (std::vector<std::string>{"en", "fr"}));
    shown = languageChip();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->text, name + " added");
    EXPECT_EQ(shown->tone, TWStatusTone::success);
    EXPECT_EQ(shown->action->label, "Undo");
    EXPECT_EQ(shown->action->help, name + " added. Activate to undo.");
    EXPECT_FALSE(shown->action->systemImage);

    shown->onDismiss();  // the language stays
    EXPECT_EQ(languageChip(), nullptr);
    EXPECT_EQ(typingCodes(), (std::vector<std::string>{"en", "fr"}));
    EXPECT_TRUE(chip->dismissedLanguages().empty());
}

// In the program the settings store takes the new list (and announces it).
TEST_F(LanguageSuggestionChipTest, AddAndUndoGoThroughTheAssignerWhenThereIsOne) {
    std::vector<std::vector<std::string>> assigned;
    LanguageSuggestionChip::Dependencies deps;
    deps.chips = &chips;
    deps.preferences = &preferences;
    deps.typingLanguages = &typing;
    deps.now = [this] { return now; };
    deps.timerClock = &clock;
    deps.mainThread = &mainThread;
    deps.assignTypingLanguages = [&](std::vector<LanguageCode> languages) {
        std::vector<std::string> codes;
        for (const auto& code : languages) codes.push_back(code.rawValue());
        assigned.push_back(codes);
    };
    chip = LanguageSuggestionChip::create(std::move(deps));
    chip->suggest(suggestedCode("fr"));
    languageChip()->action->handler();  // Add
    EXPECT_EQ(assigned, (std::vector<std::vector<std::string>>{{"en", "fr"}}));
    EXPECT_FALSE(preferences.hasStoredValue(PreferencesTypingLanguages::kTypingLanguagesKey));
}

TEST_F(LanguageSuggestionChipTest, QueueHoldsEachLanguageOnceAndAdvances) {
    chip->suggest(suggestedCode("fr"));
    chip->suggest(suggestedCode("de"));
    chip->suggest(suggestedCode("de"));
    chip->suggest(suggestedCode("fr"));  // the one on the chip
    EXPECT_EQ(chip->queuedLanguages(), std::vector<LanguageCode>{suggestedCode("de")});

    chip->acceptSuggestion();
    EXPECT_EQ(chip->chipState().kind, Kind::accepted) << "no advance while the added chip shows";
    chip->dismissChip();
    EXPECT_EQ(chip->chipState(), (LanguageSuggestionChip::ChipState{Kind::suggesting, suggestedCode("de"), now}));
    EXPECT_TRUE(chip->queuedLanguages().empty());
}

TEST_F(LanguageSuggestionChipTest, QueuedLanguagesAddedOrDeclinedMeanwhileAreSkipped) {
    chip->suggest(suggestedCode("fr"));
    chip->suggest(suggestedCode("de"));
    chip->suggest(suggestedCode("es"));
    preferences.set(PreferencesTypingLanguages::kTypingLanguagesKey, nlohmann::json::array({"en", "de"}));
    chip->dismissChip();  // declines fr; de is a typing language by now
    EXPECT_EQ(chip->chipState().language, suggestedCode("es"));
}

TEST_F(LanguageSuggestionChipTest, UndoOfTheOnlyLanguageLeavesEnglish) {
    preferences.set(PreferencesTypingLanguages::kTypingLanguagesKey, nlohmann::json::array({"fr"}));
    chip->suggest(suggestedCode("fr"));
    chip->acceptSuggestion();  // already a typing language: not added twice
    EXPECT_EQ(typingCodes(), std::vector<std::string>{"fr"});
    EXPECT_EQ(languageChip()->text, suggestedCode("fr").displayName() + " added");
    chip->undoAcceptance();
    EXPECT_EQ(typingCodes(), std::vector<std::string>{"en"});
    EXPECT_EQ(languageChip(), nullptr);
    EXPECT_TRUE(chip->dismissedLanguages().empty()) << "undo does not decline";
}

TEST_F(LanguageSuggestionChipTest, StaleActionsDoNothing) {
    chip->undoAcceptance();
    chip->acceptSuggestion();
    chip->dismissChip();
    EXPECT_EQ(chip->chipState().kind, Kind::none);
    EXPECT_TRUE(chips.chips().empty());
    chip->suggest(suggestedCode("fr"));
    const auto add = languageChip()->action->handler;
    chip->dismissChip();
    add();  // an Add that arrives after the state moved on
    EXPECT_EQ(typingCodes(), std::vector<std::string>{"en"});
}

TEST_F(LanguageSuggestionChipTest, ExpiresStrictlyAfterSevenDays) {
    chip->startExpiryTimer();
    chip->suggest(suggestedCode("fr"));
    chip->suggest(suggestedCode("de"));
    now += 7 * 24h;
    chip->expireSuggestionIfStale();
    EXPECT_EQ(chip->chipState().language, suggestedCode("fr")) << "exactly 7 days stays";
    now += 1s;
    clock.advance(60s);  // the timer's tick
    EXPECT_EQ(chip->chipState().language, suggestedCode("fr")) << "reaches the chip through the main thread";
    mainThread.drain();
    EXPECT_EQ(chip->chipState().language, suggestedCode("de")) << "the next queued language";
    EXPECT_TRUE(chip->dismissedLanguages().empty()) << "expired, not declined";
    EXPECT_EQ(clock.pendingCount(), 1u) << "the timer goes on";
}

TEST_F(LanguageSuggestionChipTest, EngineHooksReachTheChipOnTheMainThread) {
    const auto hooks = chip->engineHooks();
    hooks.onSuggest(suggestedCode("fr"));
    EXPECT_EQ(chip->chipState().kind, Kind::none);
    mainThread.drain();
    EXPECT_EQ(chip->chipState().language, suggestedCode("fr"));
    now += 7 * 24h + 1s;
    hooks.onObserve();
    chip.reset();  // a chip that is gone is not reached
    mainThread.drain();
}

TEST_F(LanguageSuggestionChipTest, TrainingHidesAndRestoresTheChip) {
    chip->suggest(suggestedCode("fr"));
    int notifications = 0;
    auto connection = chips.changed.connect([&] { ++notifications; });
    chip->setTrainingActive(true);
    EXPECT_EQ(languageChip(), nullptr);
    chip->setTrainingActive(true);
    EXPECT_EQ(notifications, 1) << "the same value does not touch the centre";
    chip->suggest(suggestedCode("de"));  // queueing goes on while hidden
    EXPECT_EQ(languageChip(), nullptr);
    chip->setTrainingActive(false);
    ASSERT_NE(languageChip(), nullptr);
    EXPECT_EQ(languageChip()->text, suggestedCode("fr").displayName() + " detected");

    chip->setTrainingActive(true);
    chip->dismissChip();
    chip->dismissChip();  // de was shown, hidden, and is declined too
    chip->setTrainingActive(false);
    EXPECT_EQ(languageChip(), nullptr) << "no chip when the state became none meanwhile";
}

TEST_F(LanguageSuggestionChipTest, DeclinedLanguageIsStoredAndSurvivesARestart) {
    chip->suggest(suggestedCode("fr"));
    chip->suggest(suggestedCode("de"));
    chip->suggest(suggestedCode("es"));
    chip->dismissChip();
    EXPECT_EQ(preferences.stringArray("dismissedDetectionLanguages"), std::vector<std::string>{"fr"});
    EXPECT_GE(cacheInvalidations, 1);
    ASSERT_TRUE(preferences.synchronize());

    chip.reset();
    Preferences reloaded{dir / "preferences.json"};
    EXPECT_EQ(reloaded.stringArray("dismissedDetectionLanguages"), std::vector<std::string>{"fr"});
    chip = makeChip();  // a restart: no chip, an empty queue, the declined language kept
    EXPECT_EQ(chip->chipState().kind, Kind::none);
    EXPECT_TRUE(chip->queuedLanguages().empty());
    const int resets = windowResets;
    chip->suggest(suggestedCode("fr"));
    EXPECT_EQ(chip->chipState().kind, Kind::none);
    EXPECT_EQ(windowResets, resets) << "a declined language does not reset the window";
}

}  // namespace
}  // namespace tarnwick
