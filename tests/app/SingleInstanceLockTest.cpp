#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include "app/SingleInstanceLock.hpp"
#include "tests/support/TempHome.hpp"

using namespace tarnwick;

TEST(SingleInstanceLock, OneHolderPerDataFolderUntilItLetsGo) {
    test::TempDir dir;
    auto outcome = SingleInstanceLock::Outcome::heldByAnother;
    auto first = SingleInstanceLock::tryAcquire(dir.path(), outcome);
    ASSERT_TRUE(first);
    EXPECT_EQ(outcome, SingleInstanceLock::Outcome::acquired);

    // Another process (the second launch) finds it taken and gets nothing.
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        auto childOutcome = SingleInstanceLock::Outcome::acquired;
        auto second = SingleInstanceLock::tryAcquire(dir.path(), childOutcome);
        ::_exit(!second && childOutcome == SingleInstanceLock::Outcome::heldByAnother ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    first.reset();
    auto again = SingleInstanceLock::tryAcquire(dir.path(), outcome);
    EXPECT_TRUE(again);
    EXPECT_EQ(outcome, SingleInstanceLock::Outcome::acquired);
}

TEST(SingleInstanceLock, AFolderThatCannotHoldTheLockFileIsAnError) {
    test::TempDir dir;
    auto outcome = SingleInstanceLock::Outcome::acquired;
    EXPECT_THROW(SingleInstanceLock::tryAcquire(dir / "missing", outcome), std::system_error);
}
