#include <gtest/gtest.h>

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

TEST(CurriculumPreviewTest, RationaleTextAndDuration) {
    const std::string fallback = "Your recent typing shows this target costs more accuracy than nearby patterns.";
    EXPECT_EQ(curriculumPreviewRationaleText(std::nullopt), fallback);
    EXPECT_EQ(curriculumPreviewRationaleText(PlanItemRationale{" \n\t "}), fallback);
    EXPECT_EQ(curriculumPreviewRationaleText(PlanItemRationale{" SFB drill "}), " pattern drill ");
    EXPECT_EQ(curriculumPreviewRationaleText(PlanItemRationale{"Scissors slow you"}), "patterns slow you");
    EXPECT_EQ(curriculumPreviewDuration(DrillType::keyFocus), 2);
    EXPECT_EQ(curriculumPreviewDuration(DrillType::onboarding), 2);
    EXPECT_EQ(curriculumPreviewDuration(DrillType::bigramFlow), 4);
    EXPECT_EQ(curriculumPreviewDuration(DrillType::wordReplay), 3);
}

}  // namespace
}  // namespace tarnwick
