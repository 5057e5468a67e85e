#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "view_components/StatusChipCenter.hpp"

namespace tarnwick {
namespace {

StatusChip chipOf(std::string id, std::int64_t priority, StatusChip::Lane lane = StatusChip::Lane::exclusive) {
    StatusChip chip;
    chip.id = std::move(id);
    chip.text = chip.id + " text";
    chip.priority = priority;
    chip.lane = lane;
    return chip;
}

std::vector<std::string> idsOf(const std::vector<StatusChip>& chips) {
    std::vector<std::string> ids;
    for (const auto& chip : chips) ids.push_back(chip.id);
    return ids;
}

TEST(StatusChipCenterTest, KeepsOneChipPerIdByPriorityThenId) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::int64_t>> posts;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"priority first, ties by id", {{"A", 10}, {"B", 50}, {"C", 10}}, {"B", "A", "C"}},
        {"ties by id whatever the posting order", {{"C", 10}, {"A", 10}, {"B", 10}}, {"A", "B", "C"}},
        {"negative after zero", {{"neg", -5}, {"zero", 0}, {"pos", 1}}, {"pos", "zero", "neg"}},
        {"replacement moves by its new priority", {{"A", 10}, {"B", 50}, {"A", 90}}, {"A", "B"}},
        {"replacement keeps the length", {{"A", 10}, {"B", 50}, {"B", 5}}, {"A", "B"}},
    };
    for (const auto& c : cases) {
        StatusChipCenter center;
        for (const auto& [id, priority] : c.posts) center.post(chipOf(id, priority));
        EXPECT_EQ(idsOf(center.chips()), c.expected) << c.name;
    }
}

TEST(StatusChipCenterTest, LanesNameTheChipsToShow) {
    StatusChipCenter center;
    center.post(chipOf("A", 10));
    center.post(chipOf("B", 50));
    center.post(chipOf("C", 10));
    ASSERT_TRUE(center.exclusiveChip());
    EXPECT_EQ(center.exclusiveChip()->id, "B");

    StatusChipCenter independentOnly;
    independentOnly.post(chipOf("low", 1, StatusChip::Lane::independent));
    independentOnly.post(chipOf("high", 9, StatusChip::Lane::independent));
    EXPECT_FALSE(independentOnly.exclusiveChip());
    EXPECT_EQ(idsOf(independentOnly.independentChips()), (std::vector<std::string>{"high", "low"}));

    // The lower exclusive chip appears when the one above is withdrawn.
    center.dismiss("B");
    EXPECT_EQ(center.exclusiveChip()->id, "A");
}

TEST(StatusChipCenterTest, DismissNeverRunsOnDismissAndNotifiesOnlyOnChange) {
    StatusChipCenter center;
    int notifications = 0;
    auto connection = center.changed.connect([&] { ++notifications; });
    int dismissCalls = 0;
    StatusChip chip = chipOf("A", 10);
    chip.onDismiss = [&] { ++dismissCalls; };
    center.post(chip);
    EXPECT_EQ(notifications, 1);

    center.post(chip);  // equal: stored silently
    EXPECT_EQ(notifications, 1);
    center.dismiss("absent");
    EXPECT_EQ(notifications, 1);
    EXPECT_EQ(center.chips().size(), 1u);

    center.dismiss("A");
    EXPECT_EQ(notifications, 2);
    EXPECT_TRUE(center.chips().empty());
    EXPECT_EQ(dismissCalls, 0);
}

TEST(StatusChipCenterTest, SetChipsStoresUnsortedAndNotifiesOnlyOnChange) {
    StatusChipCenter center;
    int notifications = 0;
    auto connection = center.changed.connect([&] { ++notifications; });
    center.setChips({chipOf("low", 1), chipOf("high", 9), chipOf("low", 1)});
    EXPECT_EQ(idsOf(center.chips()), (std::vector<std::string>{"low", "high", "low"}));
    center.setChips({chipOf("low", 1), chipOf("high", 9), chipOf("low", 1)});
    EXPECT_EQ(notifications, 1);
}

TEST(StatusChipCenterTest, EqualityIgnoresClosuresHelpAndImage) {
    StatusChip base = chipOf("A", 10);
    base.action = StatusChip::Action{"Add", [] {}, "help one", "plus"};
    base.onDismiss = [] {};

    StatusChip otherClosures = base;
    otherClosures.action = StatusChip::Action{"Add", [] { (void)0; }, "help two", std::nullopt};
    otherClosures.onDismiss = [] { (void)1; };
    EXPECT_EQ(base, otherClosures);

    StatusChip otherLabel = base;
    otherLabel.action->label = "Undo";
    EXPECT_NE(base, otherLabel);

    StatusChip noAction = base;
    noAction.action.reset();
    EXPECT_NE(base, noAction);

    StatusChip noDismiss = base;
    noDismiss.onDismiss = nullptr;
    EXPECT_NE(base, noDismiss);

    StatusChip bothUnlabelled = base, unlabelled = base;
    bothUnlabelled.action->label.reset();
    unlabelled.action->label.reset();
    unlabelled.action->help = "other";
    EXPECT_EQ(bothUnlabelled, unlabelled);

    for (auto change : std::vector<std::function<void(StatusChip&)>>{
             [](StatusChip& c) { c.text = "x"; }, [](StatusChip& c) { c.tone = TWStatusTone::critical; },
             [](StatusChip& c) { c.icon = "x"; }, [](StatusChip& c) { c.lane = StatusChip::Lane::independent; },
             [](StatusChip& c) { c.weight = StatusChip::Weight::action; }, [](StatusChip& c) { c.priority = 11; }}) {
        StatusChip changed = base;
        change(changed);
        EXPECT_NE(base, changed);
    }
}

}  // namespace
}  // namespace tarnwick
