#include <gtest/gtest.h>

#include "shared/UnicodeText.hpp"
#include "training/TrainingTextSurfaceModel.hpp"

namespace tarnwick {
namespace {

using GlyphState = TrainingTextSurfaceModel::GlyphState;

TrainingTextSurfaceModel modelOf(const std::string& text, std::vector<CharState> states = {}, int currentIndex = 0,
                                 bool trailing = false) {
    TrainingTextSurfaceModel model;
    model.characters = text::characters(text);
    model.charStates = std::move(states);
    model.currentIndex = currentIndex;
    model.includesTrailingCursorSlot = trailing;
    return model;
}

TEST(TrainingTextSurfaceModelTest, StandardMetricsWidthAndSlotFrames) {
    const auto& standard = TrainingTextSurfaceMetrics::standard();
    EXPECT_EQ(standard.charWidth, 26);
    EXPECT_EQ(standard.charHeight, 50);
    EXPECT_EQ(standard.caretHeight, 44);
    EXPECT_EQ(TrainingTextSurfaceModel::empty().metrics, standard);

    auto model = modelOf("abc");
    EXPECT_EQ(model.contentWidth(), 78);
    EXPECT_EQ(model.slotFrame(1, {0, 0, 100, 60}), (TrainingTextSurfaceRect{37, 5, 26, 50}));
    EXPECT_EQ(model.slotFrame(1, {0, 0, 50, 60}), (TrainingTextSurfaceRect{26, 5, 26, 50})) << "pinned left";
    EXPECT_EQ(model.slotFrame(1, {40, 40, 100, 60}), (TrainingTextSurfaceRect{37, 5, 26, 50})) << "origin not added";
    EXPECT_FALSE(model.slotFrame(3, {0, 0, 100, 60}));
    EXPECT_FALSE(model.slotFrame(-1, {0, 0, 100, 60}));
    model.includesTrailingCursorSlot = true;
    EXPECT_EQ(model.contentWidth(), 104);
    EXPECT_TRUE(model.slotFrame(3, {0, 0, 100, 60}));
    model.metrics.interCharacterSpacing = 2;
    EXPECT_EQ(model.contentWidth(), 110);
}

TEST(TrainingTextSurfaceModelTest, CaretIndex) {
    struct Case {
        const char* text;
        int currentIndex;
        bool trailing;
        std::optional<int> caret;
    };
    for (const auto& c : std::vector<Case>{{"abc", -3, false, 0},
                                           {"abc", 1, false, 1},
                                           {"abc", 3, false, std::nullopt},
                                           {"abc", 3, true, 3},
                                           {"abc", 9, true, 3},
                                           {"", 0, false, std::nullopt},
                                           {"", 0, true, 0}}) {
        EXPECT_EQ(modelOf(c.text, {}, c.currentIndex, c.trailing).caretIndex(), c.caret)
            << c.text << " @" << c.currentIndex << (c.trailing ? " trailing" : "");
    }
}

TEST(TrainingTextSurfaceModelTest, GlyphStates) {
    auto model = modelOf("abcd", {CharState::correct, CharState::error, CharState::pending}, 1, true);
    model.targetIndices = {2, 3};
    EXPECT_EQ(model.glyphState(0), GlyphState::correct);
    EXPECT_EQ(model.glyphState(1), GlyphState::caret) << "the caret's slot, even when typed wrong";
    EXPECT_EQ(model.glyphState(2), GlyphState::pendingTarget);
    EXPECT_EQ(model.glyphState(3), GlyphState::pending) << "no state: never a target";
    EXPECT_EQ(model.glyphState(-1), GlyphState::pending);
    model.currentIndex = 4;
    EXPECT_EQ(model.caretIndex(), 4);
    EXPECT_EQ(model.glyphState(4), GlyphState::pending) << "the trailing slot is never reported as the caret";
    EXPECT_EQ(model.glyphState(1), GlyphState::error);

    const auto& empty = TrainingTextSurfaceModel::empty();
    EXPECT_FALSE(empty.caretIndex());
    EXPECT_EQ(empty.contentWidth(), 0);
    for (int i : {-1, 0, 1}) EXPECT_EQ(empty.glyphState(i), GlyphState::pending);
    EXPECT_EQ(static_cast<int>(GlyphState::pending), 3);
    EXPECT_EQ(static_cast<int>(GlyphState::pendingTarget), 4);
}

TEST(TrainingTextSurfaceModelTest, LetterTargetsMatchBothCasesOfASCIILettersOnly) {
    auto model = modelOf("aAb1\xC3\xA1", std::vector<CharState>(5, CharState::pending), 9);
    model.targetLetters = std::set<std::uint8_t>{'a', '1', 0xE1};
    EXPECT_TRUE(model.isTarget(0));
    EXPECT_TRUE(model.isTarget(1)) << "a capital of a target letter";
    EXPECT_FALSE(model.isTarget(2));
    EXPECT_FALSE(model.isTarget(3)) << "digits are never letter targets";
    EXPECT_FALSE(model.isTarget(4)) << "nor accented letters";
    EXPECT_FALSE(model.isTarget(5));
    model.targetLetters.reset();
    EXPECT_FALSE(model.isTarget(0));

    struct Case {
        const char* text;
        std::optional<std::uint8_t> letter;
    };
    for (const auto& c : std::vector<Case>{{"a", 'a'}, {"Z", 'z'}, {"ab", std::nullopt}, {"", std::nullopt},
                                           {"@", std::nullopt}, {"[", std::nullopt}, {"\xC3\x89", std::nullopt}}) {
        EXPECT_EQ(lowercaseASCIILetter(c.text), c.letter) << c.text;
    }
}

TEST(TrainingTextSurfaceModelTest, CaretOnPendingTarget) {
    auto model = modelOf("ab", {CharState::correct, CharState::pending}, 1, true);
    model.targetLetters = std::set<std::uint8_t>{'b'};
    EXPECT_TRUE(model.caretOnPendingTarget(false));
    EXPECT_FALSE(model.caretOnPendingTarget(true)) << "reduce motion";
    model.charStates[1] = CharState::error;
    EXPECT_FALSE(model.caretOnPendingTarget(false));
    model.currentIndex = 5;
    EXPECT_FALSE(model.caretOnPendingTarget(false)) << "the trailing slot";
    model.currentIndex = -2;
    model.targetLetters = std::set<std::uint8_t>{'a'};
    model.charStates = {CharState::pending};
    EXPECT_TRUE(model.caretOnPendingTarget(false));
}

TEST(TrainingTextSurfaceModelTest, EqualityAndLayout) {
    const auto a = modelOf("abc", {}, 0);
    auto b = modelOf("abc", {}, 1);
    EXPECT_NE(a, b);
    EXPECT_TRUE(a.hasSameLayout(b));
    b = modelOf("xyz", {CharState::correct}, 0);
    b.targetIndices = {1};
    EXPECT_TRUE(a.hasSameLayout(b)) << "characters, states and targets are not layout";
    for (auto change : std::vector<void (*)(TrainingTextSurfaceModel&)>{
             [](TrainingTextSurfaceModel& m) { m.characters.push_back("d"); },
             [](TrainingTextSurfaceModel& m) { m.includesTrailingCursorSlot = true; },
             [](TrainingTextSurfaceModel& m) { m.metrics.fontWeight = 600; },
             [](TrainingTextSurfaceModel& m) { m.metrics.targetDotOffset = 3; }}) {
        auto changed = a;
        change(changed);
        EXPECT_FALSE(a.hasSameLayout(changed));
        EXPECT_NE(a, changed);
    }
    auto letters = a;
    letters.targetLetters = std::set<std::uint8_t>{};
    EXPECT_NE(a, letters) << "absent and empty letter sets differ";
}

}  // namespace
}  // namespace tarnwick
