#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <system_error>

#include "diagnostics/CaughtError.hpp"
#include "shared/SerialQueue.hpp"
#include "tests/support/LogRingMark.hpp"

namespace tarnwick {
namespace {

int countContaining(const std::vector<std::string>& lines, const std::string& part) {
    int count = 0;
    for (const auto& line : lines) count += line.find(part) != std::string::npos;
    return count;
}

// A failure that repeats for every row leaves one line per place and cause:
// the place's name and the error's type, domain and code, never its message.
TEST(CaughtError, LogsEachPlaceAndCauseOnceWithoutTheMessage) {
    const test::LogRingMark mark;
    const std::system_error diskFull(std::make_error_code(std::errc::no_space_on_device), "typed secret words");
    for (int row = 0; row < 50; ++row) logCaughtError("caught_error_test.rows", diskFull);
    logCaughtError("caught_error_test.rows", std::system_error(std::make_error_code(std::errc::io_error)));
    logCaughtError("caught_error_test.other_place", diskFull);
    try {
        throw std::runtime_error("typed secret words");
    } catch (...) {
        logCaughtError("caught_error_test.boundary");
    }

    const auto lines = mark.linesSince();
    const std::string event = "event=diagnostics.caught_error.handled_at_label";
    EXPECT_EQ(countContaining(lines, event + " label=caught_error_test.rows "), 2);
    EXPECT_EQ(countContaining(lines, "label=caught_error_test.rows error_type=ns_error error_domain=posix error_code=28"), 1);
    EXPECT_EQ(countContaining(lines, "label=caught_error_test.rows error_type=ns_error error_domain=posix error_code=5"), 1);
    EXPECT_EQ(countContaining(lines, event + " label=caught_error_test.other_place "), 1);
    EXPECT_EQ(countContaining(lines, event + " label=caught_error_test.boundary "), 1);
    EXPECT_EQ(countContaining(lines, "[ERROR]"), 4);
    EXPECT_EQ(countContaining(lines, "secret"), 0);
}

// Queued work owns its errors: one that escapes it is logged once at the
// queue's thread, and the queue takes the next work.
TEST(CaughtError, WorkThatThrowsOnAQueueIsLoggedOnceAndTheQueueGoesOn) {
    const test::LogRingMark mark;
    {
        SerialQueue queue("caught-error");
        for (int work = 0; work < 3; ++work) queue.async([] { throw std::runtime_error("typed secret words"); });
        EXPECT_EQ(queue.sync([] { return 7; }), 7);
    }

    const auto lines = mark.linesSince();
    const std::string event = "event=diagnostics.caught_error.handled_at_label";
    EXPECT_EQ(countContaining(lines, event + " label=concurrent_queue.escaped_work "), 1);
    EXPECT_EQ(countContaining(lines, "secret"), 0);
}

}  // namespace
}  // namespace tarnwick
