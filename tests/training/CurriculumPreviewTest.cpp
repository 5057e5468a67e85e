#include <gtest/gtest.h>

#include <vector>

#include "training/CurriculumPreview.hpp"

namespace tarnwick {
namespace {

using Type = MasteryTarget::EntityType;

TEST(CurriculumPreviewTest, GlyphsByKind) {
    EXPECT_EQ(formatTargetGlyph("th", Type::bigram), "t→h");
    EXPECT_EQ(formatTargetGlyph("t", Type::bigram), "t");
    EXPECT_EQ(formatTargetGlyph("the", Type::bigram), "the");
    EXPECT_EQ(formatTargetGlyph("e\u0301a\u0301", Type::bigram), "e\u0301→a\u0301");  // combining marks
    EXPECT_EQ(formatTargetGlyph("THE", Type::trigram), "the");
    EXPECT_EQ(formatTargetGlyph("A", Type::key), "A");
}

TEST(CurriculumPreviewTest, RationaleText) {
    const std::string fallback = "Your recent typing shows this target costs more accuracy than nearby patterns.";
    EXPECT_EQ(curriculumPreviewRationaleText(std::nullopt), fallback);
    EXPECT_EQ(curriculumPreviewRationaleText(PlanItemRationale{" \n\t "}), fallback);
    EXPECT_EQ(curriculumPreviewRationaleText(PlanItemRationale{" SFB drill "}), " pattern drill ");
    EXPECT_EQ(curriculumPreviewRationaleText(PlanItemRationale{"Scissors slow you"}), "patterns slow you");
}

TEST(CurriculumPreviewTest, AStepBecomesAFocusTargetWithNoEvidenceYet) {
    struct Case {
        MasteryTarget target;
        DrillType drillType;
        TrainingFocusTarget::Kind kind;
        const char* glyph;
        int duration;
    };
    for (const Case& c : std::vector<Case>{
             {{"th", Type::bigram}, DrillType::bigramFlow, TrainingFocusTarget::Kind::move, "t→h", 4},
             {{"THE", Type::trigram}, DrillType::trigramFlow, TrainingFocusTarget::Kind::move, "the", 4},
             {{"e", Type::key}, DrillType::keyFocus, TrainingFocusTarget::Kind::key, "e", 2},
             {{"because", Type::word}, DrillType::wordReplay, TrainingFocusTarget::Kind::word, "because", 3},
             {{"a", Type::key}, DrillType::onboarding, TrainingFocusTarget::Kind::key, "a", 2},
         }) {
        SCOPED_TRACE(c.glyph);
        PlannedStep step;
        step.id = 42;
        step.target = c.target;
        step.drillType = c.drillType;
        step.exerciseFormat = DrillFormat::flashCards;
        step.projectedLiftWPM = 1.5;
        step.planItemRationale = PlanItemRationale{" Your SFB rate "};
        const auto target = makeFocusTarget(step, 3);
        EXPECT_EQ(target.id, "42");
        EXPECT_EQ(target.plannedStepId, 42);
        EXPECT_EQ(target.rank, 3);
        EXPECT_EQ(target.kind, c.kind);
        EXPECT_EQ(target.glyph, c.glyph);
        EXPECT_EQ(target.duration, c.duration);
        EXPECT_EQ(target.exerciseFormat, DrillFormat::flashCards);
        EXPECT_EQ(target.gain, 1.5);
        EXPECT_EQ(target.count, 0);
        EXPECT_EQ(target.rate, 0);
        EXPECT_EQ(target.diagnosisPlainLanguage, " Your pattern rate ");  // kept as stored
    }
}

}  // namespace
}  // namespace tarnwick
