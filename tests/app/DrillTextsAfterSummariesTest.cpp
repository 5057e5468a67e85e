#include <gtest/gtest.h>

#include "app/DrillTextsAfterSummaries.hpp"

namespace tarnwick {
namespace {

// Records what reaches the texts behind the gate.
class RecordedTexts final : public DrillTextSource {
public:
    std::vector<std::string> calls;

    std::string launchText(const DrillDiagnosis& diagnosis, const std::string&) override {
        calls.push_back("launch " + diagnosis.target);
        return "text of " + diagnosis.target;
    }
    std::optional<std::string> cachedText(const DrillDiagnosis&, const std::string&) override { return std::nullopt; }
    void invalidateText(const DrillDiagnosis&, const std::string&) override {}
    void prewarm(const std::vector<DrillDiagnosis>& diagnoses, const std::string& inputSourceId) override {
        std::string targets;
        for (const auto& diagnosis : diagnoses) targets += diagnosis.target;
        calls.push_back("prewarm " + targets + " " + inputSourceId);
    }
    void cancelPrewarm() override { calls.push_back("cancel"); }
};

DrillDiagnosis target(const std::string& text) {
    DrillDiagnosis diagnosis;
    diagnosis.target = text;
    return diagnosis;
}

TEST(DrillTextsAfterSummariesTest, WarmUpWaitsForTheSummariesAndOnlyTheLatestRuns) {
    auto texts = std::make_shared<RecordedTexts>();
    DrillTextsAfterSummaries gate;
    gate.attach(texts);
    gate.prewarm({target("e")}, "us");
    gate.prewarm({target("t"), target("h")}, "de");
    EXPECT_EQ(gate.launchText(target("q"), "us"), "text of q");  // a launch does not wait
    EXPECT_EQ(texts->calls, (std::vector<std::string>{"launch q"}));

    gate.summariesFilled();
    gate.prewarm({target("a")}, "us");  // once filled, at once
    EXPECT_EQ(texts->calls, (std::vector<std::string>{"launch q", "prewarm th de", "prewarm a us"}));
}

TEST(DrillTextsAfterSummariesTest, FilledBeforeTheTextsAreBuiltOrWarmUpCancelled) {
    auto texts = std::make_shared<RecordedTexts>();
    DrillTextsAfterSummaries gate;
    gate.summariesFilled();
    gate.prewarm({target("e")}, "us");
    EXPECT_EQ(gate.launchText(target("q"), "us").empty(), false);  // an instant text before the texts exist
    gate.attach(texts);
    EXPECT_EQ(texts->calls, (std::vector<std::string>{"prewarm e us"}));

    DrillTextsAfterSummaries waiting;
    auto others = std::make_shared<RecordedTexts>();
    waiting.attach(others);
    waiting.prewarm({target("e")}, "us");
    waiting.cancelPrewarm();
    waiting.summariesFilled();
    EXPECT_EQ(others->calls, (std::vector<std::string>{"cancel"}));
}

}  // namespace
}  // namespace tarnwick
