#include <gtest/gtest.h>

#include "drills/PlanItemRationale.hpp"

namespace tarnwick {
namespace {

using Type = MasteryTarget::EntityType;

TEST(PlanItemRationaleTest, TheDominantWeightPicksTheSentence) {
    struct Case {
        PlanItemScoreTerms terms;
        MasteryTarget target;
        const char* sentence;
    };
    const Case cases[] = {
        {{}, {"the", Type::word}, "the system flagged this as an opportunity"},
        {{.impact = 2, .base = 2}, {"the", Type::word}, "the system flagged this as an opportunity"},  // tie
        {{.transfer = 0.4}, {"e", Type::key}, "the system flagged this as an opportunity"},
        {{.spacing = 0.3}, {"e", Type::key}, "it's been a while since you practiced this combination"},
        {{.spacing = 0.3}, {"their", Type::word}, "it's been a while since you practiced this word"},
        {{.impact = 6.9, .base = 1, .mistypeCount14d = 6.9}, {"their", Type::word},
         "you mistyped their 6 times in the last 2 weeks"},
        {{.impact = 14, .mistypeCount14d = 14}, {"e", Type::key}, "you missed the e key 14 times in the last 2 weeks"},
        {{.impact = 5, .mistypeCount14d = 5}, {"ing", Type::trigram},
         "you mistyped words containing ing 5 times in the last 2 weeks"},
        {{.base = 0.4}, {"th", Type::bigram}, "this is one of the combinations you type most often, with room to be smoother"},
        {{.regression = 0.1}, {"ing", Type::trigram}, "you've been getting this less right than usual lately"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PlanItemRationale::compose(c.terms, c.target), c.sentence);
    }
}

TEST(PlanItemRationaleTest, JSONHoldsTheOneKeyAndRejectsOthers) {
    const PlanItemRationale rationale{"you missed the e key 14 times in the last 2 weeks"};
    EXPECT_EQ(rationale.encodeJSON(), R"({"plainLanguage":"you missed the e key 14 times in the last 2 weeks"})");
    EXPECT_EQ(PlanItemRationale::decodeJSON(rationale.encodeJSON()), rationale);
    EXPECT_FALSE(PlanItemRationale::decodeJSON(R"({"text":"x"})"));
    EXPECT_FALSE(PlanItemRationale::decodeJSON("not json"));
}

}  // namespace
}  // namespace tarnwick
