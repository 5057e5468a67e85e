#pragma once

#include <gtest/gtest.h>

#include <QTest>

// Processes events until `condition` holds, for at most `timeoutMs`, and fails
// the test when it never does. Qt's own QTRY_ macros only log a failure
// outside Qt's test runner, so a gtest test that used them could not fail.
#define EXPECT_EVENTUALLY(condition, timeoutMs) \
    EXPECT_TRUE(QTest::qWaitFor([&] { return static_cast<bool>(condition); }, (timeoutMs))) << "never held: " #condition
#define ASSERT_EVENTUALLY(condition, timeoutMs) \
    ASSERT_TRUE(QTest::qWaitFor([&] { return static_cast<bool>(condition); }, (timeoutMs))) << "never held: " #condition
