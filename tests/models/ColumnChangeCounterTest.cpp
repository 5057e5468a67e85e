#include <gtest/gtest.h>

#include "models/db/ColumnChangeCounter.hpp"

namespace tarnwick {
namespace {

using Touch = ColumnChangeCounter::Touch;

ColumnChangeCounter counter() { return ColumnChangeCounter({"t"}, {"t.read", "t.soft"}, {"t.soft"}); }

// What a commit's table set means for a read of `t` that uses its columns
// `read` and `soft`: only a commit that adds rows and sets nothing the read
// uses lets a kept read grow by the new rows.
TEST(ColumnChangeCounterTest, CommitsThatOnlyAddRowsAreToldApart) {
    const struct {
        TableSet commit;
        Touch touch;
    } cases[] = {
        {{"t", "t:rows"}, Touch::added},
        {{"t", "t:rows", "t.other"}, Touch::added},
        {{"t", "t:rows", "t:removed"}, Touch::firm},
        {{"t", "t:rows", "t.soft"}, Touch::firm},
        {{"t", "t:rows", "t.read"}, Touch::firm},
        {{"t", "t.read"}, Touch::firm},
        {{"t", "t.soft"}, Touch::soft},
        {{"t", "t.other"}, Touch::none},
        {{"t"}, Touch::firm},
        {{"u", "u:rows", "u:removed"}, Touch::none},
        {{"sqlite_master"}, Touch::firm},
    };
    const auto watched = counter();
    for (const auto& c : cases) {
        std::string name;
        for (const auto& entry : c.commit) name += entry + " ";
        EXPECT_EQ(watched.touches(c.commit), c.touch) << name;
    }
}

TEST(ColumnChangeCounterTest, ReadsGrowOnlyOverCommitsThatAddedRows) {
    auto watched = counter();
    const auto start = *watched.counts();
    watched.databaseDidCommit({"t", "t:rows"});
    watched.databaseDidCommit({"t", "t:rows", "t.other"});
    auto now = *watched.counts();
    EXPECT_FALSE(start.holdUntil(now, false));
    EXPECT_TRUE(start.onlyAddedUntil(now, false));
    EXPECT_TRUE(start.onlyAddedUntil(now, true));

    watched.databaseDidCommit({"t", "t.soft"});
    now = *watched.counts();
    EXPECT_TRUE(start.onlyAddedUntil(now, false));
    EXPECT_FALSE(start.onlyAddedUntil(now, true));  // where the soft column decides

    watched.databaseDidCommit({"t", "t:rows", "t:removed"});
    EXPECT_FALSE(start.onlyAddedUntil(*watched.counts(), false));
}

}  // namespace
}  // namespace tarnwick
