#include <gtest/gtest.h>

#include "keyboard/KeyDrillCallToAction.hpp"

namespace tarnwick {
namespace {

using namespace KeyDrillCallToAction;
using DiagnosisReason = KeyDiagnosisEngine::KeyReason;
using KeyDiagnosisEngine::KeyReasonType;

TEST(KeyDrillCallToActionTest, SelectedKeyDrillFromItsFirstDrillableReason) {
    // Hesitation: a finger-reach flash-card drill from the home key; the baseline is the key's accuracy.
    SelectedKey key{"t", 91, 40, {{KeyReasonType::lowAccuracy, 0.9, "80%", false}, {KeyReasonType::hesitation, 0.3, "410ms", true}}};
    auto cta = drillCTA(key, std::nullopt);
    ASSERT_TRUE(cta);
    EXPECT_EQ(cta->title, "Finger Reach");
    EXPECT_EQ(cta->diagnosis.drillType, DrillType::fingerReach);
    EXPECT_EQ(cta->diagnosis.exerciseFormat, DrillFormat::flashCards);
    EXPECT_EQ(cta->diagnosis.target, "f\u2192t");
    EXPECT_DOUBLE_EQ(cta->diagnosis.baselineAccuracy, 91);
    EXPECT_EQ(cta->diagnosis.explanation, "410ms -- Finger Reach drill");
    key.reasons[1].severity = 1.4;
    EXPECT_DOUBLE_EQ(selectedKeyDrillDiagnosis(key)->baselineAccuracy, 91);

    // No drillable reason: a symbol drill for a code symbol, key focus for a letter.
    SelectedKey semicolon{";", 80, 20, {{KeyReasonType::fatigue, 0.4, "late", false}}};
    cta = drillCTA(semicolon, std::nullopt);
    ASSERT_TRUE(cta);
    EXPECT_EQ(cta->title, "Symbol Drill");
    EXPECT_EQ(cta->diagnosis.explanation, "Practice typing ';' in context");
    EXPECT_DOUBLE_EQ(cta->diagnosis.severity, 0.2);
    SelectedKey e{"e", 90, 120, {}};
    cta = drillCTA(e, std::nullopt);
    ASSERT_TRUE(cta);
    EXPECT_EQ(cta->title, "Key Focus");
    EXPECT_EQ(cta->diagnosis.explanation, "Practice words containing 'e'");
    EXPECT_EQ(cta->diagnosis.target, "e");

    // 19 presses or no character: no drill.
    e.presses = 19;
    EXPECT_FALSE(drillCTA(e, std::nullopt));
    EXPECT_FALSE(drillCTA(SelectedKey{"", 90, 50, {}}, std::nullopt));
}

// A reach needs two keys: a home-row key's hesitation without a named move is no
// reach, and the next drillable reason (or key focus) is offered instead.
TEST(KeyDrillCallToActionTest, HomeKeyHesitationIsNoReach) {
    struct Case {
        const char* name;
        SelectedKey key;
        std::string title;
        std::string target;
    } const cases[] = {
        {"home key alone", {"k", 100, 60, {{KeyReasonType::hesitation, 1.0, "410ms", true}}}, "Key Focus", "k"},
        {"next reason",
         {"k", 96, 60, {{KeyReasonType::hesitation, 0.6, "410ms", true}, {KeyReasonType::badTransition, 0.3, "i→k", true}}},
         "Bigram Flow",
         "i→k"},
        {"named move from the home key", {"k", 96, 60, {{KeyReasonType::hesitation, 0.6, "i→k 410ms", true}}}, "Finger Reach", "i→k"},
        {"off the home row", {"i", 88, 60, {{KeyReasonType::hesitation, 0.6, "410ms", true}}}, "Finger Reach", "k→i"},
    };
    for (const auto& c : cases) {
        const auto cta = drillCTA(c.key, std::nullopt);
        ASSERT_TRUE(cta) << c.name;
        EXPECT_EQ(cta->title, c.title) << c.name;
        EXPECT_EQ(cta->diagnosis.target, c.target) << c.name;
        EXPECT_DOUBLE_EQ(cta->diagnosis.baselineAccuracy, c.key.accuracy) << c.name;
    }
}

TEST(KeyDrillCallToActionTest, TargetsFromReasonTexts) {
    struct Case {
        const char* key;
        DrillType type;
        std::optional<std::string> reasonText;
        const char* target;
    };
    for (const Case& c : std::vector<Case>{
             {"e", DrillType::bigramFlow, std::string("t\u2192e 12% err"), "t\u2192e"},
             {"e", DrillType::bigramFlow, std::string("Th -> he"), "h\u2192h"},
             {"e", DrillType::bigramFlow, std::string("no separator"), "e"},
             {"j", DrillType::fingerReach, std::nullopt, "j\u2192j"},
             {"y", DrillType::fingerReach, std::nullopt, "j\u2192y"},
             {"i", DrillType::contrast, std::string("i \u2194 e"), "i\u2192e/e\u2192i"},
             {"e", DrillType::contrast, std::string("ie -> ei"), "e\u2192e/e\u2192e"},
             {" E ", DrillType::keyFocus, std::nullopt, "e"},
         }) {
        std::optional<DiagnosisReason> reason;
        if (c.reasonText) reason = DiagnosisReason{KeyReasonType::badTransition, 0.5, *c.reasonText, true};
        EXPECT_EQ(drillTarget(c.key, c.type, reason), c.target) << c.key << " " << c.reasonText.value_or("-");
    }
    EXPECT_EQ(parseArrowTransition("\u00c9\u2192b"), (std::pair<std::string, std::string>{"e", "b"}));
    EXPECT_FALSE(parseArrowTransition("x \u2194 y"));
}

TEST(KeyDrillCallToActionTest, MotorRoleChipDrills) {
    SelectedKey e{"e", 90, 120, {}};
    MotorRoleChipEntry pair{PathologyClass::sfb, "h", std::string("T"), std::string("H"), std::nullopt, 0.02, 40};
    auto cta = drillCTA(e, pair);
    ASSERT_TRUE(cta);
    EXPECT_EQ(cta->title, "Drill T\u2192H");
    EXPECT_EQ(cta->diagnosis.target, "t\u2192h");
    EXPECT_EQ(cta->diagnosis.explanation, "Practice the T\u2192H transition");
    EXPECT_DOUBLE_EQ(cta->diagnosis.severity, 0.05);
    EXPECT_DOUBLE_EQ(cta->diagnosis.baselineAccuracy, 95);

    MotorRoleChipEntry trigram{PathologyClass::redirect, "i", std::nullopt, std::nullopt, std::string(" ion "), std::nullopt, 20};
    cta = drillCTA(e, trigram);
    EXPECT_EQ(cta->title, "Drill ION");
    EXPECT_EQ(cta->diagnosis.drillType, DrillType::trigramFlow);
    EXPECT_EQ(cta->diagnosis.explanation, "Practice the ION trigram motion");
    EXPECT_DOUBLE_EQ(cta->diagnosis.severity, 0.5);

    // A chip of a single key falls back to the key's drill.
    MotorRoleChipEntry single{PathologyClass::sfs, "x", std::nullopt, std::nullopt, std::string("abcd"), 1.4, 20};
    EXPECT_EQ(motorRoleDrillTitle(single), "Drill X");
    EXPECT_EQ(drillCTA(e, single)->title, "Key Focus");
}

}  // namespace
}  // namespace tarnwick
